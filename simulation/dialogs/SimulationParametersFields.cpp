// Coupled fields of the simulation parameters dialog: each slot writes only fields of
// the dialog (or the copies the dialog holds); the model is written by OK alone.
#include "simulation/dialogs/SimulationParametersDialog.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QCursor>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/CrystalIndices.h"
#include "core/Rounding.h"
#include "core/ui/DialogRunner.h"
#include "crystal/model/CrystalDataRules.h"
#include "crystal/ui/SpaceGroupChoosers.h"
#include "crystal/model/TCrystal.h"
#include "microscope/BeamTilt.h"
#include "microscope/TMicroscope.h"
#include "simulation/dialogs/AbsorptionDialog.h"
#include "simulation/dialogs/DialogFields.h"
#include "simulation/dialogs/PhasePlateChoice.h"
#include "simulation/dialogs/SimulationDialogSeams.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/dialogs/ZoneFieldRules.h"
#include "simulation/engine/TSimulationDocument.h"

using namespace SimulationDialogFields;

namespace SimulationParametersFields {

constexpr double kPi = 3.14159265358979323846;

QLineEdit* E(const QObject* d, const char* name) { return Find<QLineEdit>(d, name); }

double Num(const QObject* d, const char* name) { return LeadingNumber(E(d, name)->text()); }

} // namespace SimulationParametersFields

using SimulationParametersFields::E;
using SimulationParametersFields::Num;

// ---- helpers ----

bool TSimulationParametersDialog::FieldCell(double cell[6]) const
{
    // Lengths go in as typed; the three angles are typed in degrees and turned into radians, so 90
    // becomes about 1.5708.
    cell[0] = Num(this, "aAxis");
    cell[1] = Num(this, "bAxis");
    cell[2] = Num(this, "cAxis");
    cell[3] = Num(this, "alpha") * SimulationParametersFields::kPi / 180.0;
    cell[4] = Num(this, "beta") * SimulationParametersFields::kPi / 180.0;
    cell[5] = Num(this, "gamma") * SimulationParametersFields::kPi / 180.0;
    // The geometry MakeCell fills in is dropped here: this method reports only whether the six
    // values form a cell. FieldRepeatDistance calls MakeCell again to get the geometry itself.
    TCellGeometry unused;
    return ZoneFieldRules::MakeCell(cell, unused);
}

// Works from the three-index fields in every mode. UpdateSliceCount passes directionAlways as true
// and so measures along the direction even while the plane-normal button is selected; the other
// callers follow the radio buttons.
double TSimulationParametersDialog::FieldRepeatDistance(bool directionAlways) const
{
    const double U = Num(this, "zone3U"), V = Num(this, "zone3V"), W = Num(this, "zone3W");
    // [0 0 0] is no direction and no plane. Callers take the 0 as undefined and must test for it
    // before dividing or snapping.
    if (U == 0 && V == 0 && W == 0)
        return 0.0;
    const bool direction = directionAlways || Find<QRadioButton>(this, "viewDirectionUVW")->isChecked();
    // For a bounded specimen the repeat along a direction is the third bounding extent of the
    // specimen, so the cell fields play no part in this branch.
    if (direction && fSpecimen && fSpecimen->bounded) {
        double extents[3];
        return ZoneFieldRules::BoundingExtents(*fSpecimen, TVector{U, V, W, 0}, true, extents) ? extents[2] : 0.0;
    }
    double c[6];
    TCellGeometry cell;
    // FieldCell comes first because it fills c; the second call then yields the geometry. A cell
    // that fails either gives 0, the same answer as a zero zone.
    if (!FieldCell(c) || !ZoneFieldRules::MakeCell(c, cell))
        return 0.0;
    return direction ? ZoneFieldRules::DirectionLength(cell, U, V, W) : ZoneFieldRules::PlaneSpacing(cell, U, V, W);
}

