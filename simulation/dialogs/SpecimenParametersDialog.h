#pragma once
// "Specimen Settings": how the crystal of a document that is not layered is cut and
// oriented for the multislice: zone (three or four indices, direction or plane
// normal), beam tilt, output thicknesses, slices per cell and their sub-division,
// g-max, absorption and the stored beams. Coupled fields follow while typing (index
// forms, repeat distance, suggested slice count, thickness snapping, calculation
// size). Opening re-derives the microscope's centre tilts from their h, k; nothing
// else reaches the document before OK, and OK stores only when every field passed.
// Interface thread only.
#include <QDialog>

#include "simulation/dialogs/DocumentChanges.h"
#include "simulation/dialogs/StoredAmplitudesDialogs.h"
#include "simulation/engine/TSpecimen.h"

class QLineEdit;
class TCrystal;
class TMicroscope;
class TSimulation;
class TSimulationDocument;

class TEditSpecimenDialog : public QDialog {
    Q_OBJECT
public:
    TEditSpecimenDialog(TSimulationDocument& doc, QWidget* parent);

    // Checks every field and stores them; false with the first message and the
    // document untouched.
    bool Commit(QString& error);
    // After a successful Commit: whether anything changed, and whether the specimen
    // must be cut again (zone, direction/plane normal, sub-division).
    bool Changed() const { return fChanged; }
    bool ChangedMark() const { return fChangedMark; }

public slots:
    void accept() override;
    void setAbsorption(int index);
    void setStoredAmplitudes();
    void setSubDivide();
    void slices_Edited(const QString& text);
    void gmax_Edited(const QString& text);
    void thicknessStart_Edited(const QString& text);
    void thicknessIncrement_Edited(const QString& text);
    void zoneU_Edited(const QString& text);
    void zoneV_Edited(const QString& text);
    void zoneW_Edited(const QString& text);
    void zone3U_Edited(const QString& text);
    void zone3V_Edited(const QString& text);
    void zone3W_Edited(const QString& text);
    void tiltH_Edited(const QString& text);
    void tiltK_Edited(const QString& text);
    void tiltMagnitude_Edited(const QString& text);
    void tiltAngle_Edited(const QString& text);
    void zoneAxisHKLClicked();
    void zoneAxisUVWClicked();

private:
    void BuildForm();
    void Fill();
    void SuggestSliceCount();
    // The repeat distance of the zone fields (0 when undefined); shown, and the
    // thicknesses snapped when asked.
    void UpdateRepeatDistance(bool snap);
    void SnapThicknesses();
    // The label under the thickness fields: the thicknesses OK would store.
    void UpdateOutputThicknesses();
    void UpdateCalculationSize();
    double RepeatDistance(bool directionAlways) const;
    void ZoneTail();
    void FourToThree();
    // The four-index fields from the three-index ones, with U given.
    void ThreeToFour(double U);
    bool ThreeD() const { return fSpecimen && fSpecimen->completeCell; }

    TSimulationDocument& fDoc;
    TCrystal* fCrystal = nullptr;
    TSpecimen* fSpecimen = nullptr;
    TMicroscope* fMicroscope = nullptr;
    TSimulation* fSimulation = nullptr;
    bool fHexagonal = false;
    bool fCompleteCellState = false;
    bool fOpeningCompleteCell = false;
    TAbsorptionParameters fAbsorption;
    TStoredBeams fStoredBeams;
    bool fStoredBeamsEdited = false;
    bool fChanged = false;
    bool fChangedMark = false;
};

