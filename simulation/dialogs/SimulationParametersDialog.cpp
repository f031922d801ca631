/*
 * Builds and runs the modal form that shows a simulation document's crystal, specimen, microscope
 * and lens settings as text fields, lists and check boxes. RunSimulationParametersDialog turns
 * away documents the form can't show, runs it and tells the caller what changed. The constructor
 * fixes the order: BuildForm makes the widgets, Fill writes the document's values into them,
 * ConnectSlots hooks up the edit handlers, and then the shown texts are recorded. The methods
 * share no widget pointers; they look widgets up by object name, so a name in BuildForm must match
 * its uses in Fill, ConnectSlots and the tab list. fReady goes up last, once the form is complete.
 */
#include "simulation/dialogs/SimulationParametersDialog.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/CrystalIndices.h"
#include "crystal/model/CrystalDataRules.h"
#include "core/Rounding.h"
#include "core/ui/DialogLayout.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/WidgetText.h"
#include "crystal/model/TCrystal.h"
#include "microscope/BeamTilt.h"
#include "microscope/TMicroscope.h"
#include "simulation/dialogs/DialogFields.h"
#include "simulation/dialogs/PhasePlateChoice.h"
#include "simulation/dialogs/SimulationDialogSeams.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/dialogs/ZoneFieldRules.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"

using namespace SimulationDialogFields;

namespace SimulationParametersForm {

// The object name is what Find, ConnectSlots and the tab order look the field up by, so it must be
// unique within the dialog. The field is left empty for Fill to write. The parent widget owns it,
// so callers may drop the returned pointer.
QLineEdit* Edit(QGridLayout* grid, QWidget* parent, const char* name, int row, int column, int span = 1)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    SetPointSize(e, 8);
    e->setMinimumWidth(64);
    // The limit grows with the columns covered: span 1 gives 90 pixels, span 2 gives 180.
    e->setMaximumWidth(90 * span);
    grid->addWidget(e, row, column, 1, span);
    return e;
}

// Counterpart of Edit for check boxes. The box starts unticked and without a slot; its state comes
// from Fill and its handler, where it has one, from ConnectSlots.
QCheckBox* Check(QGridLayout* grid, QWidget* parent, const char* name, const QString& text, int row, int column,
                 int span = 1)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    SetPointSize(c, 8);
    grid->addWidget(c, row, column, 1, span);
    return c;
}

} // namespace SimulationParametersForm

// The four pointers are fetched once and used by the methods below without going back to the
// document, so doc and these objects must outlive the dialog. Signals are connected after Fill, so
// writing the opening values runs no edit handler.
TSimulationParametersDialog::TSimulationParametersDialog(TSimulationDocument& doc, QWidget* parent)
    : QDialog(parent), fDoc(doc)
{
    fCrystal = doc.Crystal();
    fSpecimen = doc.Specimen();
    fMicroscope = doc.Microscope();
    fSimulation = doc.Simulation();
    BuildForm();
    Fill();
    ConnectSlots();
    // Fill's writes came before the connections, so no signal has produced this line of text yet;
    // it needs one direct call.
    UpdateOutputThicknesses();
    // Whatever the fields show now is the stored value; OK reads only what changed.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        SetShown(e, e->text());
    // Raised after the last programmatic write. FillMicroscopeChooser lowers it again while it
    // rebuilds its list.
    fReady = true;
}

// Defined here, where TPhasePlate is a complete type, which destroying the smart pointer
// fPhasePlate requires.
TSimulationParametersDialog::~TSimulationParametersDialog() = default;

