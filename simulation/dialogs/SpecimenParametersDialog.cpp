/*
 * Edits the zone axis, tilt, thicknesses, sampling, absorption and stored beams of a document's
 * specimen in one modal form. The constructor builds the widgets, fills them from the document and
 * records the texts shown, so that typed fields can be told from untouched ones. While the user
 * types, slots recompute the dependent fields; the widgets hold that state and are found by object
 * name, while absorption and stored beams live in working copies. OK runs Commit, which validates
 * first, then stores the differences and lowers the calculation state to match the gravest of
 * them.
 */
#include "simulation/dialogs/SpecimenParametersDialog.h"

#include <cmath>
#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/CrystalIndices.h"
#include "core/Rounding.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/WidgetText.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "microscope/BeamTilt.h"
#include "microscope/TMicroscope.h"
#include "simulation/dialogs/AbsorptionDialog.h"
#include "simulation/dialogs/DialogFields.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/dialogs/ZoneFieldRules.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"

using namespace SimulationDialogFields;

namespace SpecimenParametersForm {

// Callers use the result directly, so the name has to be one that BuildForm gave to a line edit.
QLineEdit* SE(const QObject* d, const char* name) { return Find<QLineEdit>(d, name); }
double SNum(const QObject* d, const char* name) { return LeadingNumber(SE(d, name)->text()); }

// The object name is the key by which the rest of the dialog finds the field. The text is only a
// starting value that Fill replaces.
QLineEdit* Edit(QGridLayout* g, QWidget* p, const char* name, const char* text, int row, int column)
{
    auto* e = new QLineEdit(QLatin1String(text), p);
    e->setObjectName(QLatin1String(name));
    SetPointSize(e, 8);
    g->addWidget(e, row, column);
    return e;
}

// A zero step, not any text beginning with "0": a step of 0.5 would wipe the typed end.
bool IsZeroStep(const QString& text)
{
    // The flag keeps text without a number from counting as a zero step; "0.00" does count.
    bool ok = false;
    const double v = LeadingNumber(text, &ok);
    return ok && v == 0.0;
}

} // namespace SpecimenParametersForm

using SpecimenParametersForm::SE;
using SpecimenParametersForm::SNum;

TEditSpecimenDialog::TEditSpecimenDialog(TSimulationDocument& doc, QWidget* parent) : QDialog(parent), fDoc(doc)
{
    // Borrowed from the document, which has to outlive the dialog. Some may be null: Fill then
    // leaves the form unconnected and Commit refuses.
    fCrystal = doc.Crystal();
    fSpecimen = doc.Specimen();
    fMicroscope = doc.Microscope();
    fSimulation = doc.Simulation();
    BuildForm();
    Fill();
    // Has to follow Fill, so that the recorded texts are those made from the document. Commit
    // takes the stored value, not the rounded text, for a field that still counts as unedited.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        SetShown(e, e->text());
}

