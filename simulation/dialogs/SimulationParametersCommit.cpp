// OK of the simulation parameters dialog: every field is read and checked first; only
// when all pass are the values stored, and the calculation state lowered just as far
// as the stored changes require.
#include "simulation/dialogs/SimulationParametersDialog.h"

#include <cmath>
#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "core/Alerts.h"
#include "core/CrystalIndices.h"
#include "core/Rounding.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "microscope/BeamTilt.h"
#include "microscope/TMicroscope.h"
#include "simulation/dialogs/AbsorptionDialog.h"
#include "simulation/dialogs/DialogFields.h"
#include "simulation/dialogs/ZoneFieldRules.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/stemcbed/TSTEMParameters.h"

using namespace SimulationDialogFields;

namespace SimulationParametersCommit {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// A field's value: the stored one while the field still shows it, else the text.
double Value(const QObject* d, const char* name, double stored)
{
    const QLineEdit* e = Find<QLineEdit>(d, name);
    // Parsing the text of an untouched field would replace the stored number by its displayed
    // form; a value shown with fewer digits would come back rounded and could count as a change.
    return Edited(e) ? LeadingNumber(e->text()) : stored;
}

// Both limits are inclusive, and NaN or infinity fails. Fields that must be strictly positive
// therefore test > 0 as well.
bool InRange(double v, double low, double high) { return std::isfinite(v) && v >= low && v <= high; }

// Everything OK stores, read and checked before anything is written.
struct TValues {
    // The members hold the units of the model, not those of the fields: angles are already in
    // radians, and millimetres and milliradians are already converted.
    double cell[6] = {};               // A, radians
    float gMax = 0;
    int slices = 1;
    bool subDivide = false;
    QString microscopeName;
    float voltage = 0, cs3 = 0, cs5 = 0, spread = 0, divergence = 0;  // kV, A, A, A, rad
    bool planeNormal = false;
    TVector zone{};                    // three-index zone the cell is built from
    double zone4[4] = {};              // four-index form (hexagonal) or a copy
    double thicknessStart = 0, thicknessEnd = 0, thicknessStep = 0;
    float apertureInner = 0, apertureOuter = 0;
    float focusStart = 0, focusEnd = 0, focusStep = 0;
    double laueH = 0, laueK = 0, laueTilt = 0, laueAngle = 0;
    float apertureH = 0, apertureK = 0;
    double apertureTilt = 0, apertureAngle = 0;
    float opticH = 0, opticK = 0;
    double opticTilt = 0, opticAngle = 0;
    float vibrationA = 0, vibrationB = 0, vibrationAngle = 0;
    float astig2 = 0, astig2Angle = 0, astig3 = 0, astig3Angle = 0, coma = 0, comaAngle = 0;
    float minimumIntensity = 0;
    bool strongCentralBeam = false;
};

} // namespace SimulationParametersCommit

// A refused commit shows its message and returns before the base accept(), so the dialog stays
// open with the user's entries.
void TSimulationParametersDialog::accept()
{
    QString error;
    if (!Commit(error)) {
        ShowAlert(error);
        return;
    }
    QDialog::accept();
}