// Creates widgets and layouts and reads nothing from the document; numbers written here as label
// text are placeholders. It must run once, before Fill and ConnectSlots, because both look up
// widgets made here.
void TSimulationParametersDialog::BuildForm()
{
    using namespace SimulationParametersForm;
    setObjectName(QStringLiteral("TSimulationParametersDialog"));
    // No 750-pixel limit: its groups side by side at a readable font need
    // about 1410 pixels across; the layout sizes the window.
    setWindowTitle(QStringLiteral("Simulation Parameters"));
    // Two columns: crystal and specimen, then microscope and the state override.
    auto* outer = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout();
    auto* left = new QVBoxLayout();
    auto* right = new QVBoxLayout();
    columns->addLayout(left);
    columns->addLayout(right);
    outer->addLayout(columns);

    // ---- crystal ----
    auto* crystal = new QGroupBox(QStringLiteral("Crystal Parameters"), this);
    crystal->setObjectName(QStringLiteral("crystalGroup"));
    auto* cg = new QGridLayout(crystal);
    GridLabel(cg, crystal, QStringLiteral("# of Atoms in Basis"), 0, 0);
    // The "1" is a placeholder, as in the other count labels of this group. The name passed last
    // lets ShowCrystalCounts find the label and replace the text.
    GridLabel(cg, crystal, QStringLiteral("1"), 0, 1, 1, "numBasisAtoms");
    GridButton(cg, crystal, "showBasisAtoms", "Show Basis", 0, 2);
    GridLabel(cg, crystal, QStringLiteral("# of Symmetry Operators"), 0, 3);
    GridLabel(cg, crystal, QStringLiteral("1"), 0, 4, 1, "numSymmops");
    GridButton(cg, crystal, "showSymmops", "Show Symmops", 0, 5);
    GridLabel(cg, crystal, QStringLiteral("# of Atoms in Unit Cell"), 1, 0);
    GridLabel(cg, crystal, QStringLiteral("1"), 1, 1, 1, "numAtoms");
    GridButton(cg, crystal, "showAtoms", "Show Atoms", 1, 2);
    GridLabel(cg, crystal, QStringLiteral("# of Different Type Atoms"), 1, 3);
    GridLabel(cg, crystal, QStringLiteral("1"), 1, 4, 1, "numAtomTypes");
    GridLabel(cg, crystal, QStringLiteral("Spacegroup #"), 2, 0);
    auto* sg = Edit(cg, crystal, "spacegroupNumber", 2, 1);
    // The number can't be typed. ApplySpaceGroupControls writes it together with the chooser's
    // entry and the field locks, which keeps the three in step.
    sg->setReadOnly(true);
    auto* chooser = new QComboBox(crystal);
    chooser->setObjectName(QStringLiteral("spacegroupChooser"));
    // The order of the entries carries meaning: ApplySpaceGroupControls uses the result of
    // CrystalSystemOfSpaceGroup directly as the index, so 0 must stay Monoclinic and 5 Cubic.
    // Moving an entry would display the wrong crystal system.
    chooser->addItems({QStringLiteral("Monoclinic...      "), QStringLiteral("Orthorhombic..."),
                       QStringLiteral("Tetragonal..."), QStringLiteral("Trigonal..."), QStringLiteral("Hexagonal..."),
                       QStringLiteral("Cubic...")});
    SetPointSize(chooser, 8);
    cg->addWidget(chooser, 2, 2);
    GridLabel(cg, crystal, QStringLiteral("A [\u00c5]    "), 3, 0);
    Edit(cg, crystal, "aAxis", 3, 1);
    GridLabel(cg, crystal, QStringLiteral("B [\u00c5]    "), 3, 2);
    Edit(cg, crystal, "bAxis", 3, 3);
    GridLabel(cg, crystal, QStringLiteral("C [\u00c5]"), 3, 4);
    Edit(cg, crystal, "cAxis", 3, 5);
    GridLabel(cg, crystal, QStringLiteral("        Alpha [deg.]"), 4, 0);
    Edit(cg, crystal, "alpha", 4, 1);
    GridLabel(cg, crystal, QStringLiteral("        Beta [deg.]"), 4, 2);
    Edit(cg, crystal, "beta", 4, 3);
    GridLabel(cg, crystal, QStringLiteral("        Gamma [deg.]   "), 4, 4);
    Edit(cg, crystal, "gamma", 4, 5);
    left->addWidget(crystal);

    // ---- specimen ----
    auto* specimen = new QGroupBox(QStringLiteral("Specimen Parameters"), this);
    specimen->setObjectName(QStringLiteral("specimenGroup"));
    auto* sgrid = new QGridLayout(specimen);
    GridLabel(sgrid, specimen, QStringLiteral("Max. Reciprocal distance Gmax [\u00c5-1  ]"), 0, 0, 2);
    Edit(sgrid, specimen, "gMax", 0, 2);
    // Both radio buttons have the group box as parent, and Qt makes siblings exclusive. That is
    // why Fill can check one of them and leave it to Qt to clear the other.
    auto* uvw = new QRadioButton(QStringLiteral("Crystal Direction  [uvw(t)]"), specimen);
    uvw->setObjectName(QStringLiteral("viewDirectionUVW"));
    uvw->setChecked(true);
    SetPointSize(uvw, 8);
    sgrid->addWidget(uvw, 1, 0, 1, 2);
    auto* hkl = new QRadioButton(QStringLiteral("Plane Normal  [hkli]"), specimen);
    hkl->setObjectName(QStringLiteral("viewDirectionHKL"));
    SetPointSize(hkl, 8);
    sgrid->addWidget(hkl, 1, 2, 1, 2);
    // This row takes four indices with the redundant one last, in the order u, v, w, t or h, k, l,
    // i. The row below takes three. FillZoneFields fills both and decides which fields can be
    // edited.
    Edit(sgrid, specimen, "zone4U", 2, 0);
    Edit(sgrid, specimen, "zone4V", 2, 1);
    Edit(sgrid, specimen, "zone4W", 2, 2);
    Edit(sgrid, specimen, "zone4T", 2, 3);
    GridLabel(sgrid, specimen, QStringLiteral("3-Index"), 3, 3);
    Edit(sgrid, specimen, "zone3U", 3, 0);
    Edit(sgrid, specimen, "zone3V", 3, 1);
    Edit(sgrid, specimen, "zone3W", 3, 2);
    GridLabel(sgrid, specimen, QStringLiteral("Num. slices per cell"), 4, 0);
    Edit(sgrid, specimen, "numSlices", 4, 1);
    Check(sgrid, specimen, "subDivide", QStringLiteral("sub-divide"), 4, 2);
    Check(sgrid, specimen, "completeCell", QStringLiteral("Enforce Complete Unit Cell when sub-dividing"), 5, 0, 4);
    GridLabel(sgrid, specimen, QStringLiteral("Thickness (beg,inc,end)"), 6, 0);
    Edit(sgrid, specimen, "thicknessStart", 6, 1);
    Edit(sgrid, specimen, "thicknessIncrement", 6, 2);
    Edit(sgrid, specimen, "thicknessEnd", 6, 3);
    GridLabel(sgrid, specimen, QStringLiteral("Repeat distance in the beam direction [\u00c5]:"), 7, 0, 2);
    GridLabel(sgrid, specimen, QStringLiteral("3.645"), 7, 2, 1, "repeatDistance");
    GridLabel(sgrid, specimen, QStringLiteral("Cent. of Laue Circle              "), 8, 0);
    GridLabel(sgrid, specimen, QStringLiteral("h"), 8, 1);
    Edit(sgrid, specimen, "laueCircleH", 8, 2);
    GridLabel(sgrid, specimen, QStringLiteral("k"), 8, 3);
    Edit(sgrid, specimen, "laueCircleK", 8, 4);
    GridLabel(sgrid, specimen, QStringLiteral("Eq. Tilt [mrad] & angle \u00b0            "), 9, 0, 2);
    Edit(sgrid, specimen, "laueCircleTilt", 9, 2);
    Edit(sgrid, specimen, "laueCircleAngle", 9, 4);
    GridLabel(sgrid, specimen, QStringLiteral("Store Ampl./Phases"), 10, 0);
    auto* store = Edit(sgrid, specimen, "storeAmplitudes", 10, 1);
    // Shows Yes or No from fStoredBeams.store. The setting itself is edited through the button
    // next to it, so typing here is blocked.
    store->setReadOnly(true);
    GridButton(sgrid, specimen, "editStoredAmplitudes", "Set/Edit...", 10, 2);
    GridLabel(sgrid, specimen, QStringLiteral("Type of Absorption"), 11, 0);
    auto* absorption = new QComboBox(specimen);
    absorption->setObjectName(QStringLiteral("absorption"));
    absorption->addItems({QStringLiteral("None"), QStringLiteral("Absorption...")});
    SetPointSize(absorption, 8);
    sgrid->addWidget(absorption, 11, 1, 1, 2);
    // The thicknesses the fields snap to, as they are typed.
    GridLabel(sgrid, specimen, QString(), 12, 0, 5, "outputThicknesses");
    left->addWidget(specimen);
    left->addStretch();

    // ---- microscope and lens ----
    auto* lens = new QGroupBox(QStringLiteral("Microscope and Lens Parameters"), this);
    lens->setObjectName(QStringLiteral("lensGroup"));
    auto* lg = new QGridLayout(lens);
    GridLabel(lg, lens, QStringLiteral("Microscope"), 0, 0);
    auto* microscope = new QComboBox(lens);
    microscope->setObjectName(QStringLiteral("microscopeName"));
    // Takes focus from a mouse click but not from Tab, so someone tabbing through the numbers
    // passes over this list, where a change of entry calls selectMicroscope.
    microscope->setFocusPolicy(Qt::ClickFocus);
    SetPointSize(microscope, 8);
    lg->addWidget(microscope, 0, 1, 1, 2);
    GridLabel(lg, lens, QStringLiteral("Voltage [kV]"), 1, 0);
    Edit(lg, lens, "voltage", 1, 1);
    GridLabel(lg, lens, QStringLiteral("Cs [mm]"), 1, 2);
    Edit(lg, lens, "cs3", 1, 3);
    GridLabel(lg, lens, QStringLiteral("Cs-5 [mm]"), 1, 4);
    Edit(lg, lens, "cs5", 1, 5);
    GridLabel(lg, lens, QStringLiteral("Convergence angle [mrad]"), 2, 0);
    Edit(lg, lens, "divergence", 2, 1);
    GridLabel(lg, lens, QStringLiteral("Spread of defocus [\u00c5]"), 2, 2);
    Edit(lg, lens, "spreadOfFocus", 2, 3);
    GridLabel(lg, lens, QStringLiteral("Defocus (beg,inc,end) [\u00c5]"), 3, 0);
    Edit(lg, lens, "focusStart", 3, 1);
    Edit(lg, lens, "focusIncrement", 3, 2);
    Edit(lg, lens, "focusEnd", 3, 3);
    GridLabel(lg, lens, QStringLiteral("Obj. apert. rad. [\u00c5-1]:"), 4, 0);
    GridLabel(lg, lens, QStringLiteral("Inner"), 4, 1);
    Edit(lg, lens, "objectiveApertureInner", 4, 2);
    GridLabel(lg, lens, QStringLiteral("Outer"), 4, 3);
    Edit(lg, lens, "objectiveApertureOuter", 4, 4);
    GridLabel(lg, lens, QStringLiteral("Minimum Intensity to be included in the Lens: 10 ** -"), 5, 0, 3);
    // The field holds the exponent without its minus sign, as the label implies: 4.0 stands for 10
    // ** -4, so a larger number lets weaker beams in.
    Edit(lg, lens, "minimumLensIntensity", 5, 3);
    // These four headings serve both rows below, the aperture centre and the optic axis, which use
    // the same columns for h, k, magnitude and angle.
    GridLabel(lg, lens, QStringLiteral("h"), 6, 1);
    GridLabel(lg, lens, QStringLiteral("k"), 6, 2);
    GridLabel(lg, lens, QStringLiteral("Mag."), 6, 3);
    GridLabel(lg, lens, QStringLiteral("Angle\u00b0"), 6, 4);
    GridLabel(lg, lens, QStringLiteral("Center of Obj. Lens Aperture "), 7, 0);
    Edit(lg, lens, "apertureCenterH", 7, 1);
    Edit(lg, lens, "apertureCenterK", 7, 2);
    Edit(lg, lens, "apertureCenterTilt", 7, 3);
    Edit(lg, lens, "apertureCenterAngle", 7, 4);
    GridLabel(lg, lens, QStringLiteral("Center of the Optic Axis          "), 8, 0);
    Edit(lg, lens, "opticAxisH", 8, 1);
    Edit(lg, lens, "opticAxisK", 8, 2);
    Edit(lg, lens, "opticAxisTilt", 8, 3);
    Edit(lg, lens, "opticAxisAngle", 8, 4);

    auto* astig = new QGroupBox(QStringLiteral("Astigmatism [\u00c5] / Coma"), lens);
    astig->setObjectName(QStringLiteral("astigmatismGroup"));
    auto* ag = new QGridLayout(astig);
    GridLabel(ag, astig, QStringLiteral("Magnitude"), 0, 1);
    GridLabel(ag, astig, QStringLiteral("Angle [\u00b0]\nw/horiz."), 0, 2);
    GridLabel(ag, astig, QStringLiteral("Two Fold"), 1, 0);
    Edit(ag, astig, "astigmatism2FoldMagnitude", 1, 1);
    Edit(ag, astig, "astigmatism2FoldAngle", 1, 2);
    GridLabel(ag, astig, QStringLiteral("Three Fold"), 2, 0);
    Edit(ag, astig, "astigmatism3FoldMagnitude", 2, 1);
    Edit(ag, astig, "astigmatism3FoldAngle", 2, 2);
    GridLabel(ag, astig, QStringLiteral("Coma"), 3, 0);
    Edit(ag, astig, "comaMagnitude", 3, 1);
    Edit(ag, astig, "comaAngle", 3, 2);
    // The lens grid is six columns wide here: this box takes columns 0 to 2 and the vibration box
    // 3 to 5 of the same row, so the two stand side by side.
    lg->addWidget(astig, 9, 0, 1, 3);

    auto* vibration = new QGroupBox(QStringLiteral("Mechanical Vibration [\u00c5]"), lens);
    vibration->setObjectName(QStringLiteral("vibrationGroup"));
    auto* vg = new QGridLayout(vibration);
    GridLabel(vg, vibration, QStringLiteral("Sigma along (a,b)"), 0, 0);
    Edit(vg, vibration, "vibrationSigmaA", 0, 1);
    Edit(vg, vibration, "vibrationSigmaB", 0, 2);
    GridLabel(vg, vibration, QStringLiteral("Angle with x-axis [\u00b0]"), 1, 0);
    Edit(vg, vibration, "vibrationAngle", 1, 1);
    lg->addWidget(vibration, 9, 3, 1, 3);

    Check(lg, lens, "strongCentralBeam", QStringLiteral("Strong central beam ( Linear Contributions only)"), 10, 0, 3);
    GridLabel(lg, lens, QStringLiteral("Phase Plate   "), 10, 3);
    auto* plate = new QComboBox(lens);
    plate->setObjectName(QStringLiteral("phaseplate"));
    plate->addItems({QStringLiteral("None"), QStringLiteral("Inactive"), QStringLiteral("Active")});
    SetPointSize(plate, 8);
    lg->addWidget(plate, 10, 4);
    GridButton(lg, lens, "editPhasePlate", "Set/Edit...", 10, 5);
    right->addWidget(lens);

    // ---- state override ----
    auto* override = new QGroupBox(QStringLiteral("Over-ride calculation status"), this);
    override->setObjectName(QStringLiteral("overrideGroup"));
    auto* og = new QGridLayout(override);
    GridLabel(og, override, QStringLiteral("Mark for re-calculation"), 0, 0);
    // Fill sets none of the six boxes in this group and ConnectSlots gives them no slot. They
    // start unticked at each opening, and ticking one runs no handler of its own.
    Check(og, override, "calculatePotential", QStringLiteral("Projected Potential"), 0, 1);
    Check(og, override, "calculateExitWave", QStringLiteral("Exit Wavefunction"), 0, 2);
    Check(og, override, "calculateImage", QStringLiteral("Image"), 0, 3);
    GridLabel(og, override, QStringLiteral("Mark as calculated"), 1, 0);
    Check(og, override, "potentialCalculated", QStringLiteral("Projected Potential"), 1, 1);
    Check(og, override, "exitWaveCalculated", QStringLiteral("Exit Wavefunction"), 1, 2);
    Check(og, override, "imageCalculated", QStringLiteral("Image"), 1, 3);
    right->addWidget(override);
    right->addStretch();

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &TSimulationParametersDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Added to the outer layout and not to a column, so the buttons sit beneath both columns.
    outer->addWidget(box);

    // Tab walks the numbers column by column, then the boxes and buttons.
    SetTabOrderByName(this, {
        "aAxis", "bAxis", "cAxis", "alpha", "beta", "gamma", "zone4U", "zone4V", "zone4W", "zone4T", "zone3U",
        "zone3V", "zone3W", "numSlices", "gMax", "thicknessStart", "thicknessIncrement", "thicknessEnd",
        "laueCircleH", "laueCircleK", "laueCircleTilt", "laueCircleAngle", "voltage", "cs3", "cs5", "divergence",
        "spreadOfFocus", "focusStart", "focusIncrement", "focusEnd", "objectiveApertureInner",
        "objectiveApertureOuter", "minimumLensIntensity", "apertureCenterH", "apertureCenterK", "apertureCenterTilt",
        "apertureCenterAngle", "opticAxisH", "opticAxisK", "opticAxisTilt", "opticAxisAngle",
        "astigmatism2FoldMagnitude", "astigmatism2FoldAngle", "astigmatism3FoldMagnitude", "astigmatism3FoldAngle",
        "comaMagnitude", "comaAngle", "vibrationSigmaA", "vibrationSigmaB", "vibrationAngle", "completeCell",
        "editStoredAmplitudes", "storeAmplitudes", "showBasisAtoms", "showSymmops", "showAtoms", "absorption",
        "microscopeName", "phaseplate", "editPhasePlate", "strongCentralBeam", "subDivide", "calculatePotential",
        "calculateExitWave", "calculateImage", "potentialCalculated", "exitWaveCalculated", "imageCalculated"});
}