// Callers pass alsoThickness as false while cell lengths or zone indices are being typed, so the
// thickness fields are not snapped at each keystroke. The two view-direction buttons pass true.
void TSimulationParametersDialog::UpdateRepeatDistance(bool alsoThickness)
{
    const double d = FieldRepeatDistance(false);
    // An undefined repeat ([000] or a degenerate cell) leaves the shown one.
    if (!(d > 0) || !std::isfinite(d))
        return;
    // The label is for display only. Calculations call FieldRepeatDistance again and never read
    // this text back.
    Find<QLabel>(this, "repeatDistance")->setText(Format("%.2f", float(d)));
    if (alsoThickness)
        UpdateThicknessFields();
    UpdateOutputThicknesses();
}

void TSimulationParametersDialog::UpdateThicknessFields()
{
    // The repeat distance itself: the label shows it rounded to two decimals, and
    // thicknesses snapped to that would not be the ones OK stores.
    const double D = double(float(FieldRepeatDistance(false)));
    const int slices = std::max(1, fSpecimen ? int(fSpecimen->slicesPerCell) : 1);
    // Thicknesses snap to whole cells or to single slices. With a repeat of 12 and 4 slices the
    // unit is 12 when completeCell is checked and 3 otherwise. The lower bound of 1 on slices
    // keeps the division defined.
    const double unit = Find<QCheckBox>(this, "completeCell")->isChecked() ? D : D / slices;
    double start = Num(this, "thicknessStart"), step = Num(this, "thicknessIncrement"),
           end = Num(this, "thicknessEnd");
    // Written as a negated test so that a NaN unit is turned away as well as zero; the three
    // fields then keep what the user typed.
    if (!(unit > 0))
        return;
    ZoneFieldRules::SnapThicknesses(unit, start, step, end);
    E(this, "thicknessStart")->setText(Format("%.2f", start));
    E(this, "thicknessIncrement")->setText(Format("%.2f", step));
    E(this, "thicknessEnd")->setText(Format("%.2f", end));
}

// Only reads the thickness fields and writes the label, so it can run after every change without
// disturbing what is being typed.
void TSimulationParametersDialog::UpdateOutputThicknesses()
{
    const double D = double(float(FieldRepeatDistance(false)));
    const int slices = std::max(1, LeadingInt(E(this, "numSlices")->text()));
    const bool complete = Find<QCheckBox>(this, "completeCell")->isChecked();
    QString text;
    // With an undefined repeat the text stays empty, which clears the label instead of leaving
    // thicknesses of an earlier cell or zone.
    if (D > 0 && std::isfinite(D))
        text = ZoneFieldRules::OutputThicknessesText(D, slices, complete, Num(this, "thicknessStart"),
                                                     Num(this, "thicknessIncrement"), Num(this, "thicknessEnd"));
    Find<QLabel>(this, "outputThicknesses")->setText(text);
}

// Derives the slice count from the repeat along the zone direction, the wavelength of the typed
// voltage and g-max, and overwrites what the slice field held. Most callers skip it when ThreeD()
// holds.
void TSimulationParametersDialog::UpdateSliceCount()
{
    const double d = FieldRepeatDistance(true);
    const int slices = ZoneFieldRules::SuggestedSliceCount(d, ZoneFieldRules::Wavelength(Num(this, "voltage")),
                                                           Num(this, "gMax"));
    E(this, "numSlices")->setText(FormatInt(slices));
    // One slice cannot be divided further, so both boxes are available only from two slices up.
    // This changes whether they can be used, not whether they are checked.
    Find<QCheckBox>(this, "subDivide")->setEnabled(slices > 1);
    Find<QCheckBox>(this, "completeCell")->setEnabled(slices > 1);
}

void TSimulationParametersDialog::HKToTilt(QLineEdit* h, QLineEdit* k, QLineEdit* tilt, QLineEdit* angle)
{
    if (!fSpecimen)
        return;
    // The conversion uses the specimen's cell, not the cell fields, and TiltToHK does the same, so
    // the two directions agree with each other.
    const TCellGeometry cell = ZoneFieldRules::CellOf(*fSpecimen);
    const float H = float(LeadingNumber(h->text())), K = float(LeadingNumber(k->text()));
    const float lambda = FieldWavelength();
    // The tilt field holds thousandths of the computed angle: 0.005 is shown as 5.00. TiltToHK
    // multiplies by 0.001 to undo this.
    tilt->setText(Format("%.2f", 1000.0 * double(ComputeTiltAngleFromHK(H, K, lambda, cell))));
    angle->setText(Format("%.1f", double(ComputeAzimuthFromHK(H, K, cell))));
}

