#pragma once
// Picks the image to be convolved or deconvolved and the spread function
// among the open image windows, whether the spread function's centre moves
// to the origin first, and (deconvolution) the noise constant lambda.
#include <QDialog>

#include "imagewindow/dialogs/ImageWindowChooser.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

class TImageConvolutionDialog : public QDialog {
    Q_OBJECT
public:
    explicit TImageConvolutionDialog(QWidget* parent = nullptr);

    TImage* GetFirstImage() const { return fFirst.ChosenImage(); }
    TImage* GetSecondImage() const { return fSecond.ChosenImage(); }
    bool ShiftCenter() const;
    float Lambda() const;

    QLabel* convolutionText = nullptr;

public slots:
    // Refuses an empty choice and, while the noise group shows, a lambda
    // that is not a positive number (the dialog stays open).
    void accept() override;

private:
    TImageWindowChooser fFirst;
    TImageWindowChooser fSecond;
    QCheckBox* fShiftCenter = nullptr;
    QGroupBox* fNoise = nullptr;
    QLineEdit* fLambda = nullptr;
};