// Brings the chooser, the number and the lattice fields in line with one space group. It changes
// which fields can be edited but not their text, so a locked axis or angle keeps the value it had.
// The second argument matters just for the locks.
void TSimulationParametersDialog::ApplySpaceGroupControls(int n, bool r)
{
    // The chooser is connected through activated, which Qt emits for a user's pick and not for
    // setCurrentIndex, so this call can't start setSpacegroup.
    Find<QComboBox>(this, "spacegroupChooser")->setCurrentIndex(CrystalSystemOfSpaceGroup(n));
    Find<QLineEdit>(this, "spacegroupNumber")->setText(QString::number(n));
    // A true lock means the field is disabled, hence the negations below. There is no lock for the
    // a axis: it stays editable whatever the space group.
    const TLatticeLocks locks = LatticeLocksFor(n, r);
    Find<QLineEdit>(this, "alpha")->setEnabled(!locks.alpha);
    Find<QLineEdit>(this, "beta")->setEnabled(!locks.beta);
    Find<QLineEdit>(this, "gamma")->setEnabled(!locks.gamma);
    Find<QLineEdit>(this, "bAxis")->setEnabled(!locks.b);
    Find<QLineEdit>(this, "cAxis")->setEnabled(!locks.c);
}

// Needs both fCrystal and fSpecimen to be set; Fill checks them before it calls this.
void TSimulationParametersDialog::ShowCrystalCounts()
{
    auto label = [this](const char* name, int count) { Find<QLabel>(this, name)->setText(FormatInt(count)); };
    // The crystal's own basis: the specimen is the zone cell, whose basis is every atom of it.
    label("numBasisAtoms", fCrystal->basisAtomCount);
    label("numSymmops", fCrystal->operatorCount);
    // The one count taken from the specimen. It belongs to the zone cell, so it need not equal the
    // number of atoms in the crystal's own cell.
    label("numAtoms", fSpecimen->unitCellAtomCount);
    label("numAtomTypes", fCrystal->atomTypeCount);
}