void TSimulationParametersDialog::TiltToHK(QLineEdit* tilt, QLineEdit* angle, QLineEdit* h, QLineEdit* k)
{
    if (!fSpecimen)
        return;
    const TCellGeometry cell = ZoneFieldRules::CellOf(*fSpecimen);
    const double lambda = FieldWavelength();
    // Without a positive wavelength there is no relation between angle and indices, so h and k
    // stay as they are.
    if (!(lambda > 0))
        return;
    double H = 0, K = 0;
    ComputeHKFromTiltAndAzimuth(LeadingNumber(tilt->text()) * 0.001, LeadingNumber(angle->text()), lambda, cell,
                                &H, &K);
    // Both values are checked before either is written, so a failed conversion never leaves a new
    // h beside an old k.
    if (!std::isfinite(H) || !std::isfinite(K))
        return;
    h->setText(Format("%.2f", float(H)));
    k->setText(Format("%.2f", float(K)));
}

// Returns true and sets extent only for a bounded specimen whose extents can be computed for the
// zone in the four-index fields. On false the caller's extent is untouched.
bool TSimulationParametersDialog::BoundedThicknessExtent(double& extent) const
{
    if (!fSpecimen || !fSpecimen->bounded)
        return false;
    double e[3];
    const TVector zone{Num(this, "zone4U"), Num(this, "zone4V"), Num(this, "zone4W"), 0};
    if (!ZoneFieldRules::BoundingExtents(*fSpecimen, zone, false, e))
        return false;
    extent = e[2];
    return true;
}

// ---- cell ----

void TSimulationParametersDialog::CopyCellLength(int axis, const QString& text)
{
    const int n = fSpaceGroup;
    const bool r = fRhombohedral;
    // Groups 143 to 167 are trigonal; only on rhombohedral axes do they have three equal lengths.
    // On hexagonal axes c stays independent.
    const bool rhombo = n >= 143 && n <= 167 && r;
    const char* names[3] = {"aAxis", "bAxis", "cAxis"};
    if (axis == 0 || axis == 1) {
        // Numbers above 74 start the tetragonal groups, from which on a equals b. The index 1 -
        // axis picks the other one of the two.
        if (n > 74)
            E(this, names[1 - axis])->setText(text);
        if (n > 194 || rhombo)
            E(this, names[2])->setText(text);
    } else if (n >= 195 || rhombo) {
        // An edited c spreads to a and b only where all three are equal. In tetragonal and
        // hexagonal cells it is a free length.
        E(this, names[0])->setText(text);
        E(this, names[1])->setText(text);
    }
    const double length = LeadingNumber(text);
    // The copying above has already happened with any text; only the derived fields wait for a
    // usable length, so a half-typed number does not upset the slice count or the repeat.
    if (length > 0 && length < 100000) {
        if (!ThreeD())
            UpdateSliceCount();
        double extent = 0;
        if (BoundedThicknessExtent(extent)) {
            // A bounded specimen has one thickness, its own extent along the beam, so start and
            // end are set to the same value.
            E(this, "thicknessStart")->setText(Format("%.1f", extent));
            E(this, "thicknessEnd")->setText(Format("%.1f", extent));
        }
        UpdateRepeatDistance(false);
    }
}

void TSimulationParametersDialog::aAxis_Edited(const QString& text)
{
    // An emptied field is usually one about to be retyped, so the equal axes keep their text until
    // there is something to copy. The other edit slots skip empty text in the same way.
    if (!text.isEmpty())
        CopyCellLength(0, text);
}
void TSimulationParametersDialog::bAxis_Edited(const QString& text)
{
    if (!text.isEmpty())
        CopyCellLength(1, text);
}
void TSimulationParametersDialog::cAxis_Edited(const QString& text)
{
    if (!text.isEmpty())
        CopyCellLength(2, text);
}

// ---- slices, g-max, voltage ----