// Works in two passes. The first fills a TValues record and returns false at the first bad field,
// with the model objects still unwritten; the second copies the record into crystal, specimen and
// microscope and collects the worst invalidation on the way. A new field needs its check in the
// first pass, because there is no rollback once storing has begun.
bool TSimulationParametersDialog::Commit(QString& error)
{
    using namespace SimulationParametersCommit;
    // Cleared on each attempt, since a refused OK can be followed by another one on the same
    // dialog.
    fChanged = fRebuildCrystal = fRederiveSpecimen = false;
    if (!fCrystal || !fSpecimen || !fMicroscope || !fSimulation) {
        error = QStringLiteral("The document has no simulation to change");
        return false;
    }
    if (!CheckNumberFields(this, error))
        return false;
    TCrystal& X = *fCrystal;
    TSpecimen& S = *fSpecimen;
    TMicroscope& M = *fMicroscope;
    TValues v;

    // ---- read and check, in the order of the form ----
    const char* lengthNames[3] = {"aAxis", "bAxis", "cAxis"};
    const char* lengthMessages[3] = {"Improper Value for A", "Improper Value for B", "Improper Value for C"};
    const double storedLengths[3] = {X.a, X.b, X.c};
    for (int i = 0; i < 3; ++i) {
        v.cell[i] = Value(this, lengthNames[i], storedLengths[i]);
        // Written as !(x > 0) so that NaN is refused along with zero and negative lengths.
        if (!(v.cell[i] > 0) || !InRange(v.cell[i], 0, 10000)) {
            error = QLatin1String(lengthMessages[i]);
            return false;
        }
    }
    const char* angleNames[3] = {"alpha", "beta", "gamma"};
    const char* angleMessages[3] = {"Improper Value for Alpha", "Improper Value for Beta", "Improper Value for Gamma"};
    const double storedAngles[3] = {X.alpha, X.beta, X.gamma};
    for (int i = 0; i < 3; ++i) {
        const QLineEdit* e = Find<QLineEdit>(this, angleNames[i]);
        // Fields show degrees while the crystal keeps radians. An unedited angle is converted only
        // for the range check.
        const double degrees = Edited(e) ? LeadingNumber(e->text()) : storedAngles[i] / kRadiansPerDegree;
        if (!(degrees > 0 && degrees < 180) || !std::isfinite(degrees)) {
            error = QLatin1String(angleMessages[i]);
            return false;
        }
        // An unedited angle is taken over from the stored radians directly. Going to degrees and
        // back could alter the last digits and look like a changed cell. An edited 90 becomes
        // about 1.5708.
        v.cell[3 + i] = Edited(e) ? degrees * kRadiansPerDegree : storedAngles[i];
    }
    // Angles that are each valid may still not close a cell: 30, 30 and 90 degrees fail because
    // one angle exceeds the sum of the other two. The resulting geometry is used again below for
    // the repeat distance along the zone.
    TCellGeometry fieldCell;
    if (!ZoneFieldRules::MakeCell(v.cell, fieldCell)) {
        error = QStringLiteral("The cell angles do not form a cell");
        return false;
    }
    // Read before the apertures, whose limits are checked against this new value and not against
    // the stored one.
    v.gMax = float(Value(this, "gMax", S.gMax));
    if (!(v.gMax > 0) || !InRange(v.gMax, 0, 20)) {
        error = QStringLiteral("Improper Value for G-max");
        return false;
    }
    {
        bool ok = false;
        // The count is taken from the text whether edited or not. The limit of 5000 also keeps it
        // within the 16-bit field it is stored in.
        v.slices = LeadingInt(Find<QLineEdit>(this, "numSlices")->text(), &ok);
        if (!ok || v.slices < 1 || v.slices > 5000) {
            error = QStringLiteral("Improper Value for number of sub-slices");
            return false;
        }
    }
    v.subDivide = Find<QCheckBox>(this, "subDivide")->isChecked();
    v.microscopeName = Find<QComboBox>(this, "microscopeName")->currentText();
    v.voltage = float(Value(this, "voltage", M.voltage));
    if (!(v.voltage > 0) || !InRange(v.voltage, 0, 10000)) {
        error = QStringLiteral("Improper Value for the Voltage");
        return false;
    }
    {
        const QLineEdit* e = Find<QLineEdit>(this, "cs3");
        // The field is in millimetres and the microscope in angstroms, 1 mm being 1e7 A: an entry
        // of 0.5 is stored as 5e6. An untouched field keeps the stored float without the round
        // trip.
        const double mm = Edited(e) ? LeadingNumber(e->text()) : M.cs3 * 1e-7;
        if (!InRange(mm, -100, 100)) {
            error = QStringLiteral("Improper Value for Cs");
            return false;
        }
        v.cs3 = Edited(e) ? float(mm * 1e7) : M.cs3;
        const QLineEdit* e5 = Find<QLineEdit>(this, "cs5");
        v.cs5 = Edited(e5) ? float(LeadingNumber(e5->text()) * 1e7) : M.cs5;
    }
    v.spread = float(Value(this, "spreadOfFocus", M.focusSpread));
    if (!InRange(v.spread, 0, 1000)) {
        error = QStringLiteral("Improper Value for Spread of Defocus");
        return false;
    }
    {
        const QLineEdit* e = Find<QLineEdit>(this, "divergence");
        // Shown in milliradians and stored in radians, so an entry of 0.5 becomes 0.0005.
        const double mrad = Edited(e) ? LeadingNumber(e->text()) : M.divergence * 1000.0;
        if (!InRange(mrad, 0, 50)) {
            error = QStringLiteral("Improper Value for Divergence");
            return false;
        }
        v.divergence = Edited(e) ? float(mrad * 0.001) : M.divergence;
    }
    v.planeNormal = Find<QRadioButton>(this, "viewDirectionHKL")->isChecked();

    // Zone: read and checked as a whole; [000] never reaches the specimen.
    {
        const char* names[3] = {"zone4U", "zone4V", "zone4W"};
        const char* hexNames[3] = {"zone3U", "zone3V", "zone3W"};
        double idx[3];
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            // A hexagonal cell is read from its three-index fields, and the four-index form is
            // derived from them below. Other cells use the zone4 fields, of which only three are
            // read.
            idx[i] = LeadingNumber(Find<QLineEdit>(this, fHexagonal ? hexNames[i] : names[i])->text(), &ok);
            // The limit of 100 applies to unbounded specimens only; a bounded one accepts any
            // finite index.
            if (!std::isfinite(idx[i]) || (!S.bounded && !InRange(idx[i], -100, 100))) {
                error = QStringLiteral("Improper Value for the Zone Axis");
                return false;
            }
            // Indices are reduced to single precision here, so the exact comparisons with
            // S.zoneAxis further down see the same value that gets stored.
            idx[i] = double(float(idx[i]));
        }
        if (idx[0] == 0 && idx[1] == 0 && idx[2] == 0) {
            error = QStringLiteral("The Zone Axis [000] is not allowed");
            return false;
        }
        v.zone = TVector{idx[0], idx[1], idx[2], 0};
        if (fHexagonal)
            ZoneFieldRules::ThreeToFourExact(idx[0], idx[1], idx[2], v.zone4);
        else {
            v.zone4[0] = idx[0];
            v.zone4[1] = idx[1];
            v.zone4[2] = idx[2];
            v.zone4[3] = 0;
        }
    }

    // Thicknesses: the series the fields show, snapped to the repeat distance of the
    // zone and cell just read, is stored on every OK, so that the run computes the
    // thicknesses the dialog showed. Fields the user left alone cannot refuse OK: a
    // stored series the snapping cannot take stays as it is.
    const bool complete = Find<QCheckBox>(this, "completeCell")->isChecked();
    // Collects everything that can alter the thickness series: the space group, the complete-cell
    // option, the direction and its type, and edits of the thicknesses, the slice count or the
    // cell. If none applies, the series check below cannot block OK.
    bool thicknessTouched = fSpaceGroupChosen || complete != fOpeningCompleteCell ||
                            v.planeNormal != S.zoneIsHKL || v.zone.x != S.zoneAxis.x || v.zone.y != S.zoneAxis.y ||
                            v.zone.z != S.zoneAxis.z;
    for (const char* name : {"thicknessStart", "thicknessIncrement", "thicknessEnd", "numSlices", "aAxis", "bAxis",
                             "cAxis", "alpha", "beta", "gamma"})
        thicknessTouched = thicknessTouched || Edited(Find<QLineEdit>(this, name));
    // The stored series is the fallback and is replaced only when the check below succeeds.
    v.thicknessStart = S.thicknessStart;
    v.thicknessStep = S.thicknessIncrement;
    v.thicknessEnd = S.thicknessEnd;
    {
        // The repeat distance depends on how the zone is meant. A direction in a bounded specimen
        // uses the third extent of its box, a direction in a crystal uses its length in the cell,
        // and a plane normal uses the plane spacing. If the box extents cannot be found, D stays
        // 0.
        const bool direction = !v.planeNormal;
        double D = 0;
        if (direction && S.bounded) {
            double e[3];
            if (ZoneFieldRules::BoundingExtents(S, v.zone, true, e))
                D = e[2];
        } else {
            D = direction ? ZoneFieldRules::DirectionLength(fieldCell, v.zone.x, v.zone.y, v.zone.z)
                          : ZoneFieldRules::PlaneSpacing(fieldCell, v.zone.x, v.zone.y, v.zone.z);
        }
        D = double(float(D));
        // Reads the displayed text even for unedited fields, because the snapping starts from the
        // series the user sees.
        const auto shown = [this](const char* name) { return LeadingNumber(Find<QLineEdit>(this, name)->text()); };
        const ZoneFieldRules::TThicknessCheck t = ZoneFieldRules::CheckThicknesses(
            D, v.slices, complete, shown("thicknessStart"), shown("thicknessIncrement"), shown("thicknessEnd"));
        if (thicknessTouched) {
            // The adjusted increment is written back before the result is tested, so after a
            // refusal the user already sees the corrected number. A zero increment also brings the
            // end field into line.
            Find<QLineEdit>(this, "thicknessIncrement")->setText(Format("%.2f", t.step));
            if (t.step == 0)
                Find<QLineEdit>(this, "thicknessEnd")->setText(Format("%.2f", t.end));
            if (!t.ok) {
                error = t.error;
                return false;
            }
            fCompleteCellState = complete;
        }
        // Reached with a failed check only if nothing relevant was touched; the stored series then
        // stays in the record.
        if (t.ok) {
            v.thicknessStart = t.start;
            v.thicknessStep = t.step;
            v.thicknessEnd = t.end;
        }
    }

    v.apertureInner = float(Value(this, "objectiveApertureInner", M.objectiveApertureInner));
    if (!std::isfinite(v.apertureInner) || v.apertureInner < 0) {
        error = QStringLiteral("Use Positive Value for Inner Lens Aperture");
        return false;
    }
    // The inner radius is refused when it exceeds g-max, whereas an unsuitable outer radius is
    // replaced without a message.
    if (v.apertureInner > v.gMax) {
        error = QStringLiteral("Please Use Min Aperture Size of 0.0\u00c5-1");
        return false;
    }
    v.apertureOuter = float(Value(this, "objectiveApertureOuter", M.objectiveApertureOuter));
    if (!std::isfinite(v.apertureOuter) || v.apertureOuter < 0) {
        error = QStringLiteral("Use Positive Value for Aperture Size");
        return false;
    }
    // With a g-max of 2.0, an outer radius of 2.5 becomes 0.99 * 2.0 = 1.98. The same replacement
    // applies when the outer radius is smaller than the inner one.
    if (v.apertureOuter < v.apertureInner || v.apertureOuter > v.gMax)
        v.apertureOuter = 0.99f * v.gMax;

    v.focusStart = float(Value(this, "focusStart", M.focus));
    v.focusStep = float(Value(this, "focusIncrement", M.focusIncrement));
    v.focusEnd = float(Value(this, "focusEnd", M.focusEnd));
    // The increment must lead from start to end: from -400 to -800 a step of +100 is refused and
    // -100 passes. A zero step passes whatever the end value is.
    if (!std::isfinite(v.focusStart) || !std::isfinite(v.focusStep) || !std::isfinite(v.focusEnd) ||
        (v.focusEnd > v.focusStart && v.focusStep < 0) || (v.focusEnd < v.focusStart && v.focusStep > 0)) {
        error = QStringLiteral("Improper Value for Defocus Increment");
        return false;
    }
    // Brings a single focus into one form: a zero step pulls the end back to the start, and equal
    // ends clear the step. From -400 to -800 with step 0 becomes -400 to -400.
    if (v.focusStep == 0)
        v.focusEnd = v.focusStart;
    if (v.focusEnd == v.focusStart)
        v.focusStep = 0;

    v.laueH = Value(this, "laueCircleH", S.laueCircleH);
    v.laueK = Value(this, "laueCircleK", S.laueCircleK);
    if (!InRange(v.laueH, -1000, 1000) || !InRange(v.laueK, -1000, 1000)) {
        error = QStringLiteral("Improper Value for Center of Ewald Sphere");
        return false;
    }
    // Each equivalent tilt as typed; otherwise the one its centre gives at the
    // wavelength of the voltage stored on OK, as the fields show it.
    const TCellGeometry specimenCell = ZoneFieldRules::CellOf(S);
    // The microscope's own wavelength is valid only for its stored voltage. After a voltage edit
    // it has to be computed for the new one, since the microscope is not updated until the second
    // pass.
    const double lambda = v.voltage == M.voltage ? double(M.wavelength) : ZoneFieldRules::Wavelength(v.voltage);
    v.laueTilt = S.laueCircleTilt;
    v.laueAngle = S.laueCircleAngle;
    // The tilt and angle go in holding the stored pair. The centre passed along is the one just
    // read, so the tilt belongs to the new centre.
    StoredTilt(this, "laueCircleTilt", "laueCircleAngle", v.laueH, v.laueK, lambda, specimenCell, double(0.001f),
               v.laueTilt, v.laueAngle);
    v.apertureH = float(Value(this, "apertureCenterH", M.apertureCenterH));
    v.apertureK = float(Value(this, "apertureCenterK", M.apertureCenterK));
    if (!InRange(v.apertureH, -1000, 1000) || !InRange(v.apertureK, -1000, 1000)) {
        error = QStringLiteral("Improper Value for Center of Aperture");
        return false;
    }
    // The same scheme as for the Laue circle, here with the microscope's aperture centre; the
    // optic axis follows it too.
    v.apertureTilt = M.apertureCenterTilt;
    v.apertureAngle = M.apertureCenterAngle;
    StoredTilt(this, "apertureCenterTilt", "apertureCenterAngle", v.apertureH, v.apertureK, lambda, specimenCell,
               0.001, v.apertureTilt, v.apertureAngle);
    v.opticH = float(Value(this, "opticAxisH", M.opticAxisH));
    v.opticK = float(Value(this, "opticAxisK", M.opticAxisK));
    if (!InRange(v.opticH, -1000, 1000) || !InRange(v.opticK, -1000, 1000)) {
        error = QStringLiteral("Improper Value for Center of Optic Axis");
        return false;
    }
    v.opticTilt = M.opticAxisTilt;
    v.opticAngle = M.opticAxisAngle;
    StoredTilt(this, "opticAxisTilt", "opticAxisAngle", v.opticH, v.opticK, lambda, specimenCell, 0.001, v.opticTilt,
               v.opticAngle);
    v.vibrationA = float(Value(this, "vibrationSigmaA", M.vibrationSigmaA));
    v.vibrationB = float(Value(this, "vibrationSigmaB", M.vibrationSigmaB));
    v.vibrationAngle = float(Value(this, "vibrationAngle", M.vibrationAngle));
    // The vibration amplitudes must lie between 0 and 10, while the angle may be negative down to
    // a full turn.
    if (!InRange(v.vibrationA, 0, 10) || !InRange(v.vibrationB, 0, 10) || !InRange(v.vibrationAngle, -360, 360)) {
        error = QStringLiteral("Improper Value for Vibration");
        return false;
    }
    v.astig2 = float(Value(this, "astigmatism2FoldMagnitude", M.astigmatism2FoldMagnitude));
    v.astig2Angle = float(Value(this, "astigmatism2FoldAngle", M.astigmatism2FoldAngle));
    if (!InRange(v.astig2, 0, 1e7) || !InRange(v.astig2Angle, -360, 360)) {
        error = QStringLiteral("Improper Value for 2-fold astigmatism");
        return false;
    }
    v.astig3 = float(Value(this, "astigmatism3FoldMagnitude", M.astigmatism3FoldMagnitude));
    v.astig3Angle = float(Value(this, "astigmatism3FoldAngle", M.astigmatism3FoldAngle));
    if (!InRange(v.astig3, 0, 1e7) || !InRange(v.astig3Angle, -360, 360)) {
        error = QStringLiteral("Improper Value for 3-fold astigmatism");
        return false;
    }
    v.coma = float(Value(this, "comaMagnitude", M.comaMagnitude));
    v.comaAngle = float(Value(this, "comaAngle", M.comaAngle));
    if (!InRange(v.coma, 0, 1e7) || !InRange(v.comaAngle, -360, 360)) {
        error = QStringLiteral("Improper Value Coma");
        return false;
    }
    v.minimumIntensity = float(Value(this, "minimumLensIntensity", M.minimumLensIntensity));
    // An entry of exactly 0.1 passes: as a float it is slightly above the double limit of 0.1.
    if (!InRange(v.minimumIntensity, 0.1, 16)) {
        error = QStringLiteral("Improper Value for min intensity");
        return false;
    }
    v.strongCentralBeam = Find<QCheckBox>(this, "strongCentralBeam")->isChecked();

    // ---- store: everything passed ----
    // The saved file's title line is the structure file's own.
    fDoc.title = QStringLiteral("Quorel Structure File");
    // The grade and the flag are kept apart because some edits, such as a new microscope name,
    // change the document without making any result stale.
    TInvalidation grade = TInvalidation::kNone;
    bool changed = false;
    // Worse() keeps the more severe grade, so the order of the stores does not matter: an
    // image-only change after a full one leaves the grade at full.
    auto raise = [&](TInvalidation g) {
        grade = Worse(grade, g);
        changed = true;
    };
    // Assigns and raises only if the value differs, so pressing OK on an unedited form does not
    // discard calculated results through these fields.
    auto storeD = [&](double& target, double value, TInvalidation g) {
        if (Differs(target, value)) {
            target = value;
            raise(g);
        }
    };
    auto storeF = [&](float& target, float value, TInvalidation g) {
        if (Differs(target, value)) {
            target = value;
            raise(g);
        }
    };

    // Crystal: cell and space group.
    double* cellTargets[6] = {&X.a, &X.b, &X.c, &X.alpha, &X.beta, &X.gamma};
    // Any changed axis or angle invalidates everything and also asks for the crystal to be
    // rebuilt, which ApplyDocumentChanges is told at the end.
    for (int i = 0; i < 6; ++i) {
        if (Differs(*cellTargets[i], v.cell[i])) {
            *cellTargets[i] = v.cell[i];
            raise(TInvalidation::kAll);
            fRebuildCrystal = true;
        }
    }
    // Choosing the space group that is already set, with the same setting and axes, is not a
    // change. The settings are compared as 0 or 1, so any non-zero stored value counts as
    // rhombohedral.
    if (fSpaceGroupChosen && (fSpaceGroup != X.spaceGroup || (fRhombohedral ? 1 : 0) != (X.spaceGroupSetting ? 1 : 0) ||
                              fHexagonal != X.hexagonalAxes)) {
        X.SetSpaceGroup(short(fSpaceGroup), fRhombohedral ? 1 : 0);
        X.hexagonalAxes = fHexagonal;
        raise(TInvalidation::kAll);
        fRebuildCrystal = true;
    }
    if (fRebuildCrystal)
        X.structureChanged = true;

    // Specimen.
    if (Differs(S.gMax, v.gMax)) {
        S.gMax = v.gMax;
        raise(TInvalidation::kAll);
    }
    // If the specimen says 2 slices but the simulation already works with 4, entering 4
    // invalidates only the exit waves, provided there is no sub-division and no three-dimensional
    // potential. In the other cases the potentials go too.
    if (v.slices != S.slicesPerCell) {
        // Potentials are cut per slice: unless the simulation already works
        // with the entered count, they are stale too.
        const bool recut = fSimulation->mSlicesPerCell != v.slices || v.subDivide || ThreeD();
        S.slicesPerCell = std::int16_t(v.slices);
        raise(recut ? TInvalidation::kAll : TInvalidation::kExitWaves);
    }
    // Tests the count stored just above. With one slice per cell the sub-division choice is not
    // taken over.
    if (S.slicesPerCell > 1 && (v.subDivide ? 1 : 0) != (S.subSlicing ? 1 : 0)) {
        S.subSlicing = v.subDivide ? 1 : 0;
        raise(TInvalidation::kAll);
        fRederiveSpecimen = true;
    }
    if (v.planeNormal != S.zoneIsHKL) {
        S.zoneIsHKL = v.planeNormal;
        raise(TInvalidation::kAll);
        fRederiveSpecimen = true;
    }
    // The comparison is exact, without a tolerance, so any difference in an index causes the
    // specimen to be derived again.
    if (S.zoneAxis.x != v.zone.x || S.zoneAxis.y != v.zone.y || S.zoneAxis.z != v.zone.z) {
        S.zoneAxis = v.zone;
        // The three-index and four-index forms have to change together, since both describe the
        // same zone.
        std::memcpy(S.hexZoneAxis, v.zone4, sizeof v.zone4);
        // The beams were chosen for the old zone, unless they were just set for this one.
        if (!fStoredBeamsEdited)
            S.storeAmplitudes = false;
        ResetBoundsFactors(S);
        raise(TInvalidation::kAll);
        fRederiveSpecimen = true;
        // The file keeps the four-index spelling of a hexagonal zone beside the three
        // indices the cell is built from; keep them together for the next save.
        if (X.ownRecord) {
            for (int i = 0; i < 3; ++i)
                X.ownRecord->zoneAxis[i] = (&v.zone.x)[i];
            X.ownRecord->zoneAxis[3] = 0;
            // The reduction runs on a copy, so the specimen's four indices written above keep the
            // values as converted.
            double spelled[4] = {v.zone4[0], v.zone4[1], v.zone4[2], v.zone4[3]};
            ReduceIndices(spelled);
            std::memcpy(X.ownRecord->zoneAxisAsRead, spelled, sizeof spelled);
        }
    }
    // A changed output thickness is checked against the slices again.
    if (Differs(S.thicknessStart, v.thicknessStart) || Differs(S.thicknessEnd, v.thicknessEnd) ||
        Differs(S.thicknessIncrement, v.thicknessStep))
        TSimulation::ResetThicknessCheck();
    // These stores must follow the comparison above, which needs the old thicknesses to notice a
    // change.
    storeD(S.thicknessStart, v.thicknessStart, TInvalidation::kExitWaves);
    storeD(S.thicknessEnd, v.thicknessEnd, TInvalidation::kExitWaves);
    storeD(S.thicknessIncrement, v.thicknessStep, TInvalidation::kExitWaves);
    storeD(S.laueCircleH, v.laueH, TInvalidation::kExitWaves);
    storeD(S.laueCircleK, v.laueK, TInvalidation::kExitWaves);
    // Tilt and angle are written without raising a grade: they restate the centre, and a changed
    // centre has already been reported by the two stores above.
    S.laueCircleTilt = v.laueTilt;
    S.laueCircleAngle = v.laueAngle;
    // The grade is worked out from the old and the new settings, so it must be raised before the
    // assignment. The assignment in turn has to precede the voltage step below, which looks at the
    // absorption type now in force.
    if (!SameAbsorption(S.absorption, fAbsorption)) {
        raise(AbsorptionInvalidation(S.absorption, fAbsorption));
        S.absorption = fAbsorption;
    }
    // Comes after the zone was stored, because a zone change may just have switched the stored
    // amplitudes off. A list edited in this dialog is then put in place, and an edited list equal
    // to the current one changes nothing.
    if (fStoredBeamsEdited && !(StoredBeamsOf(S) == fStoredBeams)) {
        SetStoredBeams(S, fStoredBeams);
        raise(TInvalidation::kExitWaves);
    }

    // Microscope.
    const std::string name = v.microscopeName.toStdString();
    // An empty chooser text keeps the old name. A new name marks the document as changed but
    // leaves the results valid.
    if (!name.empty() && name != M.name) {
        M.name = name;
        changed = true;
    }
    if (Differs(M.voltage, v.voltage)) {
        M.SetVoltage(v.voltage);
        // The absorptive part of the potentials depends on the voltage.
        const bool absorptivePotential = S.absorption.type == TAbsorptionParameters::kInelasticFactors ||
                                         (S.absorption.type == TAbsorptionParameters::kPercentage &&
                                          S.absorption.lenzModel);
        raise(absorptivePotential ? TInvalidation::kAll : TInvalidation::kExitWaves);
    }
    // From here on the lens settings touch only the images, so potentials and exit waves survive
    // these edits.
    storeF(M.cs3, v.cs3, TInvalidation::kImages);
    storeF(M.cs5, v.cs5, TInvalidation::kImages);
    storeF(M.focusSpread, v.spread, TInvalidation::kImages);
    storeF(M.divergence, v.divergence, TInvalidation::kImages);
    storeF(M.objectiveApertureInner, v.apertureInner, TInvalidation::kImages);
    storeF(M.objectiveApertureOuter, v.apertureOuter, TInvalidation::kImages);
    storeF(M.focus, v.focusStart, TInvalidation::kImages);
    storeF(M.focusIncrement, v.focusStep, TInvalidation::kImages);
    storeF(M.focusEnd, v.focusEnd, TInvalidation::kImages);
    // The centre is held twice, as H and K members and as the HK array. Both are written in one
    // step so that they cannot drift apart; the optic axis below is handled alike.
    if (Differs(M.apertureCenterH, v.apertureH) || Differs(M.apertureCenterK, v.apertureK)) {
        M.apertureCenterH = v.apertureH;
        M.apertureCenterK = v.apertureK;
        M.apertureCenterHK[0] = v.apertureH;
        M.apertureCenterHK[1] = v.apertureK;
        raise(TInvalidation::kImages);
    }
    M.apertureCenterTilt = v.apertureTilt;
    M.apertureCenterAngle = v.apertureAngle;
    if (Differs(M.opticAxisH, v.opticH) || Differs(M.opticAxisK, v.opticK)) {
        M.opticAxisH = v.opticH;
        M.opticAxisK = v.opticK;
        M.opticAxisHK[0] = v.opticH;
        M.opticAxisHK[1] = v.opticK;
        raise(TInvalidation::kImages);
    }
    M.opticAxisTilt = v.opticTilt;
    M.opticAxisAngle = v.opticAngle;
    storeF(M.vibrationSigmaA, v.vibrationA, TInvalidation::kImages);
    storeF(M.vibrationSigmaB, v.vibrationB, TInvalidation::kImages);
    storeF(M.vibrationAngle, v.vibrationAngle, TInvalidation::kImages);
    storeF(M.astigmatism2FoldMagnitude, v.astig2, TInvalidation::kImages);
    storeF(M.astigmatism2FoldAngle, v.astig2Angle, TInvalidation::kImages);
    storeF(M.astigmatism3FoldMagnitude, v.astig3, TInvalidation::kImages);
    storeF(M.astigmatism3FoldAngle, v.astig3Angle, TInvalidation::kImages);
    storeF(M.comaMagnitude, v.coma, TInvalidation::kImages);
    storeF(M.comaAngle, v.comaAngle, TInvalidation::kImages);
    storeF(M.minimumLensIntensity, v.minimumIntensity, TInvalidation::kImages);
    if (fPhasePlateEdited) {
        // The microscope gets its own copy, so the dialog's plate and the document's plate do not
        // share an object.
        M.phasePlate = fPhasePlate ? std::make_unique<TPhasePlate>(*fPhasePlate) : nullptr;
        // Without a plate its loose values go back to none.
        if (!M.phasePlate) {
            M.phaseShift = 0.0f;
            M.phasePlateInnerRadius = M.phasePlateOuterRadius = 0.001f;
        }
        // The plate is not compared with the old one: once it was edited, the images count as
        // stale.
        raise(TInvalidation::kImages);
    }
    if (v.strongCentralBeam != fSimulation->mStrongCentralBeam) {
        fSimulation->mStrongCentralBeam = v.strongCentralBeam;
        raise(TInvalidation::kImages);
    }

    // Overrides: one "re-calculate" box at most, then the "calculated" marks.
    if (Find<QCheckBox>(this, "calculatePotential")->isChecked())
        raise(TInvalidation::kAll);
    else if (Find<QCheckBox>(this, "calculateExitWave")->isChecked())
        raise(TInvalidation::kExitWaves);
    else if (Find<QCheckBox>(this, "calculateImage")->isChecked())
        raise(TInvalidation::kImages);
    // Computed only after all stores and re-calculate boxes have contributed, so that the final
    // grade is applied once to the simulation's current state.
    std::uint16_t state = LoweredState(std::uint16_t(fSimulation->CalculationState()), grade);
    // Kept to detect whether the marks below add anything. A mark that is already set in the
    // lowered state is not a change by itself.
    const std::uint16_t before = state;
    if (Find<QCheckBox>(this, "potentialCalculated")->isChecked())
        state |= kStatePotentials;
    // Each mark includes the earlier stages, because images rest on exit waves and those on
    // potentials. Ticking only the image box on an empty state sets all three bits.
    if (Find<QCheckBox>(this, "exitWaveCalculated")->isChecked())
        state |= kStatePotentials | kStateExitWaves;
    if (Find<QCheckBox>(this, "imageCalculated")->isChecked())
        state |= kStatePotentials | kStateExitWaves | kStateImages;
    if (state != before)
        changed = true;

    // Without a change the function still returns true, so the dialog closes normally, and the
    // document is neither marked as modified nor recalculated.
    fChanged = changed;
    if (!changed)
        return true;
    // The lowered state is in place before the changes are applied, so the update does not start
    // from results that are already stale.
    fDoc.SetCalculationState(state);
    fDoc.parametersChanged = true;
    fDoc.modified = true;
    // The two flags tell which derived objects must be made anew: the crystal after a cell or
    // space group edit, the specimen after a change of zone, direction type or sub-division.
    ApplyDocumentChanges(fDoc, fRebuildCrystal, fRederiveSpecimen);
    // A scan runs with the lens of its own settings and hands it back to the
    // document afterwards: it must not carry the old lens over this edit.
    if (fSimulation->mSTEMParameters)
        fSimulation->mSTEMParameters->microscope = *fMicroscope;
    // Rebuilding may recompute derived values; the word stays what the changes asked for.
    fDoc.SetCalculationState(state);
    return true;
}