// Reads the stored specimen and not the completeCell box, so ticking the box alone doesn't change
// the answer. Without a specimen the answer is false.
bool TSimulationParametersDialog::ThreeD() const { return fSpecimen && fSpecimen->completeCell; }

// Copies the document's values into the widgets, converted to the units on the labels: a cs3 of
// 1.2e7 times 1e-7 shows as 1.20000 mm, and a divergence of 0.0005 rad times 1000 as 0.50 mrad.
// The texts are rounded, so an axis of 3.90512 shows as 3.9051. That is why the constructor
// records the shown texts: an untouched field must not write its rounded value back.
void TSimulationParametersDialog::Fill()
{
    // If one of the four objects is missing, nothing is filled and the members below keep their
    // initial values.
    if (!fCrystal || !fSpecimen || !fMicroscope || !fSimulation)
        return;
    // These members are the dialog's working values, set before the calls that depend on them:
    // ApplySpaceGroupControls gets the first two as arguments, and FillZoneFields tests
    // fHexagonal.
    fSpaceGroup = fCrystal->spaceGroup;
    fRhombohedral = fCrystal->spaceGroupSetting != 0;
    fHexagonal = fCrystal->hexagonalAxes;
    fAbsorption = fSpecimen->absorption;
    fStoredBeams = StoredBeamsOf(*fSpecimen);
    // The dialog works on its own copy, so changes to fPhasePlate don't touch the microscope's
    // plate. If the microscope has none, no copy is made.
    if (fMicroscope->phasePlate)
        fPhasePlate = std::make_unique<TPhasePlate>(*fMicroscope->phasePlate);

    ApplySpaceGroupControls(fSpaceGroup, fRhombohedral);
    FillMicroscopeChooser();

    // setText emits textChanged but not textEdited, so writing a field this way doesn't trigger
    // the handlers that ConnectSlots attaches to typing.
    auto set = [this](const char* name, const QString& text) { Find<QLineEdit>(this, name)->setText(text); };
    auto label = [this](const char* name, const QString& text) { Find<QLabel>(this, name)->setText(text); };
    set("aAxis", Format("%.4f", fCrystal->a));
    set("bAxis", Format("%.4f", fCrystal->b));
    set("cAxis", Format("%.4f", fCrystal->c));
    // The crystal keeps its angles in radians. RadiansToDegreesF converts its argument in place,
    // which is why each value goes through a local copy: 2.0944 becomes 120.00 in the field and
    // the crystal is unchanged.
    for (auto [name, value] : {std::pair{"alpha", fCrystal->alpha}, std::pair{"beta", fCrystal->beta},
                               std::pair{"gamma", fCrystal->gamma}}) {
        float degrees = float(value);
        RadiansToDegreesF(degrees);
        set(name, Format("%.2f", degrees));
    }
    set("gMax", Format("%.2f", fSpecimen->gMax));
    ShowCrystalCounts();
    set("numSlices", FormatInt(fSpecimen->slicesPerCell));

    auto* subDivide = Find<QCheckBox>(this, "subDivide");
    auto* complete = Find<QCheckBox>(this, "completeCell");
    // Either setting ticks both boxes. With subSlicing 0 and completeCell true, for example, both
    // appear ticked, but completeCell is disabled because its enabling looks at subSlicing alone.
    const bool divided = fSpecimen->subSlicing != 0 || ThreeD();
    subDivide->setChecked(divided);
    // Two members start from the same value: fCompleteCellState, and fOpeningCompleteCell as the
    // record of how the box stood when the dialog opened.
    fCompleteCellState = divided;
    fOpeningCompleteCell = divided;
    complete->setChecked(divided);
    complete->setEnabled(fSpecimen->subSlicing != 0);

    set("voltage", Format("%.0f", fMicroscope->voltage));
    set("cs3", Format("%.5f", fMicroscope->cs3 * 1e-7));
    set("cs5", Format("%.1f", fMicroscope->cs5 * 1e-7));
    set("spreadOfFocus", Format("%.0f", fMicroscope->focusSpread));
    set("divergence", Format("%.2f", fMicroscope->divergence * 1000.0));

    // Must come before FillZoneFields, which reads the HKL button to choose what the three-index
    // row shows and whether the fourth index is editable.
    Find<QRadioButton>(this, fSpecimen->zoneIsHKL ? "viewDirectionHKL" : "viewDirectionUVW")->setChecked(true);
    FillZoneFields();

    // For a bounded specimen the thickness fields are disabled, yet they are still filled with the
    // stored values below.
    const bool bounded = fSpecimen->bounded;
    for (const char* name : {"thicknessStart", "thicknessIncrement", "thicknessEnd"})
        Find<QLineEdit>(this, name)->setEnabled(!bounded);
    set("thicknessStart", Format("%.2f", fSpecimen->thicknessStart));
    set("thicknessIncrement", Format("%.2f", fSpecimen->thicknessIncrement));
    set("thicknessEnd", Format("%.2f", fSpecimen->thicknessEnd));
    UpdateRepeatDistance(true);

    // Shown limited to g-max; the microscope keeps its value until OK.
    float outer = fMicroscope->objectiveApertureOuter;
    // With gMax 2.0 and a stored radius of 2.5 the field shows 0.99 * 2.0 = 1.980, just inside the
    // limit. A radius equal to gMax passes unchanged, since the test is strict. The inner radius
    // isn't limited here.
    if (fSpecimen->gMax < outer)
        outer = 0.99f * fSpecimen->gMax;
    set("objectiveApertureInner", Format("%.3f", fMicroscope->objectiveApertureInner));
    set("objectiveApertureOuter", Format("%.3f", outer));

    set("focusStart", Format("%.0f", fMicroscope->focus));
    set("focusEnd", Format("%.0f", fMicroscope->focusEnd));
    set("focusIncrement", Format("%.0f", fMicroscope->focusIncrement));
    set("storeAmplitudes", fStoredBeams.store ? QStringLiteral("Yes") : QStringLiteral("No"));
    set("laueCircleH", Format("%.2f", float(fSpecimen->laueCircleH)));
    set("laueCircleK", Format("%.2f", float(fSpecimen->laueCircleK)));
    // Called once h and k have their text, because it works from the fields and not from the
    // specimen. Fill writes no text of its own into the tilt and angle fields. The aperture centre
    // and the optic axis below follow the same order.
    HKToTilt(Find<QLineEdit>(this, "laueCircleH"), Find<QLineEdit>(this, "laueCircleK"),
             Find<QLineEdit>(this, "laueCircleTilt"), Find<QLineEdit>(this, "laueCircleAngle"));
    set("apertureCenterH", Format("%.2f", fMicroscope->apertureCenterH));
    set("apertureCenterK", Format("%.2f", fMicroscope->apertureCenterK));
    HKToTilt(Find<QLineEdit>(this, "apertureCenterH"), Find<QLineEdit>(this, "apertureCenterK"),
             Find<QLineEdit>(this, "apertureCenterTilt"), Find<QLineEdit>(this, "apertureCenterAngle"));
    set("opticAxisH", Format("%.2f", fMicroscope->opticAxisH));
    set("opticAxisK", Format("%.2f", fMicroscope->opticAxisK));
    HKToTilt(Find<QLineEdit>(this, "opticAxisH"), Find<QLineEdit>(this, "opticAxisK"),
             Find<QLineEdit>(this, "opticAxisTilt"), Find<QLineEdit>(this, "opticAxisAngle"));
    set("vibrationSigmaA", Format("%.2f", fMicroscope->vibrationSigmaA));
    set("vibrationSigmaB", Format("%.2f", fMicroscope->vibrationSigmaB));
    set("vibrationAngle", Format("%.1f", fMicroscope->vibrationAngle));
    set("astigmatism2FoldMagnitude", Format("%.0f", fMicroscope->astigmatism2FoldMagnitude));
    set("astigmatism2FoldAngle", Format("%.1f", fMicroscope->astigmatism2FoldAngle));
    set("astigmatism3FoldMagnitude", Format("%.0f", fMicroscope->astigmatism3FoldMagnitude));
    set("astigmatism3FoldAngle", Format("%.1f", fMicroscope->astigmatism3FoldAngle));
    set("comaMagnitude", Format("%.0f", fMicroscope->comaMagnitude));
    set("comaAngle", Format("%.1f", fMicroscope->comaAngle));
    // Displays the copy in fPhasePlate, so it has to come after that copy is made above.
    ShowPhasePlate();
    Find<QCheckBox>(this, "strongCentralBeam")->setChecked(fSimulation->mStrongCentralBeam);
    set("minimumLensIntensity", Format("%.1f", fMicroscope->minimumLensIntensity));

    // A bounded specimen of one slice gets the count its extent asks for, from the
    // values now in the fields.
    if (bounded && !ThreeD() && fSpecimen->c > 5.0 && fSpecimen->slicesPerCell == 1)
        UpdateSliceCount();
    // Reads the field and not slicesPerCell, because UpdateSliceCount may just have been called to
    // set a new count. A single slice can't be sub-divided, so the box needs a count of at least
    // 2; it is also disabled while the specimen enforces the complete cell.
    const bool several = LeadingInt(Find<QLineEdit>(this, "numSlices")->text()) > 1;
    subDivide->setEnabled(several && !ThreeD());

    // No editor for the phase plate without the microscope windows.
    Find<QPushButton>(this, "editPhasePlate")->setEnabled(MicroscopeDialogRunner() != nullptr);
}