void TSimulationParametersDialog::slices_Edited(const QString& text)
{
    if (text.isEmpty())
        return;
    auto* subDivide = Find<QCheckBox>(this, "subDivide");
    // With fewer than two slices the box is cleared as well as disabled, so that no checked but
    // unreachable option remains.
    if (LeadingInt(text) < 2) {
        subDivide->setChecked(false);
        subDivide->setEnabled(false);
    } else if (!ThreeD()) {
        subDivide->setEnabled(true);
    }
}

// Subdividing starts out with completeCell checked, which the user may then clear; without
// subdividing the box is cleared.
void TSimulationParametersDialog::setSubDivide()
{
    auto* complete = Find<QCheckBox>(this, "completeCell");
    if (Find<QCheckBox>(this, "subDivide")->isChecked()) {
        complete->setEnabled(true);
        complete->setChecked(true);
    } else {
        complete->setChecked(false);
    }
    // Must come after the boxes are set: the state of completeCell decides whether thicknesses
    // snap to the whole repeat or to one slice.
    UpdateThicknessFields();
}

void TSimulationParametersDialog::gmax_Edited(const QString& text)
{
    if (text.isEmpty())
        return;
    bool ok = false;
    // The whole text must be a number here, unlike the leading-number reading used for most
    // fields. The conversion can also accept infinity or NaN, hence the finite test below.
    const double g = text.trimmed().toDouble(&ok);
    if (!ok || !(g > 0) || !std::isfinite(g))
        return;
    // The outer objective aperture follows g-max, just inside it when small and limited to 2:
    // g-max 1.5 gives 1.485, while 4 gives 2.000. A value typed there earlier is replaced.
    E(this, "objectiveApertureOuter")->setText(Format("%.3f", g < 2 ? 0.99 * g : 2.0));
    if (!ThreeD())
        UpdateSliceCount();
}

void TSimulationParametersDialog::voltage_Edited(const QString& text)
{
    // Text that does not yet give a positive voltage must not clear the beam, aperture and optic
    // axis positions below.
    if (text.isEmpty() || !(LeadingNumber(text) > 0))
        return;
    if (!ThreeD())
        UpdateSliceCount();
    // The positions were set for the old wavelength.
    for (const char* name : {"laueCircleH", "laueCircleK", "laueCircleTilt", "laueCircleAngle", "apertureCenterH",
                             "apertureCenterK", "apertureCenterTilt", "apertureCenterAngle", "opticAxisH",
                             "opticAxisK", "opticAxisTilt", "opticAxisAngle"})
        E(this, name)->setText(QStringLiteral("0"));
}

// ---- series ends ----

namespace SimulationParametersFields {
// An increment the user typed as zero ("0", "0.0", "-0"), not merely one that begins
// with the digit 0 ("0.5" is a step).
bool IsZeroStep(const QString& text)
{
    bool ok = false;
    const double v = LeadingNumber(text, &ok);
    return ok && v == 0.0;
}
} // namespace SimulationParametersFields

void TSimulationParametersDialog::focusStart_Edited(const QString& text)
{
    // A step of zero means a series with a single member, so the end has to move along with the
    // start. With any other step the end is left alone.
    if (!text.isEmpty() && SimulationParametersFields::IsZeroStep(E(this, "focusIncrement")->text()))
        E(this, "focusEnd")->setText(text);
}

void TSimulationParametersDialog::focusIncrement_Edited(const QString& text)
{
    if (!text.isEmpty() && SimulationParametersFields::IsZeroStep(text))
        E(this, "focusEnd")->setText(E(this, "focusStart")->text());
}

void TSimulationParametersDialog::thicknessStart_Edited(const QString& text)
{
    if (!text.isEmpty() && SimulationParametersFields::IsZeroStep(E(this, "thicknessIncrement")->text()))
        E(this, "thicknessEnd")->setText(text);
}

void TSimulationParametersDialog::thicknessIncrement_Edited(const QString& text)
{
    if (text.isEmpty())
        return;
    const float start = float(Num(this, "thicknessStart"));
    if (SimulationParametersFields::IsZeroStep(text)) {
        E(this, "thicknessEnd")->setText(Format("%.2f", start));
        return;
    }
    bool ok = false;
    const double step = text.trimmed().toDouble(&ok);
    // A nonzero step proposes a series of two: start 50 and step 10 give an end of 60.00. Text
    // that is not wholly a number counts as step 0 here, so the end equals the start.
    E(this, "thicknessEnd")->setText(Format("%.2f", start + float(ok ? step : 0.0)));
}

