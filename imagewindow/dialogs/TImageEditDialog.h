#pragma once
// "Image Information": an image's name, size and statistics, and edits of its
// name, calibration (x, y and, for volume sections and stack images, z), unit,
// and representation (real or reciprocal space) with its pixel storage order.
// Opened modally by TImage::Edit (the image windows' Image Info command).
#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TImage;

class TImageEditDialog : public QDialog {
    Q_OBJECT
public:
    explicit TImageEditDialog(TImage* image, QWidget* parent = nullptr);

public slots:
    void accept() override;
    void xCalibrationEdited(const QString& text);
    void yCalibrationEdited(const QString& text);
    void zCalibrationEdited(const QString& text);
    void xEqualYcalibrationToggled(bool on);
    void imageNameEdited();
    void realSpaceClicked();
    void reciprocalSpaceClicked();

private:
    void BuildForm();
    void SetUnit(int code);

    TImage* fImage = nullptr;
    bool fXEqualY = false;
    bool fUnitChanged = false, fCalibrationChanged = false, fNameChanged = false;
    int fUnitCode = 0;

    QLineEdit *fName = nullptr, *fCalX = nullptr, *fCalY = nullptr, *fCalZ = nullptr;
    QLabel *fWidth = nullptr, *fHeight = nullptr, *fDepth = nullptr, *fZLabel = nullptr;
    QLabel *fMinimum = nullptr, *fMaximum = nullptr, *fMean = nullptr, *fSigma = nullptr;
    QCheckBox* fXEqualYBox = nullptr;
    QCheckBox* fAdjustSize = nullptr;
    QRadioButton *fRealSpace = nullptr, *fReciprocalSpace = nullptr;
    QRadioButton *fRealStorage = nullptr, *fReciprocalStorage = nullptr;
    QGroupBox* fStorage = nullptr;
    QButtonGroup* fUnits = nullptr;
};

// Runs the dialog for the image with its window as parent; true when accepted.
bool EditImageInformation(TImage* image);
// Makes TImage::Edit open the dialog. Called once at start.
void InstallImageEditDialog();