// Writes the zone axis into the four-index and three-index rows. Needs fHexagonal and the
// direction buttons to be set already. On a hexagonal cell both rows can be edited and may differ;
// on other cells the lower row just mirrors the upper one.
void TSimulationParametersDialog::FillZoneFields()
{
    QLineEdit* z4[4] = {Find<QLineEdit>(this, "zone4U"), Find<QLineEdit>(this, "zone4V"),
                        Find<QLineEdit>(this, "zone4W"), Find<QLineEdit>(this, "zone4T")};
    QLineEdit* z3[3] = {Find<QLineEdit>(this, "zone3U"), Find<QLineEdit>(this, "zone3V"),
                        Find<QLineEdit>(this, "zone3W")};
    const TVector& zone = fSpecimen->zoneAxis;
    if (fHexagonal) {
        double four[4] = {fSpecimen->hexZoneAxis[0], fSpecimen->hexZoneAxis[1], fSpecimen->hexZoneAxis[2],
                          fSpecimen->hexZoneAxis[3]};
        // Three zeros can't name a direction, so they mean that no four-index axis is stored, and
        // the indices are then derived from the three-index zone axis. The fourth value isn't
        // tested.
        if (four[0] == 0 && four[1] == 0 && four[2] == 0)
            ZoneFieldRules::ThreeToFour(zone.x, zone.y, zone.z, four);
        else
            ReduceIndices(four);
        // The fourth element is padding: ReduceIndices is given four-element arrays in both uses,
        // and a zero stands in where there is no fourth index.
        double three[4] = {zone.x, zone.y, zone.z, 0};
        ReduceIndices(three);
        const bool planeNormal = Find<QRadioButton>(this, "viewDirectionHKL")->isChecked();
        // Four-index values need not be whole numbers, so this row can show two decimals, whereas
        // the three-index row below is printed without any.
        for (int i = 0; i < 4; ++i)
            z4[i]->setText(WholeOrTwoDecimals(four[i]));
        for (int i = 0; i < 3; ++i) {
            // For a plane normal the three-index form is the four-index one without its last
            // value: 1, 1, 0, -2 shows as 1, 1, 0. A direction has no such shortcut, so its three
            // indices come from the zone axis itself.
            z3[i]->setText(Format("%.0f", planeNormal ? four[i] : three[i]));
            z3[i]->setEnabled(true);
        }
        // For a plane the fourth index follows from the first two, i = -(h + k), so 1 and 1 give
        // -2 and there is nothing to type.
        z4[3]->setEnabled(!planeNormal);
    } else {
        double three[4] = {zone.x, zone.y, zone.z, 0};
        ReduceIndices(three);
        for (int i = 0; i < 3; ++i) {
            z4[i]->setText(WholeOrTwoDecimals(three[i]));
            // Copies the text just written above, so the two rows agree to the last digit. The row
            // is disabled because it adds no information when the cell isn't hexagonal.
            z3[i]->setText(z4[i]->text());
            z3[i]->setEnabled(false);
        }
        z4[3]->setText(QStringLiteral("0"));
        z4[3]->setEnabled(false);
    }
}