// ---- zone ----

void TSimulationParametersDialog::FourToThreeFields()
{
    double three[3];
    ZoneFieldRules::FourToThree(Num(this, "zone4U"), Num(this, "zone4V"), Num(this, "zone4W"), three);
    // Adding 0.0 turns a negative zero into a plain one, which would otherwise be shown as -0. The
    // same addition is used wherever indices are written.
    E(this, "zone3U")->setText(Format("%.0f", three[0] + 0.0));
    E(this, "zone3V")->setText(Format("%.0f", three[1] + 0.0));
    E(this, "zone3W")->setText(Format("%.0f", three[2] + 0.0));
}

void TSimulationParametersDialog::ThreeToFourFields()
{
    double four[4];
    ZoneFieldRules::ThreeToFour(float(Num(this, "zone3U")), float(Num(this, "zone3V")), Num(this, "zone3W"), four);
    // ThreeToFour returns the redundant index T last, so the names must be in the order U, V, W, T
    // and not in the usual written order of the four indices.
    const char* names[4] = {"zone4U", "zone4V", "zone4W", "zone4T"};
    for (int i = 0; i < 4; ++i)
        E(this, names[i])->setText(WholeOrTwoDecimals(four[i] + 0.0));
}

// Runs after an index edit; row 0 stands for the four-index fields and row 1 for the three-index
// ones. The other row must already be up to date, because the repeat is read from the three-index
// fields and the bounded extent from the four-index ones.
void TSimulationParametersDialog::ZoneFollowUp(int row)
{
    const char* names[2][3] = {{"zone4U", "zone4V", "zone4W"}, {"zone3U", "zone3V", "zone3W"}};
    bool allZero = true;
    // The full number is tested too, so that an index such as 0.5, whose whole part is 0, counts
    // as nonzero.
    for (const char* name : names[row])
        allZero = allZero && LeadingInt(E(this, name)->text()) == 0 && Num(this, name) == 0;
    if (allZero)
        return;
    if (!ThreeD())
        UpdateSliceCount();
    double extent = 0;
    if (BoundedThicknessExtent(extent)) {
        E(this, "thicknessStart")->setText(Format("%.1f", extent));
        E(this, "thicknessEnd")->setText(Format("%.1f", extent));
    }
    UpdateRepeatDistance(false);
}

namespace SimulationParametersFields {
// On non-hexagonal axes both rows hold the same indices and the text is copied to the twin field.
// On hexagonal axes only T is refreshed here, and the caller converts the row afterwards with
// FourToThreeFields.
void ZoneFourEdited(TSimulationParametersDialog* d, QLineEdit* twin, bool hexagonal, bool updatesT,
                    const QString& text)
{
    if (hexagonal) {
        if (updatesT) {
            // The first three hexagonal indices sum to zero, so T is -(U + V): U 1 and V 1 give
            // -2. With U 1 and V -1 the negation gives -0, which the added 0.0 clears.
            const float u = float(Num(d, "zone4U")), v = float(Num(d, "zone4V"));
            E(d, "zone4T")->setText(WholeOrTwoDecimals(-(u + v) + 0.0));
        }
    } else {
        twin->setText(text);
    }
}
} // namespace SimulationParametersFields

void TSimulationParametersDialog::zoneU_Edited(const QString& text)
{
    if (text.isEmpty())
        return;
    SimulationParametersFields::ZoneFourEdited(this, E(this, "zone3U"), fHexagonal, true, text);
    if (fHexagonal)
        FourToThreeFields();
    ZoneFollowUp(0);
}

void TSimulationParametersDialog::zoneV_Edited(const QString& text)
{
    if (text.isEmpty())
        return;
    SimulationParametersFields::ZoneFourEdited(this, E(this, "zone3V"), fHexagonal, true, text);
    if (fHexagonal)
        FourToThreeFields();
    ZoneFollowUp(0);
}

void TSimulationParametersDialog::zoneW_Edited(const QString& text)
{
    if (text.isEmpty())
        return;
    // T depends on U and V alone, so an edited W leaves it as it is.
    SimulationParametersFields::ZoneFourEdited(this, E(this, "zone3W"), fHexagonal, false, text);
    if (fHexagonal)
        FourToThreeFields();
    ZoneFollowUp(0);
}

