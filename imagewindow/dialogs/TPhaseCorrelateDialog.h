#pragma once
// Picks the two images of a phase correlation, the frequency cut-off and the
// focus difference, and the voltage that gives the electron wavelength.
#include <QDialog>

#include "imagewindow/dialogs/ImageWindowChooser.h"

class QLineEdit;

// Relativistic electron wavelength in Angstrom for an accelerating voltage
// in kV (ElectronWavelength, with the analysis coefficient); 0 for V <= 0.
double ElectronWavelengthAngstrom(double kilovolts);

class TPhaseCorrelateDialog : public QDialog {
    Q_OBJECT
public:
    explicit TPhaseCorrelateDialog(QWidget* parent = nullptr);

    TImage* GetFirstImage() const { return fFirst.ChosenImage(); }
    TImage* GetSecondImage() const { return fSecond.ChosenImage(); }
    TImageWindow* GetFirstWindow() const { return fFirst.ChosenWindow(); }
    TImageWindow* GetSecondWindow() const { return fSecond.ChosenWindow(); }
    // The fields' values, 0 when not a number.
    float GetCutoff() const;
    float GetFocusShift() const;
    float GetWavelength() const;

public slots:
    // Refuses OK without two images, with a cut-off or voltage of 0 or less.
    void accept() override;

private:
    TImageWindowChooser fFirst;
    TImageWindowChooser fSecond;
    QLineEdit* fCutoff = nullptr;
    QLineEdit* fFocus = nullptr;
    QLineEdit* fVoltage = nullptr;
};