// Rebuilds the list as current microscope, separator, defined microscopes. Needs fMicroscope to be
// set.
void TSimulationParametersDialog::FillMicroscopeChooser()
{
    auto* chooser = Find<QComboBox>(this, "microscopeName");
    const bool wasReady = fReady;
    // Clearing and refilling a combo box moves its current index, and once ConnectSlots has run
    // that calls selectMicroscope. The lowered flag marks these changes as not made by the user.
    // The old value is put back at the end, not true, so a call from Fill doesn't raise the flag
    // before the constructor does.
    fReady = false;
    chooser->clear();
    chooser->addItem(QString::fromStdString(fMicroscope->name));
    // The separator counts as an item. The current microscope is therefore index 0, the separator
    // 1, and the first defined microscope index 2: entry i of the list sits at i + 2.
    chooser->insertSeparator(1);
    for (const TMicroscopeListEntry& entry : DefinedMicroscopes())
        chooser->addItem(entry.name);
    chooser->setCurrentIndex(0);
    fReady = wasReady;
}

// Passes a null pointer when there is no plate. After ConnectSlots, a change of index made here
// also reaches setPhasePlateState, as that slot listens to currentIndexChanged.
void TSimulationParametersDialog::ShowPhasePlate()
{
    ShowPhasePlateChoice(Find<QComboBox>(this, "phaseplate"), fPhasePlate.get());
}