void TSimulationParametersDialog::zone3U_Edited(const QString& text)
{
    if (text.isEmpty())
        return;
    // The reverse of the four-index slots: on hexagonal axes any one edited index can change all
    // four, so the whole row is recomputed instead of copying one field.
    if (fHexagonal)
        ThreeToFourFields();
    else
        E(this, "zone4U")->setText(text);
    ZoneFollowUp(1);
}

void TSimulationParametersDialog::zone3V_Edited(const QString& text)
{
    if (text.isEmpty())
        return;
    if (fHexagonal)
        ThreeToFourFields();
    else
        E(this, "zone4V")->setText(text);
    ZoneFollowUp(1);
}

void TSimulationParametersDialog::zone3W_Edited(const QString& text)
{
    if (text.isEmpty())
        return;
    if (fHexagonal)
        ThreeToFourFields();
    else
        E(this, "zone4W")->setText(text);
    ZoneFollowUp(1);
}

void TSimulationParametersDialog::zoneAxisHKLClicked()
{
    // Acts only if this button is the selected one, so a call made while it is being switched off
    // changes nothing.
    if (!Find<QRadioButton>(this, "viewDirectionHKL")->isChecked())
        return;
    if (fHexagonal) {
        const float u = float(Num(this, "zone4U")), v = float(Num(this, "zone4V"));
        E(this, "zone4T")->setText(WholeOrTwoDecimals(-(u + v) + 0.0));
        // Plane indices convert by leaving out the redundant T, so (1 1 -2 0) becomes (1 1 0).
        // Directions need the real conversion in FourToThreeFields, which is why it is not used
        // here.
        double hkl[4] = {Num(this, "zone4U"), Num(this, "zone4V"), Num(this, "zone4W"), 0};
        ReduceIndices(hkl);
        E(this, "zone3U")->setText(Format("%.0f", hkl[0] + 0.0));
        E(this, "zone3V")->setText(Format("%.0f", hkl[1] + 0.0));
        E(this, "zone3W")->setText(Format("%.0f", hkl[2] + 0.0));
        // For a plane T is fixed by U and V, so it is shown but cannot be typed.
        E(this, "zone4T")->setEnabled(false);
    }
    UpdateRepeatDistance(true);
}

void TSimulationParametersDialog::zoneAxisUVWClicked()
{
    if (!Find<QRadioButton>(this, "viewDirectionUVW")->isChecked())
        return;
    if (fHexagonal) {
        ThreeToFourFields();
        E(this, "zone4T")->setEnabled(true);
    }
    // The repeat now is a length along the direction instead of a plane spacing, so the
    // thicknesses are snapped again to the new unit.
    UpdateRepeatDistance(true);
}

// ---- positions and tilts ----

void TSimulationParametersDialog::tiltH_Edited(const QString& t)
{
    // The text serves only as the test for emptiness. Both h and k are read from their fields,
    // which lets the slot for k forward here.
    if (!t.isEmpty())
        HKToTilt(E(this, "laueCircleH"), E(this, "laueCircleK"), E(this, "laueCircleTilt"), E(this, "laueCircleAngle"));
}
void TSimulationParametersDialog::tiltK_Edited(const QString& t) { tiltH_Edited(t); }
void TSimulationParametersDialog::tiltMagnitude_Edited(const QString& t)
{
    // The opposite direction of tiltH_Edited: tilt and azimuth are read together and h and k are
    // rewritten, so the angle slot can forward here too.
    if (!t.isEmpty())
        TiltToHK(E(this, "laueCircleTilt"), E(this, "laueCircleAngle"), E(this, "laueCircleH"), E(this, "laueCircleK"));
}
void TSimulationParametersDialog::tiltAngle_Edited(const QString& t) { tiltMagnitude_Edited(t); }

