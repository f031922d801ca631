#pragma once
// "Simulation Parameters": the one dialog in which everything that defines a simulation
// document that is not layered is edited: the crystal's cell and space group, the
// specimen (g-max, zone, slicing, thicknesses, beam tilt, stored beams, absorption),
// the microscope and lens, and an override of the calculation state.
//
// While the user types, coupled fields follow (h, k <-> tilt and azimuth, three <->
// four zone indices, equal cell lengths of the crystal system, slice count and
// thickness snapping). Nothing reaches the model before OK: the sub-editors (space
// group, absorption, stored beams, phase plate) edit copies held by the dialog. The
// basis atoms and the symmetry operators are the exception: their dialogs edit the
// document's crystal and, when accepted with a change, rebuild it at once. OK
// checks every field first and stores only when all pass, lowering the calculation
// state just as far as the changes require. Interface thread only.
#include <cstdint>
#include <memory>

#include <QDialog>

#include "simulation/dialogs/DocumentChanges.h"
#include "simulation/dialogs/StoredAmplitudesDialogs.h"
#include "simulation/engine/TSpecimen.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TCrystal;
class TMicroscope;
class TPhasePlate;
class TSimulation;
class TSimulationDocument;

class TSimulationParametersDialog : public QDialog {
    Q_OBJECT
public:
    TSimulationParametersDialog(TSimulationDocument& doc, QWidget* parent);
    ~TSimulationParametersDialog() override;

    // Checks every field; on success stores the values into the document and returns
    // true. On failure returns false with the message of the first bad field, and the
    // document is exactly as before.
    bool Commit(QString& error);
    // After a successful Commit: whether anything changed, and what has to be rebuilt.
    bool Changed() const { return fChanged; }
    bool CrystalChanged() const { return fRebuildCrystal; }
    bool SpecimenChanged() const { return fRederiveSpecimen; }
    // Whether the basis or operator dialog rebuilt the crystal (whatever the dialog's end).
    bool CrystalListsEdited() const { return fCrystalListsEdited; }

    // The wavelength (A) of the voltage in the field, or the microscope's when the
    // field holds no positive voltage.
    float FieldWavelength() const;

public slots:
    void accept() override;
    void setSpacegroup(int index);
    void setAbsorption(int index);
    void setPhasePlateState(int index);
    void editPhasePlateConfiguration();
    void displayBasis();
    void displaySymmops();
    void displayAtoms();
    void setStoredAmplitudes();
    void setSubDivide();
    void selectMicroscope(int index);
    void aAxis_Edited(const QString& text);
    void bAxis_Edited(const QString& text);
    void cAxis_Edited(const QString& text);
    void slices_Edited(const QString& text);
    void gmax_Edited(const QString& text);
    void voltage_Edited(const QString& text);
    void focusStart_Edited(const QString& text);
    void focusIncrement_Edited(const QString& text);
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
    void apertureH_Edited(const QString& text);
    void apertureK_Edited(const QString& text);
    void apertureMagnitude_Edited(const QString& text);
    void apertureAngle_Edited(const QString& text);
    void opticAxisH_Edited(const QString& text);
    void opticAxisK_Edited(const QString& text);
    void opticAxisMagnitude_Edited(const QString& text);
    void opticAxisAngle_Edited(const QString& text);
    void zoneAxisHKLClicked();
    void zoneAxisUVWClicked();

private:
    // Form and opening (SimulationParametersDialog.cpp).
    void BuildForm();
    void Fill();
    void ApplySpaceGroupControls(int number, bool rhombohedral);
    void FillZoneFields();
    void FillMicroscopeChooser();
    void ShowPhasePlate();
    void ConnectSlots();

    // Coupled fields (SimulationParametersFields.cpp).
    void UpdateRepeatDistance(bool alsoThickness);
    void UpdateThicknessFields();
    // The label under the thickness fields: the thicknesses OK would store.
    void UpdateOutputThicknesses();
    void UpdateSliceCount();
    void ZoneFollowUp(int row);
    void HKToTilt(QLineEdit* h, QLineEdit* k, QLineEdit* tilt, QLineEdit* angle);
    void TiltToHK(QLineEdit* tilt, QLineEdit* angle, QLineEdit* h, QLineEdit* k);
    void CopyCellLength(int axis, const QString& text);
    void FourToThreeFields();
    void ThreeToFourFields();
    bool BoundedThicknessExtent(double& extent) const;
    // The cell of the fields (lengths in A, angles in radians); false when degenerate.
    bool FieldCell(double cell[6]) const;
    // Length of the zone [U V W] of the three-index fields in the field cell (direction
    // mode), or the plane spacing (plane-normal mode); 0 when undefined.
    double FieldRepeatDistance(bool directionAlways) const;
    int SpaceGroupNumber() const { return fSpaceGroup; }
    bool Rhombohedral() const { return fRhombohedral; }
    bool Hexagonal() const { return fHexagonal; }
    // The crystal's basis, operator and atom-type counts and the unit-cell atoms.
    void ShowCrystalCounts();
    bool ThreeD() const;

    TSimulationDocument& fDoc;
    TCrystal* fCrystal = nullptr;
    TSpecimen* fSpecimen = nullptr;
    TMicroscope* fMicroscope = nullptr;
    TSimulation* fSimulation = nullptr;
    bool fReady = false;
    bool fCompleteCellState = false;
    bool fOpeningCompleteCell = false;

    // Edits the sub-editors made, stored by OK only.
    int fSpaceGroup = 1;
    bool fRhombohedral = false;
    bool fHexagonal = false;
    bool fSpaceGroupChosen = false;
    TAbsorptionParameters fAbsorption;
    TStoredBeams fStoredBeams;
    bool fStoredBeamsEdited = false;
    std::unique_ptr<TPhasePlate> fPhasePlate;  // copy of the microscope's, edited here
    bool fPhasePlateEdited = false;

    // Results of the last successful Commit.
    bool fChanged = false;
    bool fRebuildCrystal = false;
    bool fCrystalListsEdited = false;
    bool fRederiveSpecimen = false;
};
