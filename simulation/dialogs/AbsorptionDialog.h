#pragma once
// "Absorption Options": no absorption, an imaginary potential that is a percentage
// of the real potential, or inelastic scattering factors, and the Lenz-model
// inelastic term. The dialog edits a copy; the opener decides what to store.
// Interface thread only.
#include <QDialog>

#include "simulation/dialogs/DocumentChanges.h"
#include "simulation/engine/TSpecimen.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

class TAbsorptionParametersDialog : public QDialog {
    Q_OBJECT
public:
    TAbsorptionParametersDialog(const TAbsorptionParameters& record, QWidget* parent);
    const TAbsorptionParameters& Result() const { return fRecord; }
public slots:
    void accept() override;
private:
    TAbsorptionParameters fRecord;
    QRadioButton* fNone = nullptr;
    QRadioButton* fInelastic = nullptr;
    QRadioButton* fImaginary = nullptr;
    QLineEdit* fPercentage = nullptr;
    QCheckBox* fLenz = nullptr;
};

// The settings as the calculation sees them (a percentage without the imaginary
// potential, or the Lenz term without absorption, has no effect).
bool SameAbsorption(const TAbsorptionParameters& a, const TAbsorptionParameters& b);

// The absorption choice of a dialog: index 0 ("None") switches absorption off without
// a dialog, any other runs the dialog on record. True when the record changed.
bool EditAbsorptionChoice(TAbsorptionParameters& record, int index, QWidget* parent);

// What a change of absorption makes stale: any change the calculation sees resets the state.
// The potentials hold the absorptive part (a percentage's imaginary part m·Re, with or without
// Lenz; type 3's own), so kept ones would show or use the old one or lack the new: a wrong result.
TInvalidation AbsorptionInvalidation(const TAbsorptionParameters& before, const TAbsorptionParameters& after);
