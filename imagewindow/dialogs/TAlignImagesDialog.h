#pragma once
// Picks the two image windows of Align Two Images, the method and, for the
// phase correlation, the cut-off, focus difference and voltage.
#include <QDialog>

#include "imagewindow/dialogs/ImageWindowChooser.h"

class QLineEdit;
class QRadioButton;

struct TAlignImagesChoices {
    TImageWindow* first = nullptr;
    TImageWindow* second = nullptr;
    int method = 0; // 0 cross-correlation, 1 phase correlation
    float cutoff = 0.0f;
    float focus = 0.0f;
    float wavelength = 0.0f; // A, from the voltage
};

class TAlignImagesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TAlignImagesDialog(QWidget* parent = nullptr);
    TAlignImagesChoices GetSettings() const;

public slots:
    // Refuses OK without two different images of equal size, or with a
    // phase-correlation cut-off or voltage of 0 or less.
    void accept() override;

private:
    TImageWindowChooser fFirst;
    TImageWindowChooser fSecond;
    QRadioButton* fCross = nullptr;
    QLineEdit* fCutoff = nullptr;
    QLineEdit* fFocus = nullptr;
    QLineEdit* fVoltage = nullptr;
};
