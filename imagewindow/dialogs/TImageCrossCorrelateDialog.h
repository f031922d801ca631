#pragma once
// Picks the two images of a cross-correlation among the open image windows.
#include <QDialog>

#include "imagewindow/dialogs/ImageWindowChooser.h"

class TImageCrossCorrelateDialog : public QDialog {
    Q_OBJECT
public:
    explicit TImageCrossCorrelateDialog(QWidget* parent = nullptr);

    TImage* GetFirstImage() const { return fFirst.ChosenImage(); }
    TImage* GetSecondImage() const { return fSecond.ChosenImage(); }

public slots:
    // Refuses to close with OK when either chooser has no image.
    void accept() override;

private:
    TImageWindowChooser fFirst;
    TImageWindowChooser fSecond;
};