// To be called once, after Fill: a second call would connect everything again and run each handler
// twice per edit.
void TSimulationParametersDialog::ConnectSlots()
{
    using D = TSimulationParametersDialog;
    // Uses textEdited, which Qt emits for typing and not for setText. A handler can therefore
    // write into related fields without setting off their handlers in turn.
    auto text = [this](const char* name, void (D::*slot)(const QString&)) {
        connect(Find<QLineEdit>(this, name), &QLineEdit::textEdited, this, slot);
    };
    auto click = [this](const char* name, void (D::*slot)()) {
        connect(Find<QAbstractButton>(this, name), &QAbstractButton::clicked, this, slot);
    };
    // activated reports a user's pick even if the entry was already current, so choosing the same
    // crystal system or absorption type again still calls the slot. The next two lists use
    // currentIndexChanged, which stays silent then but also fires on changes made by code.
    connect(Find<QComboBox>(this, "spacegroupChooser"), &QComboBox::activated, this, &D::setSpacegroup);
    connect(Find<QComboBox>(this, "absorption"), &QComboBox::activated, this, &D::setAbsorption);
    connect(Find<QComboBox>(this, "phaseplate"), &QComboBox::currentIndexChanged, this, &D::setPhasePlateState);
    connect(Find<QComboBox>(this, "microscopeName"), &QComboBox::currentIndexChanged, this, &D::selectMicroscope);
    click("editPhasePlate", &D::editPhasePlateConfiguration);
    click("showBasisAtoms", &D::displayBasis);
    click("showSymmops", &D::displaySymmops);
    click("showAtoms", &D::displayAtoms);
    click("editStoredAmplitudes", &D::setStoredAmplitudes);
    click("subDivide", &D::setSubDivide);
    // clicked isn't emitted by setChecked, so selecting a direction button from code, as Fill
    // does, doesn't run these slots.
    click("viewDirectionHKL", &D::zoneAxisHKLClicked);
    click("viewDirectionUVW", &D::zoneAxisUVWClicked);
    text("aAxis", &D::aAxis_Edited);
    text("bAxis", &D::bAxis_Edited);
    text("cAxis", &D::cAxis_Edited);
    text("numSlices", &D::slices_Edited);
    text("gMax", &D::gmax_Edited);
    text("voltage", &D::voltage_Edited);
    text("focusStart", &D::focusStart_Edited);
    text("focusIncrement", &D::focusIncrement_Edited);
    text("thicknessStart", &D::thicknessStart_Edited);
    text("thicknessIncrement", &D::thicknessIncrement_Edited);
    // textChanged and not textEdited: the thickness line must also follow values that code writes
    // into these fields. A field with an edit handler above has both connections.
    for (const char* name : {"thicknessStart", "thicknessIncrement", "thicknessEnd", "numSlices"})
        connect(Find<QLineEdit>(this, name), &QLineEdit::textChanged, this, &D::UpdateOutputThicknesses);
    // toggled, for the same reason: it reports setChecked from code as well as clicks.
    connect(Find<QCheckBox>(this, "completeCell"), &QCheckBox::toggled, this, &D::UpdateOutputThicknesses);
    text("zone4U", &D::zoneU_Edited);
    text("zone4V", &D::zoneV_Edited);
    text("zone4W", &D::zoneW_Edited);
    text("zone3U", &D::zone3U_Edited);
    text("zone3V", &D::zone3V_Edited);
    text("zone3W", &D::zone3W_Edited);
    // Each centre has two equivalent pairs of fields, h and k or magnitude and angle, and all four
    // have a slot of their own, so either pair can be typed into. The aperture centre and optic
    // axis below are wired the same way.
    text("laueCircleH", &D::tiltH_Edited);
    text("laueCircleK", &D::tiltK_Edited);
    text("laueCircleTilt", &D::tiltMagnitude_Edited);
    text("laueCircleAngle", &D::tiltAngle_Edited);
    text("apertureCenterH", &D::apertureH_Edited);
    text("apertureCenterK", &D::apertureK_Edited);
    text("apertureCenterTilt", &D::apertureMagnitude_Edited);
    text("apertureCenterAngle", &D::apertureAngle_Edited);
    text("opticAxisH", &D::opticAxisH_Edited);
    text("opticAxisK", &D::opticAxisK_Edited);
    text("opticAxisTilt", &D::opticAxisMagnitude_Edited);
    text("opticAxisAngle", &D::opticAxisAngle_Edited);
}

