#pragma once
// "Specimen Settings" of a layered document: the two-dimensional cell (a, b,
// gamma) and g-max the layers share, the output thicknesses, the centre of the
// Laue circle with its equivalent tilt, stored beams and absorption, and the
// buttons that define the layers and their stacking.
//
// Unlike the other specimen dialog, OK applies the fields one after another
// and stops at the first bad one (the fields before it stay applied, the
// dialog stays open). A value counts as changed only beyond 1 %; a changed
// cell or g-max resets the calculation to parameters, a changed thickness or
// tilt drops exit waves and images. The layer, stacking, stored-beam and
// absorption buttons act on the document at once; Cancel does not undo them.
// Interface thread only.
#include <cstdint>

#include <QDialog>

class QLineEdit;
class TCrystal;
class TLayeredSimulation;
class TMicroscope;
class TSpecimen;
class TSimulationDocument;

class TEditLayeredSpecimenDialog : public QDialog {
    Q_OBJECT
public:
    // Recomputes the specimen's equivalent tilt from its Laue-circle centre at
    // once (kept on Cancel), then fills the fields.
    TEditLayeredSpecimenDialog(TSimulationDocument& doc, QWidget* parent);

    // The fields applied in order; false with the first bad field's message.
    bool Commit(QString& error);
    // Everything is applied by the dialog itself, so its caller has nothing to rebuild.
    bool SpecimenChanged() const { return fSpecimenChanged; }

public slots:
    void accept() override;
    void setStackingSequence();
    void setPhasegratings();
    void setAbsorption(int index);
    void setStoredAmplitudes();
    void thicknessIncrement_Edited(const QString& text);
    void tiltH_Edited(const QString& text);
    void tiltK_Edited(const QString& text);
    void tiltMagnitude_Edited(const QString& text);
    void tiltAngle_Edited(const QString& text);

private:
    void BuildForm();
    void Fill();
    QLineEdit* Edit(const char* name) const;
    double Number(const char* name) const;
    // Clears exit waves, images and image-plane waves / sets the word to 1;
    // both mark the document modified.
    void InvalidateResults();
    void ResetToParameters();

    TSimulationDocument& fDoc;
    TCrystal* fCrystal = nullptr;
    TSpecimen* fSpecimen = nullptr;
    TMicroscope* fMicroscope = nullptr;
    TLayeredSimulation* fSimulation = nullptr;
    std::uint16_t fState = 1;  // the working state word of one OK
    bool fSpecimenChanged = false;
};

// The edit-specimen command of a layered document: runs the dialog titled
// "Specimen Settings: " + windowTitle. After OK the simulation takes the
// specimen's new values (and the crystal is rebuilt when its cell changed).
// Returns the dialog's specimen-changed flag, which is always false: nothing
// is left for the window to rebuild.
bool RunLayeredSpecimenDialog(TSimulationDocument& doc, QWidget* parent, const QString& windowTitle);
