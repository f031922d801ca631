#pragma once
// "Layered Simulation Parameters": the cell (a, b, gamma), g-max, output
// thicknesses, beam tilt, lens (phase plate included) and calculation-state
// overrides of a layered document. Its cell is two-dimensional (c, alpha and
// beta are shown fixed) and its zone axis is always [0 0 1]. OK checks every field before it
// stores anything, so a refused value leaves the document as it was; the
// calculation state is lowered only as far as the changed values require.
// A voltage typed goes into the microscope at once (the coupled tilt fields
// use its wavelength) and stays there on Cancel; the exit waves of the
// voltage the dialog opened with are then invalidated, on OK and on Cancel.
// The layer and stacking buttons run their own dialogs, which commit on
// their own OK. Interface thread only.
#include <memory>

#include <QDialog>

class QLineEdit;
class TSimulationDocument;
struct TPhasePlate;

class TLayeredSimulationParametersDialog : public QDialog {
    Q_OBJECT
public:
    TLayeredSimulationParametersDialog(TSimulationDocument& doc, QWidget* parent);
    ~TLayeredSimulationParametersDialog() override;

    // Checks and stores; false with the first bad field's message, nothing stored.
    bool Commit(QString& error);
    bool Changed() const { return fChanged; }

public slots:
    void accept() override;
    void reject() override;
    void setStackingSequence();
    void setPhasegratings();
    void selectMicroscope(int index);
    void setStoredAmplitudes();
    void setAbsorption(int index);
    // The phase-plate list and its editor work on the dialog's copy of the plate; OK stores it.
    void setPhasePlateState(int index);
    void editPhasePlateConfiguration();
    void voltage_Edited(const QString& text);
    void focusIncrement_Edited(const QString& text);
    void thicknessIncrement_Edited(const QString& text);
    void tiltH_Edited(const QString& text);
    void tiltMagnitude_Edited(const QString& text);
    void apertureH_Edited(const QString& text);
    void apertureMagnitude_Edited(const QString& text);
    void opticAxisH_Edited(const QString& text);
    void opticAxisMagnitude_Edited(const QString& text);

private:
    void BuildForm();
    void Fill();
    void ShowLayers();
    void HKToTilt(const char* h, const char* k, const char* tilt, const char* angle);
    void TiltToHK(const char* tilt, const char* angle, const char* h, const char* k);
    QLineEdit* Edit(const char* name) const;
    float FieldWavelength() const;

    TSimulationDocument& fDoc;
    std::unique_ptr<TPhasePlate> fPhasePlate;
    bool fPhasePlateEdited = false;
    bool fChanged = false;
    float fOpenedVoltage = 0.0f; // the microscope's voltage when the dialog opened
};

// The Parameters command of a layered document: true when OK changed it.
bool RunLayeredParametersDialog(TSimulationDocument& doc, QWidget* parent);