void TSimulationParametersDialog::apertureH_Edited(const QString& t)
{
    if (!t.isEmpty())
        HKToTilt(E(this, "apertureCenterH"), E(this, "apertureCenterK"), E(this, "apertureCenterTilt"),
                 E(this, "apertureCenterAngle"));
}
void TSimulationParametersDialog::apertureK_Edited(const QString& t) { apertureH_Edited(t); }
void TSimulationParametersDialog::apertureMagnitude_Edited(const QString& t)
{
    if (!t.isEmpty())
        TiltToHK(E(this, "apertureCenterTilt"), E(this, "apertureCenterAngle"), E(this, "apertureCenterH"),
                 E(this, "apertureCenterK"));
}
void TSimulationParametersDialog::apertureAngle_Edited(const QString& t) { apertureMagnitude_Edited(t); }

void TSimulationParametersDialog::opticAxisH_Edited(const QString& t)
{
    if (!t.isEmpty())
        HKToTilt(E(this, "opticAxisH"), E(this, "opticAxisK"), E(this, "opticAxisTilt"), E(this, "opticAxisAngle"));
}
void TSimulationParametersDialog::opticAxisK_Edited(const QString& t) { opticAxisH_Edited(t); }
void TSimulationParametersDialog::opticAxisMagnitude_Edited(const QString& t)
{
    if (!t.isEmpty())
        TiltToHK(E(this, "opticAxisTilt"), E(this, "opticAxisAngle"), E(this, "opticAxisH"), E(this, "opticAxisK"));
}
void TSimulationParametersDialog::opticAxisAngle_Edited(const QString& t) { opticAxisMagnitude_Edited(t); }

// ---- microscope chooser ----

void TSimulationParametersDialog::selectMicroscope(int index)
{
    // Until fReady is set, a change of the chooser must not overwrite the microscope fields.
    if (!fReady || !fMicroscope)
        return;
    float values[6];
    if (index == 0) {
        values[0] = fMicroscope->voltage;
        // Scales the microscope's value to the unit of the field: 1.2e7 is shown as 1.2, which is
        // Angstrom to millimetre. Divergence is likewise multiplied by 1000 below.
        values[1] = fMicroscope->cs3 * 1e-7f;
        values[2] = fMicroscope->cs5 * 1e-7f;
        values[3] = fMicroscope->focusSpread;
        values[4] = fMicroscope->divergence * 1000.0f;
        values[5] = fMicroscope->objectiveApertureOuter;
    } else {
        const QList<TMicroscopeListEntry> list = DefinedMicroscopes();
        // List entries begin at chooser index 2, so entry 0 of the list is index 2. Index 1
        // selects no microscope and leaves the fields alone.
        if (index < 2 || index - 2 >= list.size())
            return;
        const TMicroscopeListEntry& m = list[index - 2];
        // Entries of the list already use the units of the fields and are taken over without
        // scaling.
        values[0] = m.voltage;
        values[1] = m.cs;
        values[2] = m.cs5;
        values[3] = m.focusSpread;
        values[4] = m.divergence;
        values[5] = m.aperture;
    }
    // The order must match that of values in both branches above.
    const char* names[6] = {"voltage", "cs3", "cs5", "spreadOfFocus", "divergence", "objectiveApertureOuter"};
    for (int i = 0; i < 6; ++i)
        E(this, names[i])->setText(General(values[i]));
}

// ---- sub-editors (work on the dialog's copies) ----

