#pragma once
// "WPO Maximum Entropy Deconvolution": the microscope of the weak-phase
// transfer function (from "Current", the default microscope, or a known
// one; a known one leaves the defocus), the noise, the iteration settings
// and what else to show. Opens with the last accepted values, the
// microscope fields with those of "Current".
#include "analysis/ui/maxent/TMaxEntDialogBase.h"

class QCheckBox;
struct TWPOMaxEntParameters;

class TWPOMaximumEntropyDeconvolutionDialog : public TMaxEntDialogBase {
    Q_OBJECT
public:
    TWPOMaximumEntropyDeconvolutionDialog(TWPOMaxEntParameters* record, QWidget* parent = nullptr);

    // The controls into the record (OK does it after checking them; the
    // command does it again once the dialog was accepted).
    void Store();
    // False after an alert naming the first field that cannot work.
    bool Validate() const;

public slots:
    void accept() override;
    void selectMicroscope(int index);

private:
    TWPOMaxEntParameters* fRecord;
    QLineEdit* fVoltage = nullptr;
    QLineEdit* fDefocus = nullptr;
    QLineEdit* fDivergence = nullptr;
    QLineEdit* fCs = nullptr;
    QLineEdit* fDelta = nullptr;
    QComboBox* fMicroscope = nullptr;
    QCheckBox* fShowCTF = nullptr;
    QCheckBox* fShowNoise = nullptr;
};