// Prefers the voltage now in the field, so results follow an edit that hasn't been stored yet.
// While the text gives no positive number, for instance halfway through retyping, the microscope's
// stored wavelength is used. Without a microscope the result is 0, which callers must not divide
// by.
float TSimulationParametersDialog::FieldWavelength() const
{
    const double kv = LeadingNumber(Find<QLineEdit>(this, "voltage")->text());
    if (kv > 0)
        return float(ZoneFieldRules::Wavelength(kv));
    return fMicroscope ? fMicroscope->wavelength : 0.0f;
}

// Returns true if the document was changed. specimenRebuilt may be null; otherwise it tells
// whether the change concerns the crystal or specimen and not just the microscope or simulation.
bool RunSimulationParametersDialog(TSimulationDocument& doc, QWidget* parent, bool* specimenRebuilt)
{
    // Cleared before the checks below, so a caller gets a defined value even when the dialog isn't
    // shown.
    if (specimenRebuilt)
        *specimenRebuilt = false;
    // A layered document, or one lacking any of the four objects, gets no dialog; the result is
    // the same false as for a dialog closed without changes.
    if (doc.layered || !doc.Crystal() || !doc.Specimen() || !doc.Microscope() || !doc.Simulation())
        return false;
    TSimulationParametersDialog dialog(doc, parent);
    dialog.setWindowTitle(QStringLiteral("Simulation Parameters for ") + doc.baseName);
    const bool accepted = RunModalDialog(&dialog) == QDialog::Accepted;
    // Changed counts only after OK. The dialog object lives until the end of this function, so its
    // flags can still be read once it has closed.
    const bool changed = accepted && dialog.Changed();
    // Edits made through the crystal lists count even after Cancel, so they are tested apart from
    // changed. Cancel after such an edit gives true here and true as the result; OK after changing
    // just the voltage gives false here and true as the result.
    if (specimenRebuilt)
        *specimenRebuilt = dialog.CrystalListsEdited() ||
                           (changed && (dialog.CrystalChanged() || dialog.SpecimenChanged()));
    return changed || dialog.CrystalListsEdited();
}