// Creates widgets, starting texts and object names; apart from the button box nothing is connected
// here, since Fill connects the fields once they hold real values. The object names are looked up
// as strings throughout the dialog, so a name changed here must change at each lookup too.
void TEditSpecimenDialog::BuildForm()
{
    using namespace SpecimenParametersForm;
    setObjectName(QStringLiteral("TEditSpecimenDialog"));
    setWindowTitle(QStringLiteral("Specimen Parameters"));
    resize(782, 446);
    auto* outer = new QVBoxLayout(this);
    auto* frame = new QGroupBox(QStringLiteral("Specimen Parameters"), this);
    frame->setObjectName(QStringLiteral("groupBox_2"));
    auto* fv = new QGridLayout(frame);

    auto* orientation = new QGroupBox(QStringLiteral("Specimen Orientation"), frame);
    orientation->setObjectName(QStringLiteral("groupBox"));
    auto* og = new QGridLayout(orientation);
    GridLabel(og, orientation, QStringLiteral("Zone-axis [uvw(t)]"), 0, 0);
    Edit(og, orientation, "zone4U", "0", 0, 1);
    Edit(og, orientation, "zone4V", "0", 0, 2);
    Edit(og, orientation, "zone4W", "1", 0, 3);
    Edit(og, orientation, "zone4T", "0", 0, 4);
    GridLabel(og, orientation, QStringLiteral("3-Index"), 1, 0);
    Edit(og, orientation, "zone3U", "0", 1, 1);
    Edit(og, orientation, "zone3V", "0", 1, 2);
    Edit(og, orientation, "zone3W", "1", 1, 3);
    auto* uvw = new QRadioButton(QStringLiteral("uvw (Crystal Direction)"), orientation);
    uvw->setObjectName(QStringLiteral("viewDirectionUVW"));
    // Both radio buttons have the same parent, so Qt keeps them exclusive and a test of either one
    // gives the choice.
    uvw->setChecked(true);
    og->addWidget(uvw, 2, 0, 1, 2);
    auto* hkl = new QRadioButton(QStringLiteral("hkl (Plane Normal)"), orientation);
    hkl->setObjectName(QStringLiteral("viewDirectionHKL"));
    og->addWidget(hkl, 2, 2, 1, 2);
    fv->addWidget(orientation, 0, 0);

    auto* tilt = new QGroupBox(QStringLiteral("Specimen Tilt with respect to the Zone Axis"), frame);
    tilt->setObjectName(QStringLiteral("groupBox_4"));
    auto* tg = new QGridLayout(tilt);
    GridLabel(tg, tilt, QStringLiteral("Cent. of Laue Circle              "), 0, 0);
    GridLabel(tg, tilt, QStringLiteral("h"), 0, 1);
    Edit(tg, tilt, "laueCircleH", "1", 0, 2);
    GridLabel(tg, tilt, QStringLiteral("k"), 0, 3);
    Edit(tg, tilt, "laueCircleK", "1", 0, 4);
    GridLabel(tg, tilt, QStringLiteral("Eq. Tilt [mrad] & angle \u00b0             "), 1, 0, 2);
    Edit(tg, tilt, "laueCircleTilt", "1", 1, 2);
    GridLabel(tg, tilt, QString(), 1, 3, 1, "label_28");
    Edit(tg, tilt, "laueCircleAngle", "1", 1, 4);
    fv->addWidget(tilt, 0, 1);

    auto* lattice = new QGroupBox(QStringLiteral("Specimen Lattice Parameters"), frame);
    lattice->setObjectName(QStringLiteral("groupBox_5"));
    auto* lg = new QGridLayout(lattice);
    const char* names[6] = {"aAxis", "bAxis", "cAxis", "alpha", "beta", "gamma"};
    const char* labels[6] = {"A-Axis [\u00c5]", "B-Axis [\u00c5]", "C-Axis [\u00c5]", "Alpha [Deg.]", "Beta [Deg.]",
                             "Gamma [Deg.]"};
    // Two rows of three label and value pairs: i = 4 (beta) lands in row 1, with its label in
    // column 2 and its value in column 3. The value labels carry the names under which Fill finds
    // them.
    for (int i = 0; i < 6; ++i) {
        GridLabel(lg, lattice, QString::fromUtf8(labels[i]), i / 3, 2 * (i % 3));
        GridLabel(lg, lattice, QLatin1String(i < 3 ? "4.000" : "90.00"), i / 3, 2 * (i % 3) + 1, 1, names[i]);
    }
    fv->addWidget(lattice, 1, 0);

    auto* thickness = new QGroupBox(QStringLiteral("Specimen Thickness / Sampling"), frame);
    thickness->setObjectName(QStringLiteral("groupBox_6"));
    auto* kg = new QGridLayout(thickness);
    GridLabel(kg, thickness, QStringLiteral("Thickness (beg,inc,end)"), 0, 0);
    Edit(kg, thickness, "thicknessStart", "1", 0, 1);
    Edit(kg, thickness, "thicknessIncrement", "1", 0, 2);
    Edit(kg, thickness, "thicknessEnd", "1", 0, 3);
    GridLabel(kg, thickness, QStringLiteral("Calculation Dimensions   Width:  "), 1, 0);
    GridLabel(kg, thickness, QStringLiteral("128"), 1, 1, 1, "width");
    GridLabel(kg, thickness, QStringLiteral("Height:"), 1, 2);
    GridLabel(kg, thickness, QStringLiteral("128"), 1, 3, 1, "height");
    GridLabel(kg, thickness, QStringLiteral("Max. Reciprocal distance Gmax [\u00c5-1  ]"), 2, 0, 2);
    Edit(kg, thickness, "gMax", "1", 2, 2);
    auto* complete = new QCheckBox(QStringLiteral("Enforce Complete Unit Cell when sub-dividing"), thickness);
    complete->setObjectName(QStringLiteral("completeCell"));
    kg->addWidget(complete, 3, 0, 1, 4);
    GridLabel(kg, thickness, QStringLiteral("Repeat distance in the beam direction [\u00c5]:"), 4, 0, 2);
    GridLabel(kg, thickness, QStringLiteral("3.645"), 4, 2, 1, "repeatDistance");
    GridLabel(kg, thickness, QStringLiteral("Num. slices per cell"), 5, 0);
    Edit(kg, thickness, "numSlices", "1", 5, 1);
    auto* subDivide = new QCheckBox(QStringLiteral("sub-divide"), thickness);
    subDivide->setObjectName(QStringLiteral("subDivide"));
    kg->addWidget(subDivide, 5, 2);
    // The thicknesses the fields snap to, as they are typed.
    GridLabel(kg, thickness, QString(), 6, 0, 4, "outputThicknesses");
    fv->addWidget(thickness, 1, 1);

    auto* absorptionBox = new QGroupBox(QStringLiteral("Absorption Settings"), frame);
    absorptionBox->setObjectName(QStringLiteral("groupBox_7"));
    auto* ag = new QGridLayout(absorptionBox);
    GridLabel(ag, absorptionBox, QStringLiteral("Type of Absorption"), 0, 0);
    auto* absorption = new QComboBox(absorptionBox);
    absorption->setObjectName(QStringLiteral("absorption"));
    // None has to stay the first item: setAbsorption goes back to index 0 when no absorption is in
    // force.
    absorption->addItems({QStringLiteral("None"), QStringLiteral("Absorption...")});
    ag->addWidget(absorption, 0, 1);
    fv->addWidget(absorptionBox, 2, 0);

    auto* plots = new QGroupBox(QStringLiteral("Pendell\u00f6sung Plots"), frame);
    plots->setObjectName(QStringLiteral("groupBox_3"));
    auto* pg = new QGridLayout(plots);
    GridLabel(pg, plots, QStringLiteral("Store Ampl./Phases"), 0, 0);
    auto* store = Edit(pg, plots, "storeAmplitudes", "No", 0, 1);
    // Shows the outcome of the stored-beams editor; the button beside it is the way to change it.
    store->setReadOnly(true);
    auto* edit = new QPushButton(QStringLiteral("Set/Edit..."), plots);
    edit->setObjectName(QStringLiteral("editStoredAmplitudes"));
    // Push buttons in a QDialog are auto-default, so without this the Return key in a field could
    // open the beam editor instead of pressing OK.
    edit->setAutoDefault(false);
    pg->addWidget(edit, 0, 2);
    fv->addWidget(plots, 2, 1);
    outer->addWidget(frame);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    // Goes to this class's accept, which closes the form only if Commit succeeds; Cancel goes
    // straight to QDialog.
    connect(box, &QDialogButtonBox::accepted, this, &TEditSpecimenDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(box);
}

void TEditSpecimenDialog::Fill()
{
    // Without these objects the form keeps its starting texts and no field slot gets connected,
    // which is why the slots can use the pointers without testing them.
    if (!fCrystal || !fSpecimen || !fMicroscope)
        return;
    TSpecimen& s = *fSpecimen;
    // Centres stored under another cell or wavelength would reach the simulation
    // with a stale tilt.
    RederiveCentreTilts(*fMicroscope, ZoneFieldRules::CellOf(s));
    // Decides which zone fields lead: a hexagonal cell converts between the four-index and
    // three-index rows, while other cells type into the upper row and mirror it below.
    fHexagonal = fCrystal->hexagonalAxes;
    fAbsorption = s.absorption;
    // Like the absorption above, a working copy that the sub-dialog edits; the specimen receives
    // it in Commit, so Cancel simply drops it.
    fStoredBeams = StoredBeamsOf(s);
    auto label = [this](const char* name, const QString& text) { Find<QLabel>(this, name)->setText(text); };
    label("aAxis", Format("%.2f", s.a));
    label("bAxis", Format("%.2f", s.b));
    label("cAxis", Format("%.2f", s.c));
    // Radians to degrees: asin(1) is half of pi, so a stored 2.0944 shows as 120.00.
    label("alpha", Format("%.2f", s.alpha * 90.0 / std::asin(1.0)));
    label("beta", Format("%.2f", s.beta * 90.0 / std::asin(1.0)));
    label("gamma", Format("%.2f", s.gamma * 90.0 / std::asin(1.0)));
    SE(this, "gMax")->setText(Format("%.2f", s.gMax));
    SE(this, "numSlices")->setText(FormatInt(s.slicesPerCell));

    Find<QRadioButton>(this, s.zoneIsHKL ? "viewDirectionHKL" : "viewDirectionUVW")->setChecked(true);

    // A copy is reduced for display; the specimen's own axis stays as it is.
    double three[4] = {s.zoneAxis.x, s.zoneAxis.y, s.zoneAxis.z, 0};
    ReduceIndices(three);
    const char* z4[4] = {"zone4U", "zone4V", "zone4W", "zone4T"};
    const char* z3[3] = {"zone3U", "zone3V", "zone3W"};
    if (fHexagonal) {
        // When the first three stored four-index values are all zero there is no such axis to
        // show, so one is derived from the three-index axis.
        double four[4] = {s.hexZoneAxis[0], s.hexZoneAxis[1], s.hexZoneAxis[2], s.hexZoneAxis[3]};
        if (four[0] == 0 && four[1] == 0 && four[2] == 0)
            ZoneFieldRules::ThreeToFour(three[0], three[1], three[2], four);
        else
            ReduceIndices(four);
        // Adding 0.0 turns a negative zero into plain zero, which would otherwise print as "-0".
        // The same term serves this purpose wherever indices are written to the fields.
        for (int i = 0; i < 4; ++i)
            SE(this, z4[i])->setText(WholeOrTwoDecimals(four[i] + 0.0));
        for (int i = 0; i < 3; ++i)
            SE(this, z3[i])->setText(Format("%.0f", three[i] + 0.0));
    } else {
        // The lower row copies the text of the upper one and is disabled, so the two cannot drift
        // apart.
        for (int i = 0; i < 3; ++i) {
            SE(this, z4[i])->setText(WholeOrTwoDecimals(three[i] + 0.0));
            SE(this, z3[i])->setText(SE(this, z4[i])->text());
            SE(this, z3[i])->setEnabled(false);
        }
        SE(this, "zone4T")->setText(QStringLiteral("0"));
        SE(this, "zone4T")->setEnabled(false);
    }

    // A bounded specimen gets its thickness from its extent along the beam, see ZoneTail, so these
    // fields are closed to typing.
    for (const char* name : {"thicknessStart", "thicknessIncrement", "thicknessEnd"})
        SE(this, name)->setEnabled(!s.bounded);
    SE(this, "thicknessStart")->setText(Format("%.2f", s.thicknessStart));
    SE(this, "thicknessIncrement")->setText(Format("%.2f", s.thicknessIncrement));
    SE(this, "thicknessEnd")->setText(Format("%.2f", s.thicknessEnd));
    // Reads the zone, the radio buttons, G-max and the thicknesses, so it has to follow them.
    // Passing false keeps the stored thicknesses from being snapped merely because the dialog was
    // opened.
    UpdateRepeatDistance(false);
    SE(this, "storeAmplitudes")->setText(fStoredBeams.store ? QStringLiteral("Yes") : QStringLiteral("No"));
    SE(this, "laueCircleH")->setText(Format("%.2f", float(s.laueCircleH)));
    SE(this, "laueCircleK")->setText(Format("%.2f", float(s.laueCircleK)));
    // Called directly, since setText does not emit textEdited. It fills the equivalent tilt and
    // angle from the centre just shown.
    tiltH_Edited(SE(this, "laueCircleH")->text());
    // A bounded specimen of one slice gets the count its extent asks for.
    if (s.bounded && !ThreeD() && s.c > 5.0 && s.slicesPerCell == 1)
        SuggestSliceCount();
    // The sub-division states come after the suggestion: without sub-division the
    // complete cell stays disabled whatever count was suggested.
    auto* subDivide = Find<QCheckBox>(this, "subDivide");
    auto* complete = Find<QCheckBox>(this, "completeCell");
    subDivide->setChecked(s.subSlicing == 1);
    subDivide->setEnabled(!ThreeD());
    // The two members start equal but answer different questions in Commit: the opening value
    // tells whether the thicknesses need checking again, the other whether the cell must be cut
    // again.
    fCompleteCellState = fOpeningCompleteCell = s.subSlicing != 0 || ThreeD();
    complete->setChecked(fCompleteCellState);
    complete->setEnabled(s.subSlicing != 0);
    // Replaces the state set above now that the slice count is final: sub-division needs at least
    // two slices, and a 3D calculation leaves no choice.
    subDivide->setEnabled(LeadingInt(SE(this, "numSlices")->text()) > 1 && !ThreeD());

    using D = TEditSpecimenDialog;
    // textEdited fires for typing only, not for setText. This lets a slot write into other fields
    // without setting off their slots, so the paired zone and tilt fields do not chase each other.
    auto text = [this](const char* name, void (D::*slot)(const QString&)) {
        connect(SE(this, name), &QLineEdit::textEdited, this, slot);
    };
    connect(Find<QRadioButton>(this, "viewDirectionUVW"), &QRadioButton::clicked, this, &D::zoneAxisUVWClicked);
    connect(Find<QRadioButton>(this, "viewDirectionHKL"), &QRadioButton::clicked, this, &D::zoneAxisHKLClicked);
    connect(subDivide, &QCheckBox::clicked, this, &D::setSubDivide);
    // activated fires even when the current item is picked again, so the absorption settings can
    // be reopened, and it stays silent on setCurrentIndex.
    connect(Find<QComboBox>(this, "absorption"), &QComboBox::activated, this, &D::setAbsorption);
    connect(Find<QPushButton>(this, "editStoredAmplitudes"), &QPushButton::clicked, this, &D::setStoredAmplitudes);
    text("zone4U", &D::zoneU_Edited);
    text("zone4V", &D::zoneV_Edited);
    text("zone4W", &D::zoneW_Edited);
    text("zone3U", &D::zone3U_Edited);
    text("zone3V", &D::zone3V_Edited);
    text("zone3W", &D::zone3W_Edited);
    text("laueCircleH", &D::tiltH_Edited);
    text("laueCircleK", &D::tiltK_Edited);
    text("laueCircleTilt", &D::tiltMagnitude_Edited);
    text("laueCircleAngle", &D::tiltAngle_Edited);
    text("thicknessStart", &D::thicknessStart_Edited);
    text("thicknessIncrement", &D::thicknessIncrement_Edited);
    text("gMax", &D::gmax_Edited);
    text("numSlices", &D::slices_Edited);
    // textChanged, unlike textEdited, also follows values written by the code, so a snapped
    // thickness or a suggested slice count refreshes the list. The slot writes to a label only and
    // cannot trigger itself.
    for (const char* name : {"thicknessStart", "thicknessIncrement", "thicknessEnd", "numSlices"})
        connect(SE(this, name), &QLineEdit::textChanged, this, &D::UpdateOutputThicknesses);
    connect(Find<QCheckBox>(this, "completeCell"), &QCheckBox::toggled, this, &D::UpdateOutputThicknesses);
    UpdateCalculationSize();
    UpdateOutputThicknesses();
}

void TEditSpecimenDialog::UpdateOutputThicknesses()
{
    using namespace SpecimenParametersForm;
    // Rounded to single precision, just as SnapThicknesses and Commit do, so that the preview
    // works from the same distance as they do.
    const double D = double(float(RepeatDistance(false)));
    // A field that is empty or zero while being retyped counts as one slice.
    const int slices = std::max(1, LeadingInt(SE(this, "numSlices")->text()));
    QString text;
    if (D > 0 && std::isfinite(D))
        text = ZoneFieldRules::OutputThicknessesText(D, slices, Find<QCheckBox>(this, "completeCell")->isChecked(),
                                                     SNum(this, "thicknessStart"), SNum(this, "thicknessIncrement"),
                                                     SNum(this, "thicknessEnd"));
    // Without a usable repeat distance the text is empty, which clears an outdated list.
    Find<QLabel>(this, "outputThicknesses")->setText(text);
}

// ---- derived fields ----

double TEditSpecimenDialog::RepeatDistance(bool directionAlways) const
{
    // Reads the three-index row for hexagonal cells as well, so that row must be brought up to
    // date before this is called. A result of 0 means that there is no distance, and callers test
    // for it.
    const double U = SNum(this, "zone3U"), V = SNum(this, "zone3V"), W = SNum(this, "zone3W");
    if ((U == 0 && V == 0 && W == 0) || !fCrystal)
        return 0.0;
    // directionAlways gives the length along [uvw] even while the plane normal is selected;
    // SuggestSliceCount needs it that way.
    const bool direction = directionAlways || Find<QRadioButton>(this, "viewDirectionUVW")->isChecked();
    // A bounded specimen viewed along a direction repeats over its own extent, the third value
    // returned, and not over a lattice vector.
    if (direction && fSpecimen->bounded) {
        double e[3];
        return ZoneFieldRules::BoundingExtents(*fSpecimen, TVector{U, V, W, 0}, true, e) ? e[2] : 0.0;
    }
    const TCellGeometry cell = ZoneFieldRules::CellOf(*fCrystal);
    // The two readings of the same indices differ: in a cubic cell of 4 Å the vector [110] is 5.66
    // Å long, while the (110) planes lie 2.83 Å apart. Hence a switch of the radio buttons has to
    // refresh the thicknesses.
    return direction ? ZoneFieldRules::DirectionLength(cell, U, V, W) : ZoneFieldRules::PlaneSpacing(cell, U, V, W);
}

void TEditSpecimenDialog::UpdateRepeatDistance(bool snap)
{
    const double d = RepeatDistance(false);
    // An unusable distance leaves the last label and thicknesses standing; the size and the
    // thickness list below are refreshed in either case.
    if (d > 0 && std::isfinite(d)) {
        Find<QLabel>(this, "repeatDistance")->setText(Format("%.2f", float(d)));
        if (snap)
            SnapThicknesses();
    }
    UpdateCalculationSize();
    UpdateOutputThicknesses();
}

void TEditSpecimenDialog::SnapThicknesses()
{
    // The repeat distance itself, not the label's two decimals: OK snaps to the same.
    const double c = double(float(RepeatDistance(false)));
    const int slices = std::max<int>(1, fSpecimen->slicesPerCell);
    // The smallest thickness step allowed. With a repeat of 6 Å and a stored count of 3 slices it
    // is 6 Å for complete cells and 2 Å otherwise.
    const double unit = Find<QCheckBox>(this, "completeCell")->isChecked() ? c : c / slices;
    double start = SNum(this, "thicknessStart"), step = SNum(this, "thicknessIncrement"), end = SNum(this, "thicknessEnd");
    // Written as a negation so that a NaN is turned away along with zero.
    if (!(unit > 0))
        return;
    // The three values are adjusted in place and then shown with two decimals.
    ZoneFieldRules::SnapThicknesses(unit, start, step, end);
    SE(this, "thicknessStart")->setText(Format("%.2f", start));
    SE(this, "thicknessIncrement")->setText(Format("%.2f", step));
    SE(this, "thicknessEnd")->setText(Format("%.2f", end));
}

void TEditSpecimenDialog::SuggestSliceCount()
{
    // Replaces whatever count the field holds. Callers test ThreeD first, so this is not reached
    // for a 3D calculation.
    const double L = RepeatDistance(true);
    const int n = ZoneFieldRules::SuggestedSliceCount(L, fMicroscope->wavelength, SNum(this, "gMax"));
    SE(this, "numSlices")->setText(FormatInt(n));
    // setText does not run slices_Edited, so the boxes that depend on the count are updated here:
    // a suggestion of 1 disables both, 2 or more enables them.
    Find<QCheckBox>(this, "subDivide")->setEnabled(n > 1);
    Find<QCheckBox>(this, "completeCell")->setEnabled(n > 1);
}

void TEditSpecimenDialog::UpdateCalculationSize()
{
    bool ok = false;
    // The whole text has to be a number here, unlike in the fields read by LeadingNumber;
    // half-typed text counts as 0.
    float g = SE(this, "gMax")->text().trimmed().toFloat(&ok);
    if (!ok)
        g = 0;
    // The sampling of the cell the zone fields ask for; worked out on the specimen and
    // put back, so the specimen keeps its values until OK.
    TSpecimen& s = *fSpecimen;
    // Every value saved here is put back right after ComputeSampling, whether it succeeds or not.
    // Keep the stretch in between free of early returns, or a trial value would stay in the
    // specimen.
    const float gKeep = s.gMax;
    const int wKeep = s.sampleWidth, hKeep = s.sampleHeight, dKeep = s.sampleDepth;
    const double cKeep = s.c;
    const double repeat = double(float(RepeatDistance(false)));
    // The trial cell is as deep as the repeat distance of the zone in the fields; without a usable
    // distance the specimen's own c is used.
    if (repeat > 0 && std::isfinite(repeat))
        s.c = repeat;
    int w = 0, h = 0, d = 0;
    QString error;
    const bool sampled = ComputeSampling(s, g, w, h, d, error);
    s.gMax = gKeep;
    s.sampleWidth = wKeep;
    s.sampleHeight = hKeep;
    s.sampleDepth = dKeep;
    s.c = cKeep;
    // A dash stands for a size that cannot be worked out. The error text is dropped, because
    // fields are often incomplete while someone is typing.
    Find<QLabel>(this, "width")->setText(sampled ? QString::number(w) : QStringLiteral("-"));
    Find<QLabel>(this, "height")->setText(sampled ? QString::number(h) : QStringLiteral("-"));
}

// ---- zone ----

void TEditSpecimenDialog::FourToThree()
{
    double three[3];
    // The fourth index is not needed: it is fixed by the first two, as SetFourthIndex shows.
    ZoneFieldRules::FourToThree(float(SNum(this, "zone4U")), float(SNum(this, "zone4V")), float(SNum(this, "zone4W")),
                                three);
    SE(this, "zone3U")->setText(Format("%0.f", three[0] + 0.0));
    SE(this, "zone3V")->setText(Format("%0.f", three[1] + 0.0));
    SE(this, "zone3W")->setText(Format("%0.f", three[2] + 0.0));
}

void TEditSpecimenDialog::ThreeToFour(double U)
{
    double four[4];
    // U comes as an argument because zone3U_Edited may pass something other than the field's text;
    // V and W are read from their fields.
    ZoneFieldRules::ThreeToFour(float(U), float(SNum(this, "zone3V")), float(SNum(this, "zone3W")), four);
    const char* names[4] = {"zone4U", "zone4V", "zone4W", "zone4T"};
    for (int i = 0; i < 4; ++i)
        SE(this, names[i])->setText(WholeOrTwoDecimals(four[i] + 0.0));
}

void TEditSpecimenDialog::ZoneTail()
{
    // Indices of zero pass by while a zone is being typed. No distance belongs to them, so the
    // dependent fields wait for the next edit.
    const double U = SNum(this, "zone3U"), V = SNum(this, "zone3V"), W = SNum(this, "zone3W");
    if (U == 0 && V == 0 && W == 0)
        return;
    // Common end of the zone edits. The slice count comes first, because the thickness list
    // refreshed at the end reads it.
    if (!ThreeD())
        SuggestSliceCount();
    if (fSpecimen->bounded) {
        double e[3];
        // Start and end receive the same extent, which leaves one output thickness, at the exit
        // face: an extent of 83.26 puts 83.3 in both fields.
        if (ZoneFieldRules::BoundingExtents(*fSpecimen, TVector{U, V, W, 0}, false, e)) {
            SE(this, "thicknessStart")->setText(Format("%.1f", e[2]));
            SE(this, "thicknessEnd")->setText(Format("%.1f", e[2]));
        }
    }
    // The new zone has a new repeat distance, so the thicknesses are snapped to it.
    UpdateRepeatDistance(true);
}

namespace SpecimenParametersForm {
// Keeps the sum of the first three-fold indices zero: u = 1 and v = 1 give -2. For u = 1 and v =
// -1 the negated sum is a negative zero, which the added 0.0 turns into 0.
void SetFourthIndex(QObject* d)
{
    const float u = float(SNum(d, "zone4U")), v = float(SNum(d, "zone4V"));
    SE(d, "zone4T")->setText(WholeOrTwoDecimals(-(u + v) + 0.0));
}
} // namespace SpecimenParametersForm

void TEditSpecimenDialog::zoneU_Edited(const QString& t)
{
    // Clearing a field in order to retype it must not wipe the values derived from it; the other
    // edit slots ignore empty text for the same reason.
    if (t.isEmpty())
        return;
    if (fHexagonal) {
        SpecimenParametersForm::SetFourthIndex(this);
        FourToThree();
    } else {
        SE(this, "zone3U")->setText(t);
    }
    ZoneTail();
}
void TEditSpecimenDialog::zoneV_Edited(const QString& t)
{
    if (t.isEmpty())
        return;
    if (fHexagonal) {
        SpecimenParametersForm::SetFourthIndex(this);
        FourToThree();
    } else {
        SE(this, "zone3V")->setText(t);
    }
    ZoneTail();
}
void TEditSpecimenDialog::zoneW_Edited(const QString& t)
{
    if (t.isEmpty())
        return;
    // The third index does not enter the fourth, so unlike U and V there is nothing to refresh
    // before converting.
    if (fHexagonal)
        FourToThree();
    else
        SE(this, "zone3W")->setText(t);
    ZoneTail();
}
void TEditSpecimenDialog::zone3U_Edited(const QString& t)
{
    if (t.isEmpty())
        return;
    // The typed U counts only as a whole number: "1.5" converts with U = 0.
    bool whole = false;
    const int U = t.trimmed().toInt(&whole);
    if (fHexagonal)
        ThreeToFour(whole ? U : 0);
    ZoneTail();
}
void TEditSpecimenDialog::zone3V_Edited(const QString& t)
{
    if (t.isEmpty())
        return;
    // The text passed in serves only for the empty test; the indices are read from the fields.
    // That is what lets zone3W_Edited forward to this slot.
    if (fHexagonal)
        ThreeToFour(SNum(this, "zone3U"));
    ZoneTail();
}
void TEditSpecimenDialog::zone3W_Edited(const QString& t) { zone3V_Edited(t); }

void TEditSpecimenDialog::zoneAxisHKLClicked()
{
    if (!Find<QRadioButton>(this, "viewDirectionHKL")->isChecked())
        return;
    // For a plane the three-index form is the four-index one with its third number left out, so (1
    // 0 -1 0) becomes (1 0 0). The conversion used for directions does not apply.
    if (fHexagonal) {
        SpecimenParametersForm::SetFourthIndex(this);
        double hkl[4] = {SNum(this, "zone4U"), SNum(this, "zone4V"), SNum(this, "zone4W"), 0};
        ReduceIndices(hkl);
        SE(this, "zone3U")->setText(Format("%0.f", hkl[0] + 0.0));
        SE(this, "zone3V")->setText(Format("%0.f", hkl[1] + 0.0));
        SE(this, "zone3W")->setText(Format("%0.f", hkl[2] + 0.0));
    }
    UpdateRepeatDistance(true);
}

void TEditSpecimenDialog::zoneAxisUVWClicked()
{
    if (!Find<QRadioButton>(this, "viewDirectionUVW")->isChecked())
        return;
    // Back to a direction: the three-index row leads and the four-index row is rebuilt from it.
    if (fHexagonal)
        ThreeToFour(SNum(this, "zone3U"));
    UpdateRepeatDistance(true);
}

// ---- tilt ----

void TEditSpecimenDialog::tiltH_Edited(const QString& t)
{
    if (t.isEmpty())
        return;
    const TCellGeometry cell = ZoneFieldRules::CellOf(*fSpecimen);
    const float H = float(SNum(this, "laueCircleH")), K = float(SNum(this, "laueCircleK"));
    // The tilt is computed in radians and shown in milliradians, so 0.005 appears as 5.00.
    // tiltMagnitude_Edited applies the inverse factor.
    SE(this, "laueCircleTilt")
        ->setText(Format("%.2f", double(ComputeTiltAngleFromHK(H, K, fMicroscope->wavelength, cell)) * 1000.0));
    SE(this, "laueCircleAngle")->setText(Format("%.1f", double(ComputeAzimuthFromHK(H, K, cell))));
}
// Both components are read from their fields and the text is only tested for being empty, so one
// slot can serve H and K.
void TEditSpecimenDialog::tiltK_Edited(const QString& t) { tiltH_Edited(t); }

void TEditSpecimenDialog::tiltMagnitude_Edited(const QString& t)
{
    // A tilt cannot be turned into a centre without a positive wavelength, so the centre then
    // stays as shown.
    if (t.isEmpty() || !(fMicroscope->wavelength > 0))
        return;
    const TCellGeometry cell = ZoneFieldRules::CellOf(*fSpecimen);
    double H = 0, K = 0;
    ComputeHKFromTiltAndAzimuth(SNum(this, "laueCircleTilt") * 0.001, SNum(this, "laueCircleAngle"),
                                fMicroscope->wavelength, cell, &H, &K);
    // Keeps the last usable centre if the conversion has no finite result.
    if (!std::isfinite(H) || !std::isfinite(K))
        return;
    SE(this, "laueCircleH")->setText(Format("%.2f", float(H)));
    SE(this, "laueCircleK")->setText(Format("%.2f", float(K)));
}
void TEditSpecimenDialog::tiltAngle_Edited(const QString& t) { tiltMagnitude_Edited(t); }

// ---- other fields ----

void TEditSpecimenDialog::gmax_Edited(const QString& t)
{
    if (t.isEmpty())
        return;
    // The suggested slice count depends on G-max as well as on the repeat distance, so it is
    // renewed here, replacing a typed count.
    if (!ThreeD())
        SuggestSliceCount();
    UpdateCalculationSize();
}

void TEditSpecimenDialog::slices_Edited(const QString& t)
{
    // Only ever opens the box. A count of 1 leaves it as it was, and Commit changes the
    // sub-division setting only for more than one slice.
    if (!t.isEmpty() && LeadingInt(t) > 1)
        Find<QCheckBox>(this, "subDivide")->setEnabled(!ThreeD());
}

void TEditSpecimenDialog::thicknessStart_Edited(const QString& t)
{
    // A zero step means a single thickness, so the end follows the start: typing 50 with a step of
    // 0.00 puts 50 into the end field.
    if (!t.isEmpty() && SpecimenParametersForm::IsZeroStep(SE(this, "thicknessIncrement")->text()))
        SE(this, "thicknessEnd")->setText(t);
}

void TEditSpecimenDialog::thicknessIncrement_Edited(const QString& t)
{
    if (!t.isEmpty() && SpecimenParametersForm::IsZeroStep(t))
        SE(this, "thicknessEnd")->setText(SE(this, "thicknessStart")->text());
}

void TEditSpecimenDialog::setSubDivide()
{
    // Changes only whether the box can be used; its check mark stays and still counts in the
    // thickness calculations.
    Find<QCheckBox>(this, "completeCell")->setEnabled(Find<QCheckBox>(this, "subDivide")->isChecked());
}

void TEditSpecimenDialog::setAbsorption(int index)
{
    EditAbsorptionChoice(fAbsorption, index, this);
    // If no absorption results from the choice, the list returns to None. setCurrentIndex does not
    // emit activated, so this slot is not entered again.
    if (fAbsorption.type == TAbsorptionParameters::kNone)
        Find<QComboBox>(this, "absorption")->setCurrentIndex(0);
}

void TEditSpecimenDialog::setStoredAmplitudes()
{
    // Taken from the fields, because a newly typed zone reaches the specimen only on OK.
    const TVector zone{SNum(this, "zone3U"), SNum(this, "zone3V"), SNum(this, "zone3W"), 0};
    if (!EditStoredBeams(fStoredBeams, zone, this))
        return;
    // Tells Commit that these beams were chosen in this dialog: they are then stored, and a zone
    // change does not switch them off.
    fStoredBeamsEdited = true;
    SE(this, "storeAmplitudes")->setText(fStoredBeams.store ? QStringLiteral("Yes") : QStringLiteral("No"));
}

// ---- OK ----

void TEditSpecimenDialog::accept()
{
    QString error;
    // A refusal leaves the form open with its entries, so OK can be pressed again after a
    // correction.
    if (!Commit(error)) {
        ShowAlert(error);
        return;
    }
    QDialog::accept();
}

bool TEditSpecimenDialog::Commit(QString& error)
{
    // Commit may run several times in one dialog, so results of a refused attempt must not carry
    // over.
    fChanged = fChangedMark = false;
    if (!fCrystal || !fSpecimen || !fMicroscope || !fSimulation) {
        error = QStringLiteral("The document has no specimen to change");
        return false;
    }
    if (!CheckNumberFields(this, error))
        return false;
    TSpecimen& S = *fSpecimen;
    // An unedited field yields the stored value at full precision. A gMax stored as 2.345 and
    // shown with two decimals would otherwise look changed on a plain OK and force a
    // recalculation.
    auto value = [this](const char* name, double stored) {
        const QLineEdit* e = SE(this, name);
        return Edited(e) ? LeadingNumber(e->text()) : stored;
    };
    auto inRange = [](double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; };

    const float gMax = float(value("gMax", S.gMax));
    if (!(gMax > 0) || !inRange(gMax, 0, 20)) {
        error = QStringLiteral("Improper Value for G-max");
        return false;
    }
    bool ok = false;
    // Read from the text even if not typed, since SuggestSliceCount may have set it. The upper
    // limit also keeps the count within the 16-bit member it is stored in.
    const int slices = LeadingInt(SE(this, "numSlices")->text(), &ok);
    if (!ok || slices < 1 || slices > 5000) {
        error = QStringLiteral("Improper Value for number of sub-slices");
        return false;
    }
    const bool subDivide = Find<QCheckBox>(this, "subDivide")->isChecked();
    const bool planeNormal = Find<QRadioButton>(this, "viewDirectionHKL")->isChecked();
    double idx[3];
    const char* names4[3] = {"zone4U", "zone4V", "zone4W"};
    const char* names3[3] = {"zone3U", "zone3V", "zone3W"};
    for (int i = 0; i < 3; ++i) {
        // The row that the user can type in for every index is the source: three-index for
        // hexagonal cells, four-index otherwise. The range limit is waived for a bounded specimen,
        // the zero zone is not.
        idx[i] = double(float(LeadingNumber(SE(this, fHexagonal ? names3[i] : names4[i])->text())));
        if (!S.bounded && !inRange(idx[i], -100, 100)) {
            error = QStringLiteral("Improper Value for the Zone Axis");
            return false;
        }
    }
    if (idx[0] == 0 && idx[1] == 0 && idx[2] == 0) {
        error = QStringLiteral("The Zone Axis [000] is not allowed");
        return false;
    }
    const TVector zone{idx[0], idx[1], idx[2], 0};
    double zone4[4] = {idx[0], idx[1], idx[2], 0};
    // Converted again from the three indices, because the four-index fields hold text formatted
    // for display. For other cells the fourth value stays 0.
    if (fHexagonal)
        ZoneFieldRules::ThreeToFourExact(idx[0], idx[1], idx[2], zone4);
    const bool zoneChanged = zone.x != S.zoneAxis.x || zone.y != S.zoneAxis.y || zone.z != S.zoneAxis.z;

    // Thicknesses, against the repeat distance of the zone now in the fields.
    const bool complete = Find<QCheckBox>(this, "completeCell")->isChecked();
    double start = S.thicknessStart, step = S.thicknessIncrement, end = S.thicknessEnd;
    // The thicknesses are checked again only if something they depend on has changed. Otherwise
    // the stored values pass through untouched and an OK without edits alters nothing.
    bool touched = zoneChanged || planeNormal != S.zoneIsHKL || complete != fOpeningCompleteCell;
    for (const char* name : {"thicknessStart", "thicknessIncrement", "thicknessEnd", "numSlices"})
        touched = touched || Edited(SE(this, name));
    bool warn = false;
    if (touched) {
        const double repeat = double(float(RepeatDistance(false)));
        const ZoneFieldRules::TThicknessCheck t =
            ZoneFieldRules::CheckThicknesses(repeat, slices, complete, value("thicknessStart", S.thicknessStart),
                                             value("thicknessIncrement", S.thicknessIncrement),
                                             value("thicknessEnd", S.thicknessEnd));
        // Shown before the result is tested, so that after a refusal the user sees the step that
        // the check arrived at.
        SE(this, "thicknessIncrement")->setText(Format("%.2f", t.step));
        if (t.step == 0)
            SE(this, "thicknessEnd")->setText(Format("%.2f", t.end));
        if (!t.ok) {
            error = t.error;
            return false;
        }
        start = t.start;
        step = t.step;
        end = t.end;
        // Sub-divided cells: outputs inside a cell are allowed, with one warning.
        if (slices > 1 && (subDivide || ThreeD()) && !complete) {
            const double d = repeat / slices;
            // With a repeat of 6 Å and 3 slices d is 2 Å: a thickness of 12 Å is 6 slices, a
            // multiple of 3 and so whole cells, while 8 Å is 4 slices and ends inside a cell. The
            // warning is only noted here, since a later check may still refuse the input.
            auto inCell = [&](double x) { return RoundToInt(x / d) % slices != 0; };
            warn = inCell(step) || inCell(end);
        }
    }
    const bool completeToggled = complete != fCompleteCellState;
    fCompleteCellState = complete;
    const double laueH = value("laueCircleH", S.laueCircleH), laueK = value("laueCircleK", S.laueCircleK);
    if (!inRange(laueH, -1000, 1000) || !inRange(laueK, -1000, 1000)) {
        error = QStringLiteral("Improper Value for Center of Ewald Sphere");
        return false;
    }
    // The equivalent tilt as typed; otherwise the one the centre gives at this
    // wavelength, as the fields show it.
    double tilt = S.laueCircleTilt, azimuth = S.laueCircleAngle;
    StoredTilt(this, "laueCircleTilt", "laueCircleAngle", laueH, laueK, fMicroscope->wavelength,
               ZoneFieldRules::CellOf(S), double(0.001f), tilt, azimuth);

    // ---- store ----
    // The saved file's title line is the structure file's own.
    fDoc.title = QStringLiteral("Quorel Structure File");
    // A typed value is stored whenever it differs from the stored one beyond
    // single-precision rounding (Differs), not only past 1 %: what the user
    // typed is what gets calculated, at the price of recalculating.
    TInvalidation grade = TInvalidation::kNone;
    bool changed = false;
    // Collects one grade for the whole OK, so several changes lower the calculation state once, by
    // the gravest of them.
    auto raise = [&](TInvalidation g) {
        grade = Worse(grade, g);
        changed = true;
    };
    if (Differs(S.gMax, gMax)) {
        S.gMax = gMax;
        raise(TInvalidation::kAll);
    }
    if (slices != S.slicesPerCell) {
        S.slicesPerCell = std::int16_t(slices);
        // When the cell itself is cut into that many slices, a new count affects the earlier
        // results too; otherwise only the exit waves depend on it.
        raise(subDivide || ThreeD() ? TInvalidation::kAll : TInvalidation::kExitWaves);
    }
    // Tests the count stored just above, so this has to follow it. Any non-zero stored value
    // counts as sub-divided.
    if (S.slicesPerCell > 1 && (subDivide ? 1 : 0) != (S.subSlicing ? 1 : 0)) {
        S.subSlicing = subDivide ? 1 : 0;
        // Set for a change of sub-division, viewing mode or zone. It goes to ApplyDocumentChanges
        // and, as specimenRebuilt, to the caller of the dialog.
        fChangedMark = true;
        raise(TInvalidation::kAll);
    }
    if (planeNormal != S.zoneIsHKL) {
        S.zoneIsHKL = planeNormal;
        fChangedMark = true;
        raise(TInvalidation::kAll);
    }
    if (zoneChanged) {
        S.zoneAxis = zone;
        std::memcpy(S.hexZoneAxis, zone4, sizeof zone4);
        // Beams picked for the old zone lose their meaning under a new one, so storing is switched
        // off unless they were edited in this dialog.
        if (!fStoredBeamsEdited)
            S.storeAmplitudes = false;
        ResetBoundsFactors(S);
        fChangedMark = true;
        raise(TInvalidation::kAll);
        // The crystal may carry its own structure-file record, whose zone has to match the
        // specimen's. The reduction works on a copy, so zone4 keeps its exact values.
        if (fCrystal->ownRecord) {
            for (int i = 0; i < 3; ++i)
                fCrystal->ownRecord->zoneAxis[i] = idx[i];
            fCrystal->ownRecord->zoneAxis[3] = 0;
            double spelled[4] = {zone4[0], zone4[1], zone4[2], zone4[3]};
            ReduceIndices(spelled);
            std::memcpy(fCrystal->ownRecord->zoneAxisAsRead, spelled, sizeof spelled);
        }
    }
    if (Differs(S.thicknessStart, start) || Differs(S.thicknessEnd, end) || Differs(S.thicknessIncrement, step)) {
        S.thicknessStart = start;
        S.thicknessEnd = end;
        S.thicknessIncrement = step;
        raise(TInvalidation::kExitWaves);
        // New thicknesses deserve a new warning, so the flag is cleared here, before the test
        // below reads it.
        TSimulation::ResetThicknessCheck();
    }
    if (warn && !TSimulation::ThicknessesChecked()) {
        TSimulation::SetThicknessesChecked();
        ShowAlert("Be aware that one or more of the output thickness values correspond to an incomplete repeat "
                  "distance");
    }
    if (Differs(S.laueCircleH, laueH) || Differs(S.laueCircleK, laueK)) {
        S.laueCircleH = laueH;
        S.laueCircleK = laueK;
        raise(TInvalidation::kExitWaves);
    }
    // No grade is raised for these: they restate the centre, and a changed centre has already
    // raised one.
    S.laueCircleTilt = tilt;
    S.laueCircleAngle = azimuth;
    if (!SameAbsorption(S.absorption, fAbsorption)) {
        // Has to come before the assignment, because the grade depends on the difference between
        // the old and the new settings.
        raise(AbsorptionInvalidation(S.absorption, fAbsorption));
        S.absorption = fAbsorption;
    }
    if (fStoredBeamsEdited && !(StoredBeamsOf(S) == fStoredBeams)) {
        SetStoredBeams(S, fStoredBeams);
        raise(TInvalidation::kExitWaves);
    }
    if (completeToggled) {
        // The cell must be cut again; the results stay until the caller does.
        fCrystal->structureChanged = true;
        fDoc.parametersChanged = true;
        fDoc.modified = true;
    }
    // A changed complete-cell setting is reported to the caller even if nothing else changed,
    // although the calculation state is then left alone.
    fChanged = changed || completeToggled;
    if (!changed)
        return true;
    // Worked out before ApplyDocumentChanges and set after it, so the lowered state is the one
    // that stands in the end.
    const std::uint16_t state = LoweredState(std::uint16_t(fSimulation->CalculationState()), grade);
    fDoc.parametersChanged = true;
    fDoc.modified = true;
    ApplyDocumentChanges(fDoc, false, fChangedMark);
    fDoc.SetCalculationState(state);
    return true;
}

bool RunSpecimenParametersDialog(TSimulationDocument& doc, QWidget* parent, const QString& windowTitle,
                                 bool* specimenRebuilt)
{
    // Cleared first, so the caller finds a defined value on every way out, including Cancel.
    if (specimenRebuilt)
        *specimenRebuilt = false;
    // Layered documents are turned away, as are those lacking one of the objects that Fill and
    // Commit work on.
    if (doc.layered || !doc.Crystal() || !doc.Specimen() || !doc.Microscope() || !doc.Simulation())
        return false;
    TEditSpecimenDialog dialog(doc, parent);
    dialog.setWindowTitle(QStringLiteral("Specimen Settings: ") + windowTitle);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return false;
    if (specimenRebuilt)
        *specimenRebuilt = dialog.ChangedMark();
    // False also covers an OK that changed nothing, so the caller need not tell it apart from
    // Cancel.
    return dialog.Changed();
}