void TSimulationParametersDialog::setSpacegroup(int index)
{
    // The dialog works on local copies, so a cancelled choice leaves the held group as it was.
    int n = fSpaceGroup;
    std::uint8_t setting = fRhombohedral ? 1 : 0;
    if (!RunSpaceGroupDialog(this, QCursor::pos(), n, setting, index)) {
        // The chooser may already show the entry that was picked, so the controls are set back to
        // the group still held.
        ApplySpaceGroupControls(fSpaceGroup, fRhombohedral);
        return;
    }
    const bool r = setting != 0;
    fSpaceGroup = n;
    fRhombohedral = r;
    fSpaceGroupChosen = true;
    // The lattice is taken from the fields, not from the crystal, so that lengths and angles typed
    // but not stored survive the change of group. Only locked values are rewritten below.
    TLatticeValues shown;
    shown.a = Num(this, "aAxis");
    shown.b = Num(this, "bAxis");
    shown.c = Num(this, "cAxis");
    shown.alpha = Num(this, "alpha");
    shown.beta = Num(this, "beta");
    shown.gamma = Num(this, "gamma");
    const TLatticeLocks locks = LatticeLocksFor(n, r);
    const TLatticeValues v = ApplyGroupToLattice(n, r, shown);
    if (locks.alpha)
        E(this, "alpha")->setText(QStringLiteral("90.00"));
    if (locks.beta)
        E(this, "beta")->setText(Format("%.2f", v.beta));
    if (locks.gamma)
        E(this, "gamma")->setText(Format("%.2f", v.gamma));
    // Four-index axes only for hexagonal and trigonal groups on hexagonal axes.
    fHexagonal = UsesHexagonalAxes(n, r);
    if (locks.b)
        E(this, "bAxis")->setText(Format("%.4f", v.b));
    if (locks.c)
        E(this, "cAxis")->setText(Format("%.4f", v.c));
    ApplySpaceGroupControls(n, r);
    // The counts the chosen group gives the basis; the crystal itself takes the group on OK.
    TCrystal trial(*fCrystal);
    // Setting the group on the copy yields its operator and atom counts while the document's
    // crystal keeps its old group.
    trial.SetSpaceGroup(short(n), setting);
    Find<QLabel>(this, "numSymmops")->setText(FormatInt(trial.operatorCount));
    Find<QLabel>(this, "numAtoms")->setText(FormatInt(trial.unitCellAtomCount));
    FillZoneFields();
    // Comes last because it reads the cell and zone fields rewritten above.
    UpdateRepeatDistance(false);
}

void TSimulationParametersDialog::setAbsorption(int index)
{
    EditAbsorptionChoice(fAbsorption, index, this);
    // If the choice ends with no absorption, whatever entry was picked, the chooser is put back to
    // its first entry to agree with the held parameters.
    if (fAbsorption.type == TAbsorptionParameters::kNone)
        Find<QComboBox>(this, "absorption")->setCurrentIndex(0);
}

void TSimulationParametersDialog::setPhasePlateState(int index)
{
    // The edited flag is set only when the choice was taken up, and never while fReady is still
    // false.
    if (fReady && ChoosePhasePlateState(fPhasePlate.get(), index))
        fPhasePlateEdited = true;
}

void TSimulationParametersDialog::editPhasePlateConfiguration()
{
    if (!fMicroscope || !EditPhasePlateCopy(*fMicroscope, fSpecimen, fPhasePlate, this))
        return;
    fPhasePlateEdited = true;
    ShowPhasePlate();
}

void TSimulationParametersDialog::setStoredAmplitudes()
{
    // The beams are edited for the zone now in the fields, which may differ from the one stored in
    // the document.
    const TVector zone{Num(this, "zone3U"), Num(this, "zone3V"), Num(this, "zone3W"), 0};
    if (!EditStoredBeams(fStoredBeams, zone, this))
        return;
    fStoredBeamsEdited = true;
    E(this, "storeAmplitudes")->setText(fStoredBeams.store ? QStringLiteral("Yes") : QStringLiteral("No"));
}

void TSimulationParametersDialog::displayBasis()
{
    if (!RunBasisAtomsDialog(fDoc, this, fDoc.baseName))
        return;
    // This edit has already reached the document's crystal, so the flag is set here and not in OK;
    // cancelling the parameters dialog does not take it back.
    fCrystalListsEdited = true;
    ShowCrystalCounts();
}

void TSimulationParametersDialog::displaySymmops()
{
    if (!RunSymmetryOperatorsDialog(fDoc, this, fDoc.baseName))
        return;
    fCrystalListsEdited = true;
    ShowCrystalCounts();
    // The edited list may have made the group 1: a group chosen here before would
    // otherwise replace the new operators on OK.
    fSpaceGroup = fCrystal->spaceGroup;
    // Group and setting are read back together from the crystal, since the controls below need a
    // matching pair.
    fRhombohedral = fCrystal->spaceGroupSetting != 0;
    fSpaceGroupChosen = false;
    ApplySpaceGroupControls(fSpaceGroup, fRhombohedral);
}

void TSimulationParametersDialog::displayAtoms() { ShowUnitCellAtoms(fDoc, this, fDoc.baseName); }
