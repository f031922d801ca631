/*
 * Edits the specimen, microscope and lens values of a layered simulation in one form and works out
 * which results a change makes stale. BuildForm() creates the widgets under object names, Fill()
 * loads them from the document, and the slots keep coupled fields in step while the user types.
 * Commit() reads and checks everything, then stores it and lowers the calculation state by the
 * worst change found. Not everything waits for OK: a typed voltage, the layers, the stacking and
 * the stored beams go into the document at once, so fChanged can be set even after Cancel.
 */
#include "simulation/dialogs/LayeredParametersDialog.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "crystal/model/TCrystal.h"
#include "microscope/BeamTilt.h"
#include "microscope/TMicroscope.h"
#include "simulation/dialogs/DialogFields.h"
#include "simulation/dialogs/DocumentChanges.h"
#include "simulation/dialogs/LayerDialogs.h"
#include "simulation/dialogs/PhasePlateChoice.h"
#include "simulation/dialogs/StoredAmplitudesDialogs.h"
#include "simulation/dialogs/SimulationDialogSeams.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/dialogs/ZoneFieldRules.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/layered/LayerStacking.h"
#include "simulation/engine/layered/TLayeredSimulation.h"

using namespace SimulationDialogFields;

namespace layered_parameters_dialog {

// The crystal and specimen hold their angles in radians while the fields show degrees: 90 degrees
// are about 1.5708.
constexpr double kDegree = M_PI / 180.0;

// A field's value: the held one while the field still shows it as filled, so
// rounding for display never counts as a change.
double FieldValue(const QLineEdit* e, double held)
{
    // With 2.0049 held and 2.00 shown, an untouched field gives 2.0049 back, not 2.
    return Edited(e) ? LeadingNumber(e->text()) : held;
}

// Both limits are included. Infinity and NaN are refused whatever the limits are.
bool Within(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// A change is a relative difference above 1 %, so values typed back from
// their rounded display never invalidate results.
bool ChangedBeyond(double held, double entered)
{
    // The difference is taken relative to the entered value: 100 held and 101 entered give 1 /
    // 101, below 0.01 and no change, while 102 gives 2 / 102, about 0.0196, and is one. An entered
    // 0 cannot be divided by, so there any difference counts.
    const double d = std::fabs(held - entered);
    return entered == 0 ? d != 0 : d / std::fabs(entered) > 0.01;
}

} // namespace layered_parameters_dialog

using namespace layered_parameters_dialog;

TLayeredSimulationParametersDialog::TLayeredSimulationParametersDialog(TSimulationDocument& doc, QWidget* parent)
    : QDialog(parent), fDoc(doc)
{
    setObjectName(QStringLiteral("TLayeredSimulationParametersDialog"));
    setWindowTitle(QStringLiteral("Layered Simulation Parameters"));
    resize(698, 714);
    // The form must exist before Fill(), which looks up each widget by its object name.
    BuildForm();
    Fill();
}

TLayeredSimulationParametersDialog::~TLayeredSimulationParametersDialog() = default;

// Object names are the only link between the form and the code that reads it, so a name changed in
// BuildForm() must also be changed in Fill(), Commit() and the slots.
QLineEdit* TLayeredSimulationParametersDialog::Edit(const char* name) const { return Find<QLineEdit>(this, name); }

void TLayeredSimulationParametersDialog::BuildForm()
{
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    auto* top = new QVBoxLayout(this);
    // Each group gets its own grid, so row numbers start again at 0 in every block below.
    auto group = [&](const char* title) {
        auto* box = new QGroupBox(QLatin1String(title), this);
        auto* grid = new QGridLayout(box);
        top->addWidget(box);
        return std::make_pair(box, grid);
    };
    // Puts the label in column 0 and the named fields in the columns after it, in the order given.
    auto row = [](QGroupBox* box, QGridLayout* grid, int r, const QString& label,
                  std::initializer_list<const char*> names) {
        AddLabel(grid, label, r, 0, box);
        int c = 1;
        for (const char* n : names)
            AddEdit(grid, n, r, c++, box);
    };
    {
        auto [box, grid] = group("Specimen Parameters");
        row(box, grid, 0, QStringLiteral("A [\u00c5]    "), {"aAxis"});
        row(box, grid, 1, QStringLiteral("B [\u00c5]    "), {"bAxis"});
        row(box, grid, 2, QStringLiteral("C [\u00c5]"), {"cAxis"});
        row(box, grid, 3, QStringLiteral("        Alpha [deg.]"), {"alpha"});
        row(box, grid, 4, QStringLiteral("        Beta [deg.]"), {"beta"});
        row(box, grid, 5, QStringLiteral("        Gamma [deg.]   "), {"gamma"});
        // The layers' cell is two-dimensional: c, alpha and beta are fixed.
        const char* fixedCell[3][2] = {{"cAxis", "N/A"}, {"alpha", "90.00"}, {"beta", "90.00"}};
        // These three are for display: Commit() does not read them and stores its own constants
        // for c, alpha and beta.
        for (const auto& field : fixedCell) {
            Edit(field[0])->setText(QLatin1String(field[1]));
            Edit(field[0])->setReadOnly(true);
        }
    }
    {
        auto [box, grid] = group("Phasegratings Info/Stacking");
        AddLabel(grid, QStringLiteral("Number of Phasegratings that has been defined:"), 0, 0, box);
        AddLabel(grid, QString(), 0, 1, box)->setObjectName(QStringLiteral("numPhasegratings"));
        auto* define = new QPushButton(QStringLiteral("Set Phasegratings..."), box);
        define->setObjectName(QStringLiteral("definePhasegratings"));
        grid->addWidget(define, 0, 2);
        AddLabel(grid, QStringLiteral("Stacking Sequence (the sequence of phase gratings):"), 1, 0, box);
        AddLabel(grid, QString(), 1, 1, box)->setObjectName(QStringLiteral("stackingSequence"));
        auto* stack = new QPushButton(QStringLiteral("Define Stacking..."), box);
        stack->setObjectName(QStringLiteral("defineStacking"));
        grid->addWidget(stack, 1, 2);
        connect(define, &QPushButton::clicked, this, &TLayeredSimulationParametersDialog::setPhasegratings);
        connect(stack, &QPushButton::clicked, this, &TLayeredSimulationParametersDialog::setStackingSequence);
    }
    {
        auto [box, grid] = group("Specimen Settings");
        row(box, grid, 0, QStringLiteral("Thickness (beg,inc,end)"), {"thicknessStart", "thicknessIncrement", "thicknessEnd"});
        row(box, grid, 1, QStringLiteral("Max. Reciprocal distance Gmax [\u00c5-1  ]"), {"gMax"});
        row(box, grid, 2, QStringLiteral("Cent. of Laue Circle              "), {"laueCircleH", "laueCircleK"});
        row(box, grid, 3, QStringLiteral("Eq. Tilt [mrad] & angle \u00b0              "), {"laueCircleTilt", "laueCircleAngle"});
        row(box, grid, 4, QStringLiteral("Total defined thickness [\u00c5]: "), {"totalSpecimenThickness"});
        Edit("totalSpecimenThickness")->setReadOnly(true);
        row(box, grid, 5, QStringLiteral("Store Ampl./Phases"), {"storeAmplitudes"});
        Edit("storeAmplitudes")->setReadOnly(true);
        auto* stored = new QPushButton(QStringLiteral("Set/Edit..."), box);
        stored->setObjectName(QStringLiteral("editStoredAmplitudes"));
        grid->addWidget(stored, 5, 2);
        connect(stored, &QPushButton::clicked, this, &TLayeredSimulationParametersDialog::setStoredAmplitudes);
        // The zone is always [0 0 1]; the stored-beam editor reads it from here.
        row(box, grid, 6, QStringLiteral("Zone-axis [uvw(t)]"), {"zone4U", "zone4V", "zone4W", "zone4T"});
        row(box, grid, 7, QStringLiteral("3-Index"), {"zone3U", "zone3V", "zone3W"});
        const char* zone[7][2] = {{"zone4U", "0"}, {"zone4V", "0"}, {"zone4W", "1"}, {"zone4T", "0"},
                                  {"zone3U", "0"}, {"zone3V", "0"}, {"zone3W", "1"}};
        // Set once and read-only, so setStoredAmplitudes() can take the zone from the three-index
        // fields without checking what was typed.
        for (const auto& field : zone) {
            Edit(field[0])->setText(QLatin1String(field[1]));
            Edit(field[0])->setReadOnly(true);
        }
        AddLabel(grid, QStringLiteral("Type of Absorption"), 8, 0, box);
        auto* absorption = new QComboBox(box);
        absorption->setObjectName(QStringLiteral("absorption"));
        absorption->addItems({QStringLiteral("None"), QStringLiteral("Absorption...")});
        grid->addWidget(absorption, 8, 1);
        // activated is sent for the user's choice only, so the reset to the first entry inside
        // setAbsorption() does not call the slot again.
        connect(absorption, &QComboBox::activated, this, &TLayeredSimulationParametersDialog::setAbsorption);
    }
    {
        auto [box, grid] = group("Microscope and Lens Parameters");
        // The position comes from the grid row, not from the order of creation: the chooser is
        // made first but sits below the rows 0 to 10.
        AddLabel(grid, QStringLiteral("Microscope"), 11, 0, box);
        auto* chooser = new QComboBox(box);
        chooser->setObjectName(QStringLiteral("microscopeName"));
        chooser->setFocusPolicy(Qt::ClickFocus);
        grid->addWidget(chooser, 11, 1, 1, 2);
        row(box, grid, 0, QStringLiteral("Voltage [kV]"), {"voltage"});
        row(box, grid, 1, QStringLiteral("Cs [mm]"), {"cs3"});
        row(box, grid, 2, QStringLiteral("Cs-5 [mm]"), {"cs5"});
        row(box, grid, 3, QStringLiteral("Spread of defocus [\u00c5]"), {"spreadOfFocus"});
        row(box, grid, 4, QStringLiteral("Convergence angle [mrad]"), {"divergence"});
        row(box, grid, 5, QStringLiteral("Defocus (beg,inc,end) [\u00c5]"), {"focusStart", "focusIncrement", "focusEnd"});
        row(box, grid, 6, QStringLiteral("Obj. apert. rad. [\u00c5-1]:"), {"objectiveApertureInner", "objectiveApertureOuter"});
        row(box, grid, 7, QStringLiteral("Center of Obj. Lens Aperture "),
            {"apertureCenterH", "apertureCenterK", "apertureCenterTilt", "apertureCenterAngle"});
        row(box, grid, 8, QStringLiteral("Center of the Optic Axis          "),
            {"opticAxisH", "opticAxisK", "opticAxisTilt", "opticAxisAngle"});
        row(box, grid, 9, QStringLiteral("Minimum Intensity to be included in the Lens:    10 ** -"), {"minimumLensIntensity"});
        auto* strong = new QCheckBox(QStringLiteral("Strong central beam"), box);
        strong->setObjectName(QStringLiteral("strongCentralBeam"));
        grid->addWidget(strong, 10, 0);
        AddLabel(grid, QStringLiteral("Phase Plate   "), 12, 0, box);
        auto* plate = new QComboBox(box);
        plate->setObjectName(QStringLiteral("phaseplate"));
        plate->addItems({QStringLiteral("None"), QStringLiteral("Inactive"), QStringLiteral("Active")});
        grid->addWidget(plate, 12, 1);
        auto* editPlate = new QPushButton(QStringLiteral("Set/Edit..."), box);
        editPlate->setObjectName(QStringLiteral("editPhasePlate"));
        // Keeps this button from becoming the dialog's default, so Enter in a field does not open
        // the phase plate editor.
        editPlate->setAutoDefault(false);
        // No editor for the phase plate without the microscope windows.
        editPlate->setEnabled(MicroscopeDialogRunner() != nullptr);
        grid->addWidget(editPlate, 12, 2);
        connect(editPlate, &QPushButton::clicked, this,
                &TLayeredSimulationParametersDialog::editPhasePlateConfiguration);
    }
    {
        auto [box, grid] = group("Astigmatism [\u00c5] / Coma");
        row(box, grid, 0, QStringLiteral("Two Fold"), {"astigmatism2FoldMagnitude", "astigmatism2FoldAngle"});
        row(box, grid, 1, QStringLiteral("Three Fold"), {"astigmatism3FoldMagnitude", "astigmatism3FoldAngle"});
        row(box, grid, 2, QStringLiteral("Coma"), {"comaMagnitude", "comaAngle"});
    }
    {
        auto [box, grid] = group("Mechanical Vibration [\u00c5]");
        row(box, grid, 0, QStringLiteral("Sigma along (a,b)"), {"vibrationSigmaA", "vibrationSigmaB"});
        row(box, grid, 1, QStringLiteral("Angle with x-axis [\u00b0]"), {"vibrationAngle"});
    }
    {
        auto [box, grid] = group("Over-ride calculation status");
        const char* names[4] = {"calculateExitWave", "calculateImage", "exitWaveCalculated", "imageCalculated"};
        const char* texts[4] = {"Exit Wavefunction", "Image", "Exit Wavefunction", "Image"};
        AddLabel(grid, QStringLiteral("Mark for re-calculation"), 0, 0, box);
        AddLabel(grid, QStringLiteral("Mark as calculated    "), 1, 0, box);
        // Index 0 and 1 fill row 0, columns 1 and 2; index 2 and 3 fill the same columns of row 1.
        // The names must stay in this order to match their row labels.
        for (int i = 0; i < 4; ++i) {
            auto* c = new QCheckBox(QLatin1String(texts[i]), box);
            c->setObjectName(QLatin1String(names[i]));
            grid->addWidget(c, i / 2, 1 + i % 2);
        }
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    // accept and reject are virtual, so connecting the base class members still runs the versions
    // of this class, with Commit() on OK.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);

    // Coupled fields follow the user's typing only (textEdited).
    auto on = [this](const char* name, void (TLayeredSimulationParametersDialog::*slot)(const QString&)) {
        connect(Edit(name), &QLineEdit::textEdited, this, slot);
    };
    using D = TLayeredSimulationParametersDialog;
    on("voltage", &D::voltage_Edited);
    on("focusIncrement", &D::focusIncrement_Edited);
    on("thicknessIncrement", &D::thicknessIncrement_Edited);
    // Both indices share one slot, and so do tilt and angle below, because each conversion needs
    // the pair and reads both fields afresh.
    on("laueCircleH", &D::tiltH_Edited);
    on("laueCircleK", &D::tiltH_Edited);
    on("laueCircleTilt", &D::tiltMagnitude_Edited);
    on("laueCircleAngle", &D::tiltMagnitude_Edited);
    on("apertureCenterH", &D::apertureH_Edited);
    on("apertureCenterK", &D::apertureH_Edited);
    on("apertureCenterTilt", &D::apertureMagnitude_Edited);
    on("apertureCenterAngle", &D::apertureMagnitude_Edited);
    on("opticAxisH", &D::opticAxisH_Edited);
    on("opticAxisK", &D::opticAxisH_Edited);
    on("opticAxisTilt", &D::opticAxisMagnitude_Edited);
    on("opticAxisAngle", &D::opticAxisMagnitude_Edited);
}

// Refreshes the layer count, the stacking label and the total thickness. These come straight from
// the simulation and are not read back by Commit().
void TLayeredSimulationParametersDialog::ShowLayers()
{
    auto* sim = dynamic_cast<TLayeredSimulation*>(fDoc.Simulation());
    if (!sim)
        return;
    Find<QLabel>(this, "numPhasegratings")->setText(FormatInt(sim->GetNumberOfLayers()));
    const QString text = sim->GetStackingSequence();
    Find<QLabel>(this, "stackingSequence")->setText(layer_stacking::StackingLabel(text));
    Edit("totalSpecimenThickness")->setText(Format("%.2f", sim->GetTotalThickness()));
}

// Loads the document into the form, converting to the units of the fields on the way. The crystal,
// specimen and microscope are used without a null test; RunLayeredParametersDialog() has checked
// them.
void TLayeredSimulationParametersDialog::Fill()
{
    const TCrystal& X = *fDoc.Crystal();
    TSpecimen& S = *fDoc.Specimen();
    TMicroscope& M = *fDoc.Microscope();
    // Remembered because voltage_Edited() overwrites the microscope's voltage while the dialog is
    // open. Commit() and reject() compare with this value to find out whether exit waves are
    // stale.
    fOpenedVoltage = M.voltage;
    // The three tilts always follow their stored centres (kept on Cancel).
    const TCellGeometry cell = ZoneFieldRules::CellOf(S);
    // The last two parameters are references into the specimen or microscope, so opening the
    // dialog already refreshes the stored tilts. The tilt is in radians and is shown below times
    // 1000, in mrad.
    auto tiltOf = [&](double h, double k, double& tilt, double& azimuth) {
        tilt = double(ComputeTiltAngleFromHK(float(h), float(k), M.wavelength, cell));
        azimuth = double(ComputeAzimuthFromHK(float(h), float(k), cell));
    };
    tiltOf(S.laueCircleH, S.laueCircleK, S.laueCircleTilt, S.laueCircleAngle);
    tiltOf(M.opticAxisHK[0], M.opticAxisHK[1], M.opticAxisTilt, M.opticAxisAngle);
    tiltOf(M.apertureCenterHK[0], M.apertureCenterHK[1], M.apertureCenterTilt, M.apertureCenterAngle);
    // Filled through SetShown() rather than plain setText(), so that FieldValue() can tell an
    // untouched field from an edited one and return the value at full precision.
    auto show = [this](const char* name, const char* format, double value) { SetShown(Edit(name), Format(format, value)); };
    show("aAxis", "%.4f", X.a);
    show("bAxis", "%.4f", X.b);
    show("gamma", "%.2f", X.gamma / kDegree);
    ShowLayers();
    show("thicknessStart", "%.2f", S.thicknessStart);
    show("thicknessIncrement", "%.2f", S.thicknessIncrement);
    show("thicknessEnd", "%.2f", S.thicknessEnd);
    show("gMax", "%.2f", S.gMax);
    Edit("storeAmplitudes")->setText(S.storeAmplitudes ? QStringLiteral("Yes") : QStringLiteral("No"));
    show("laueCircleH", "%.2f", S.laueCircleH);
    show("laueCircleK", "%.2f", S.laueCircleK);
    show("laueCircleTilt", "%.2f", S.laueCircleTilt * 1000.0);
    show("laueCircleAngle", "%.1f", S.laueCircleAngle);
    show("voltage", "%.0f", M.voltage);
    // The microscope holds this in angstroms and the field shows millimetres: 1 mm is 1e7 A, so
    // 1.2e7 appears as 1.20000.
    show("cs3", "%.5f", M.cs3 * 1e-7);
    show("cs5", "%.1f", M.cs5 * 1e-7);
    show("spreadOfFocus", "%.0f", M.focusSpread);
    show("divergence", "%.2f", M.divergence * 1000.0);
    show("focusStart", "%.0f", M.focus);
    show("focusIncrement", "%.0f", M.focusIncrement);
    show("focusEnd", "%.0f", M.focusEnd);
    show("objectiveApertureInner", "%.3f", M.objectiveApertureInner);
    show("objectiveApertureOuter", "%.3f", M.objectiveApertureOuter);
    show("apertureCenterH", "%.2f", M.apertureCenterH);
    show("apertureCenterK", "%.2f", M.apertureCenterK);
    show("apertureCenterTilt", "%.2f", M.apertureCenterTilt * 1000.0);
    show("apertureCenterAngle", "%.1f", M.apertureCenterAngle);
    show("opticAxisH", "%.2f", M.opticAxisH);
    show("opticAxisK", "%.2f", M.opticAxisK);
    show("opticAxisTilt", "%.2f", M.opticAxisTilt * 1000.0);
    show("opticAxisAngle", "%.1f", M.opticAxisAngle);
    show("minimumLensIntensity", "%.1f", M.minimumLensIntensity);
    show("astigmatism2FoldMagnitude", "%.0f", M.astigmatism2FoldMagnitude);
    show("astigmatism2FoldAngle", "%.1f", M.astigmatism2FoldAngle);
    show("astigmatism3FoldMagnitude", "%.0f", M.astigmatism3FoldMagnitude);
    show("astigmatism3FoldAngle", "%.1f", M.astigmatism3FoldAngle);
    show("comaMagnitude", "%.0f", M.comaMagnitude);
    show("comaAngle", "%.1f", M.comaAngle);
    show("vibrationSigmaA", "%.2f", M.vibrationSigmaA);
    show("vibrationSigmaB", "%.2f", M.vibrationSigmaB);
    show("vibrationAngle", "%.1f", M.vibrationAngle);
    if (fDoc.Simulation())
        Find<QCheckBox>(this, "strongCentralBeam")->setChecked(fDoc.Simulation()->mStrongCentralBeam);
    auto* chooser = Find<QComboBox>(this, "microscopeName");
    // Entry 0 is the document's own microscope and entry 1 the separator, so the defined
    // microscopes start at index 2. selectMicroscope() relies on this layout.
    chooser->addItem(QString::fromStdString(M.name));
    chooser->insertSeparator(1);
    for (const TMicroscopeListEntry& entry : DefinedMicroscopes())
        chooser->addItem(entry.name);
    chooser->setCurrentIndex(0);
    // Connected after the list is filled; otherwise adding the first entry would already run
    // selectMicroscope() and replace the values just shown.
    connect(chooser, &QComboBox::currentIndexChanged, this, &TLayeredSimulationParametersDialog::selectMicroscope);
    // The dialog edits a copy of the phase plate. The microscope's own stays as it is until
    // Commit(), so Cancel has nothing to undo.
    if (M.phasePlate)
        fPhasePlate = std::make_unique<TPhasePlate>(*M.phasePlate);
    auto* plate = Find<QComboBox>(this, "phaseplate");
    ShowPhasePlateChoice(plate, fPhasePlate.get());
    // Connected after the state has been shown, so that showing it does not count as the user's
    // edit.
    connect(plate, &QComboBox::currentIndexChanged, this, &TLayeredSimulationParametersDialog::setPhasePlateState);
}

// Copies six values of the chosen microscope into the fields and leaves the document alone; they
// are stored by Commit() if the user presses OK. Choosing entry 0 again brings back the values the
// document's microscope holds now.
void TLayeredSimulationParametersDialog::selectMicroscope(int index)
{
    const TMicroscope& M = *fDoc.Microscope();
    double values[6];
    if (index == 0) {
        // Converted to the units of the fields. The listed microscopes below are used without
        // conversion, so their entries are already in these units.
        const double own[6] = {M.voltage, M.cs3 * 1e-7, M.cs5 * 1e-7, M.focusSpread, M.divergence * 1000.0,
                               M.objectiveApertureOuter};
        std::copy(own, own + 6, values);
    } else {
        const QList<TMicroscopeListEntry> list = DefinedMicroscopes();
        // An index below 2 covers the separator and the -1 of an empty selection. The list is
        // fetched anew here, so its size is tested as well.
        if (index < 2 || index - 2 >= list.size())
            return;  // the separator
        const TMicroscopeListEntry& m = list[index - 2];
        const double listed[6] = {m.voltage, m.cs, m.cs5, m.focusSpread, m.divergence, m.aperture};
        std::copy(listed, listed + 6, values);
    }
    // The order must match that of the two value arrays above, since names and values are paired
    // by index.
    const char* names[6] = {"voltage", "cs3", "cs5", "spreadOfFocus", "divergence", "objectiveApertureOuter"};
    // setText() sends no textEdited, so voltage_Edited() does not run: the microscope keeps its
    // voltage and the tilt fields their values until OK.
    for (int i = 0; i < 6; ++i)
        Edit(names[i])->setText(General(values[i]));
}

void TLayeredSimulationParametersDialog::setPhasegratings()
{
    // The layers dialog has already committed its changes, so the flag must be set here whatever
    // happens to this dialog later.
    if (RunDefineLayersDialog(fDoc, this))
        fChanged = true;
    auto* sim = dynamic_cast<TLayeredSimulation*>(fDoc.Simulation());
    if (!sim || sim->GetNumberOfLayers() == 0)
        return;
    // The layers' files set the specimen's cell and g-max; OK takes them from the fields.
    const TSpecimen& S = *fDoc.Specimen();
    // Plain setText() and not SetShown(): the fields are to count as edited, so that Commit()
    // prefers them to the crystal's held cell.
    Edit("aAxis")->setText(Format("%.4f", S.a));
    Edit("bAxis")->setText(Format("%.4f", S.b));
    Edit("gamma")->setText(Format("%.2f", S.gamma / kDegree));
    Edit("gMax")->setText(Format("%.2f", S.gMax));
    Find<QLabel>(this, "numPhasegratings")->setText(FormatInt(sim->GetNumberOfLayers()));
}

// Commits on its own: the beams go into the specimen and the exit waves become stale as soon as
// the editor is accepted, and a later Cancel of this dialog does not take them back.
void TLayeredSimulationParametersDialog::setStoredAmplitudes()
{
    TSpecimen& S = *fDoc.Specimen();
    const TVector zone{LeadingNumber(Edit("zone3U")->text()), LeadingNumber(Edit("zone3V")->text()),
                       LeadingNumber(Edit("zone3W")->text()), 0};
    // The editor works on this copy, so leaving it without accepting changes nothing.
    TStoredBeams beams = StoredBeamsOf(S);
    if (!EditStoredBeams(beams, zone, this))
        return;
    SetStoredBeams(S, beams);
    Invalidate(fDoc, TInvalidation::kExitWaves);
    RefreshSimulationParameters(*fDoc.Simulation());
    fChanged = true;
    Edit("storeAmplitudes")->setText(S.storeAmplitudes ? QStringLiteral("Yes") : QStringLiteral("No"));
}

void TLayeredSimulationParametersDialog::setPhasePlateState(int index)
{
    // The flag is what makes Commit() copy the plate into the microscope; without it the dialog's
    // copy is dropped.
    if (ChoosePhasePlateState(fPhasePlate.get(), index))
        fPhasePlateEdited = true;
}

void TLayeredSimulationParametersDialog::editPhasePlateConfiguration()
{
    // The editor gets the dialog's copy of the plate. Afterwards the choice box is brought in
    // line, since the editor may have changed the state or made a plate where there was none.
    if (!EditPhasePlateCopy(*fDoc.Microscope(), fDoc.Specimen(), fPhasePlate, this))
        return;
    fPhasePlateEdited = true;
    ShowPhasePlateChoice(Find<QComboBox>(this, "phaseplate"), fPhasePlate.get());
}

// The list always shows "None" again: it is a door to the absorption
// options, not a record of them.
void TLayeredSimulationParametersDialog::setAbsorption(int index)
{
    // EditAbsorption() works on the document itself, so a change is recorded at once and not left
    // to Commit().
    if (EditAbsorption(fDoc, index, this))
        fChanged = true;
    Find<QComboBox>(this, "absorption")->setCurrentIndex(0);
}

void TLayeredSimulationParametersDialog::setStackingSequence()
{
    auto* sim = dynamic_cast<TLayeredSimulation*>(fDoc.Simulation());
    if (!sim)
        return;
    // Tested before the editor is opened, so the user gets this dialog's own message about the
    // missing layers.
    if (sim->GetNumberOfLayers() == 0) {
        ShowAlert(QStringLiteral("No phasegratings have been set"));
        return;
    }
    if (!RunStackingDialog(fDoc, this))
        return;
    fChanged = true;
    ShowLayers();
    Edit("totalSpecimenThickness")->setText(Format("%.1f", sim->GetTotalThickness()));
    // The stacking editor puts the output thickness at the new stack thickness.
    const TSpecimen& S = *fDoc.Specimen();
    // Here SetShown() is right: the specimen already holds these values, so the fields show held
    // values and not edits that wait for OK.
    SetShown(Edit("thicknessStart"), Format("%.2f", S.thicknessStart));
    SetShown(Edit("thicknessIncrement"), Format("%.2f", S.thicknessIncrement));
    SetShown(Edit("thicknessEnd"), Format("%.2f", S.thicknessEnd));
}

// A step of 0 means a single defocus, so the end follows the start: with 100 to 500 in the fields,
// typing 0 as the step sets the end to 100. Commit() applies the same rule to the stored values.
void TLayeredSimulationParametersDialog::focusIncrement_Edited(const QString& text)
{
    if (!text.isEmpty() && text.startsWith(QLatin1Char('0')))
        Edit("focusEnd")->setText(Edit("focusStart")->text());
}

// The same rule for the thickness: a step of 0 leaves one thickness, that of the start field.
void TLayeredSimulationParametersDialog::thicknessIncrement_Edited(const QString& text)
{
    if (!text.isEmpty() && text.startsWith(QLatin1Char('0')))
        Edit("thicknessEnd")->setText(Edit("thicknessStart")->text());
}

// A voltage typed goes into the microscope at once (it stays on Cancel), with
// its wavelength; the tilts, aperture centre and optic axis start again at 0.
void TLayeredSimulationParametersDialog::voltage_Edited(const QString& text)
{
    if (text.isEmpty())
        return;
    // Runs on each keystroke: typing 200 sets the microscope to 2, then 20, then 200. An entry
    // that is not a positive finite number is passed over and leaves the previous voltage in
    // place.
    const double kv = LeadingNumber(Edit("voltage")->text());
    if (!(kv > 0) || !std::isfinite(float(kv)))
        return;
    // SetVoltage() is used rather than writing the member, because the wavelength has to follow
    // the voltage; FieldWavelength() reads it for the coupled fields.
    fDoc.Microscope()->SetVoltage(float(kv));
    for (const char* name : {"laueCircleH", "laueCircleK", "laueCircleTilt", "laueCircleAngle", "apertureCenterH",
                             "apertureCenterK", "apertureCenterTilt", "apertureCenterAngle", "opticAxisH",
                             "opticAxisK", "opticAxisTilt", "opticAxisAngle"})
        Edit(name)->setText(QStringLiteral("0"));
}

// The coupled tilt fields use the microscope's wavelength (a typed voltage is in it).
float TLayeredSimulationParametersDialog::FieldWavelength() const { return fDoc.Microscope()->wavelength; }

// Turns a centre in h and k into tilt and azimuth for one of three field groups: Laue circle,
// aperture centre or optic axis. The names select the group, the specimen gives the cell, and only
// the fields change. The computed tilt is in radians: 0.005 is shown as 5.00 mrad.
void TLayeredSimulationParametersDialog::HKToTilt(const char* h, const char* k, const char* tilt, const char* angle)
{
    const TCellGeometry cell = ZoneFieldRules::CellOf(*fDoc.Specimen());
    const float H = float(LeadingNumber(Edit(h)->text())), K = float(LeadingNumber(Edit(k)->text()));
    const float lambda = FieldWavelength();
    Edit(tilt)->setText(Format("%.2f", 1000.0 * double(ComputeTiltAngleFromHK(H, K, lambda, cell))));
    Edit(angle)->setText(Format("%.1f", double(ComputeAzimuthFromHK(H, K, cell))));
}

// The reverse of HKToTilt(). It too writes fields only, and their two decimals are what Commit()
// later reads as h and k.
void TLayeredSimulationParametersDialog::TiltToHK(const char* tilt, const char* angle, const char* h, const char* k)
{
    const TCellGeometry cell = ZoneFieldRules::CellOf(*fDoc.Specimen());
    const double lambda = FieldWavelength();
    // The conversion needs a real wavelength; without one, h and k keep their texts.
    if (!(lambda > 0))
        return;
    double H = 0, K = 0;
    // The tilt field is in mrad and the conversion takes radians, so 5.00 is passed as 0.005. The
    // angle is passed as shown, in degrees.
    ComputeHKFromTiltAndAzimuth(LeadingNumber(Edit(tilt)->text()) * 0.001, LeadingNumber(Edit(angle)->text()), lambda,
                                cell, &H, &K);
    // A result that is not finite is dropped, which leaves the last usable pair in the fields.
    if (!std::isfinite(H) || !std::isfinite(K))
        return;
    Edit(h)->setText(Format("%.2f", H));
    Edit(k)->setText(Format("%.2f", K));
}

// An emptied field is ignored here and in the five slots below. While the user clears a number to
// type another, the partner fields keep their values instead of jumping to those for 0.
void TLayeredSimulationParametersDialog::tiltH_Edited(const QString& t)
{
    if (!t.isEmpty())
        HKToTilt("laueCircleH", "laueCircleK", "laueCircleTilt", "laueCircleAngle");
}
void TLayeredSimulationParametersDialog::tiltMagnitude_Edited(const QString& t)
{
    if (!t.isEmpty())
        TiltToHK("laueCircleTilt", "laueCircleAngle", "laueCircleH", "laueCircleK");
}
void TLayeredSimulationParametersDialog::apertureH_Edited(const QString& t)
{
    if (!t.isEmpty())
        HKToTilt("apertureCenterH", "apertureCenterK", "apertureCenterTilt", "apertureCenterAngle");
}
void TLayeredSimulationParametersDialog::apertureMagnitude_Edited(const QString& t)
{
    if (!t.isEmpty())
        TiltToHK("apertureCenterTilt", "apertureCenterAngle", "apertureCenterH", "apertureCenterK");
}
void TLayeredSimulationParametersDialog::opticAxisH_Edited(const QString& t)
{
    if (!t.isEmpty())
        HKToTilt("opticAxisH", "opticAxisK", "opticAxisTilt", "opticAxisAngle");
}
void TLayeredSimulationParametersDialog::opticAxisMagnitude_Edited(const QString& t)
{
    if (!t.isEmpty())
        TiltToHK("opticAxisTilt", "opticAxisAngle", "opticAxisH", "opticAxisK");
}

// Works in two phases: first all fields are read and checked, with a return at the first failure,
// then the values are stored and graded. A false return therefore leaves the document untouched,
// with the reason in error. No check that can fail may be added after the storing has begun.
bool TLayeredSimulationParametersDialog::Commit(QString& error)
{
    if (!CheckNumberFields(this, error))
        return false;
    TCrystal& X = *fDoc.Crystal();
    TSpecimen& S = *fDoc.Specimen();
    TMicroscope& M = *fDoc.Microscope();
    TSimulation& sim = *fDoc.Simulation();

    // Every value is read and checked before anything is stored.
    struct TCheck {
        // The held value and both limits are in the units of the field, not of the model. The
        // value is filled in by the loop below.
        const char* field;
        double held, lo, hi;
        // Used as a format string with the entered value as its argument, so a text may contain
        // one %.2f; texts without it ignore the argument.
        const char* message;
        double value = 0;
    };
    // Checked from top to bottom, so with several bad entries the first in this table is the one
    // reported. Fields whose limits depend on other fields are missing here and checked separately
    // below.
    TCheck checks[] = {
        {"aAxis", X.a, 0, 10000, "Improper Value for A"},
        {"bAxis", X.b, 0, 10000, "Improper Value for B"},
        {"gamma", X.gamma / kDegree, 0, 180, "Improper Value for Gamma"},
        {"gMax", S.gMax, 0, 20, "Improper Value for G-max"},
        {"voltage", M.voltage, 0, 10000, "Improper Value for the Voltage"},
        {"cs3", M.cs3 * 1e-7, -100, 100, "Improper Value for Cs"},
        {"cs5", M.cs5 * 1e-7, -1e30, 1e30, "Improper Value for Cs"},
        {"spreadOfFocus", M.focusSpread, 0, 1000, "Improper Value for Spread of Defocus"},
        {"divergence", M.divergence * 1000.0, 0, 50, "Improper Value for Divergence"},
        {"thicknessStart", S.thicknessStart, 0, 1e9, "Improper Value - %.2f - for Beg. Thickness"},
        {"focusStart", M.focus, -100000, 100000, "Improper Value for Beginning Defocus"},
        {"focusEnd", M.focusEnd, -100000, 100000, "Improper Value for Final Defocus"},
        {"laueCircleH", S.laueCircleH, -1000, 1000, "Improper Value for Center of Ewald Sphere"},
        {"laueCircleK", S.laueCircleK, -1000, 1000, "Improper Value for Center of Ewald Sphere"},
        {"apertureCenterH", M.apertureCenterH, -1000, 1000, "Improper Value for Center of Aperture"},
        {"apertureCenterK", M.apertureCenterK, -1000, 1000, "Improper Value for Center of Aperture"},
        {"opticAxisH", M.opticAxisH, -1000, 1000, "Improper Value for Center of Optic Axis"},
        {"opticAxisK", M.opticAxisK, -1000, 1000, "Improper Value for Center of Optic Axis"},
        {"vibrationSigmaA", M.vibrationSigmaA, 0, 10, "Improper Value for Vibration"},
        {"vibrationSigmaB", M.vibrationSigmaB, 0, 10, "Improper Value for Vibration"},
        {"vibrationAngle", M.vibrationAngle, -360, 360, "Improper Value for Vibration"},
        {"astigmatism2FoldMagnitude", M.astigmatism2FoldMagnitude, 0, 1e7, "Improper Value for 2-fold astigmatism"},
        {"astigmatism2FoldAngle", M.astigmatism2FoldAngle, -360, 360, "Improper Value for 2-fold astigmatism"},
        {"astigmatism3FoldMagnitude", M.astigmatism3FoldMagnitude, 0, 1e7, "Improper Value for 3-fold astigmatism"},
        {"astigmatism3FoldAngle", M.astigmatism3FoldAngle, -360, 360, "Improper Value for 3-fold astigmatism"},
        {"comaMagnitude", M.comaMagnitude, 0, 1e7, "Improper Value Coma"},
        {"comaAngle", M.comaAngle, -360, 360, "Improper Value Coma"},
        {"minimumLensIntensity", M.minimumLensIntensity, 0.1, 16, "Improper Value for min intensity"},
    };
    // Finds a checked value by field name. A name not in the table ends in Q_UNREACHABLE(), which
    // is undefined behaviour, so each name used below needs its row above.
    auto value = [&](const char* field) -> double& {
        for (TCheck& c : checks)
            if (qstrcmp(c.field, field) == 0)
                return c.value;
        Q_UNREACHABLE();
    };
    for (TCheck& c : checks) {
        // Single precision, as the model holds it.
        c.value = double(float(FieldValue(Edit(c.field), c.held)));
        // A zero cell edge, flat angle, g-max or voltage leaves nothing to compute.
        const QByteArray f(c.field);
        // Within() accepts its limits, so a 0 passes the range test of these fields and has to be
        // refused separately. For others, such as the spread of defocus, 0 is a valid entry.
        const bool mustBePositive = f == "aAxis" || f == "bAxis" || f == "gMax" || f == "voltage";
        // Gamma is open at both ends: at 0 or 180 degrees the two cell axes are parallel and span
        // no area.
        const bool flat = f == "gamma" && (c.value <= 0 || c.value >= 180);
        if (!Within(c.value, c.lo, c.hi) || (mustBePositive && c.value <= 0) || flat) {
            error = QString::asprintf(c.message, c.value);
            return false;
        }
    }
    const double tStart = value("thicknessStart");
    const double tInc = double(float(FieldValue(Edit("thicknessIncrement"), S.thicknessIncrement)));
    const double tEnd = double(float(FieldValue(Edit("thicknessEnd"), S.thicknessEnd)));
    // The step is checked before the end, so a negative end is reported as a bad increment. With
    // an end of 100, steps from 0 to 100 pass.
    if (!Within(tInc, 0, tEnd)) {
        error = QString::asprintf("Improper Value - %.2f - for Incremental Thickness", tInc);
        return false;
    }
    // The end may equal the start, which is one thickness, but may not lie before it.
    if (!Within(tEnd, tStart, 1e9)) {
        error = QString::asprintf("Improper Value - %.2f - for Final Thickness", tEnd);
        return false;
    }
    const double fStart = value("focusStart"), fEnd = value("focusEnd");
    const double fInc = double(float(FieldValue(Edit("focusIncrement"), M.focusIncrement)));
    // The step must lead from the start towards the end: from 0 to -1000 a step of -100 passes and
    // 100 is refused. With equal ends any finite step passes, since it is stored as 0.
    if (!std::isfinite(fInc) || (fEnd > fStart && fInc < 0) || (fEnd < fStart && fInc > 0)) {
        error = QStringLiteral("Improper Value for Defocus Increment");
        return false;
    }
    const double gMax = value("gMax");
    const double inner = double(float(FieldValue(Edit("objectiveApertureInner"), M.objectiveApertureInner)));
    if (!std::isfinite(inner) || inner < 0) {
        error = QStringLiteral("Use Positive Value for Inner Lens Aperture");
        return false;
    }
    // Refused rather than adjusted, unlike the outer radius below.
    if (inner > gMax) {
        error = QStringLiteral("Please Use Min Aperture Size of 0.0\u00c5-1");
        return false;
    }
    double outer = double(float(FieldValue(Edit("objectiveApertureOuter"), M.objectiveApertureOuter)));
    if (!std::isfinite(outer) || outer < 0) {
        error = QStringLiteral("Use Positive Value for Aperture Size");
        return false;
    }
    // An outer radius below the inner one or beyond g-max is replaced without a message: with a
    // g-max of 2 it becomes 1.98.
    if (outer < inner || outer > gMax)
        outer = 0.99 * gMax;

    // All values pass: store, lowering the state as far as the changes require.
    TInvalidation grade = TInvalidation::kNone;
    bool cellChanged = false;
    auto raise = [&](TInvalidation g) { grade = Worse(grade, g); };
    // The lens values of the first group are kept when unchanged; the rest
    // are written always (a change within 1 % invalidates nothing).
    auto storeD = [&](double& target, double v, TInvalidation g) {
        // The comparison must come before the assignment, or the old value would be gone and no
        // change would ever be seen.
        if (ChangedBeyond(target, v))
            raise(g);
        target = v;
    };
    auto storeF = [&](float& target, double v, TInvalidation g) {
        if (ChangedBeyond(target, v))
            raise(g);
        target = float(v);
    };
    // Keeps the held value for a difference within 1 %, so retyping a rounded number does not
    // replace the more exact one.
    auto storeIfChanged = [&](float& target, double v, TInvalidation g) {
        if (ChangedBeyond(target, v)) {
            target = float(v);
            raise(g);
        }
    };
    const double cell[2] = {value("aAxis"), value("bAxis")};
    // Pointers to the crystal's own edges, so the loop writes the model directly and both edges
    // follow the same rule.
    double* held[2] = {&X.a, &X.b};
    for (int i = 0; i < 2; ++i)
        if (ChangedBeyond(*held[i], cell[i])) {
            *held[i] = cell[i];
            cellChanged = true;
        }
    // The saved file's title line is the structure file's own.
    fDoc.title = QStringLiteral("Quorel Structure File");
    // A layer's cell is two-dimensional: c and the angles to it are fixed.
    X.c = 3.0;
    X.alpha = X.beta = 90.0 * kDegree;
    // Compared in radians on both sides. The new angle is stored in any case, but only a
    // difference beyond 1 % counts as a change of cell.
    const double gamma = value("gamma") * kDegree;
    if (ChangedBeyond(X.gamma, gamma))
        cellChanged = true;
    X.gamma = gamma;
    if (ChangedBeyond(S.gMax, gMax)) {
        S.gMax = float(gMax);
        cellChanged = true;
    }
    // A new cell or g-max alters the potentials, from which exit waves and images follow, so all
    // results are stale.
    if (cellChanged)
        raise(TInvalidation::kAll);
    // The zone of a layered document is always [0 0 1].
    const bool zonePending = ResetLayeredZone(fDoc);
    // A new name raises no grade, because it does not enter the calculation.
    const std::string name = Find<QComboBox>(this, "microscopeName")->currentText().toStdString();
    const bool renamed = !name.empty() && name != M.name;
    if (renamed)
        M.name = name;
    // A voltage typed went into the microscope at once: the exit waves of the
    // voltage the dialog opened with are stale all the same.
    if (ChangedBeyond(M.voltage, value("voltage")) || ChangedBeyond(fOpenedVoltage, value("voltage"))) {
        M.SetVoltage(float(value("voltage")));
        raise(TInvalidation::kExitWaves);
    }
    // Back from the units of the fields: millimetres times 1e7 are angstroms, and mrad times 0.001
    // are radians. These four act in the lens, so they cost the images but not the exit waves.
    storeIfChanged(M.cs3, value("cs3") * 1e7, TInvalidation::kImages);
    storeIfChanged(M.cs5, value("cs5") * 1e7, TInvalidation::kImages);
    storeIfChanged(M.focusSpread, value("spreadOfFocus"), TInvalidation::kImages);
    storeIfChanged(M.divergence, value("divergence") * 0.001, TInvalidation::kImages);
    // A zero step, or an end at the start, is one thickness (one defocus).
    const double thEnd = tInc == 0 ? tStart : tEnd;
    storeD(S.thicknessStart, tStart, TInvalidation::kExitWaves);
    storeD(S.thicknessEnd, thEnd, TInvalidation::kExitWaves);
    storeD(S.thicknessIncrement, thEnd == tStart ? 0.0 : tInc, TInvalidation::kExitWaves);
    storeF(M.objectiveApertureInner, inner, TInvalidation::kImages);
    storeF(M.objectiveApertureOuter, outer, TInvalidation::kImages);
    // The same folding as for the thickness: a step of 0 pulls the end to the start, and equal
    // ends force the step to 0.
    const double fcEnd = fInc == 0 ? fStart : fEnd;
    storeF(M.focus, fStart, TInvalidation::kImages);
    storeF(M.focusEnd, fcEnd, TInvalidation::kImages);
    storeF(M.focusIncrement, fcEnd == fStart ? 0.0 : fInc, TInvalidation::kImages);
    storeD(S.laueCircleH, value("laueCircleH"), TInvalidation::kExitWaves);
    storeD(S.laueCircleK, value("laueCircleK"), TInvalidation::kExitWaves);
    // Tilt and angle describe the same centre as h and k, which have been graded already, so they
    // are stored without a grade of their own.
    S.laueCircleTilt = LeadingNumber(Edit("laueCircleTilt")->text()) * 0.001;
    S.laueCircleAngle = LeadingNumber(Edit("laueCircleAngle")->text());
    storeF(M.apertureCenterH, value("apertureCenterH"), TInvalidation::kImages);
    storeF(M.apertureCenterK, value("apertureCenterK"), TInvalidation::kImages);
    // The pair array repeats the two members. Fill() computes the tilt from the array but shows
    // the members, so both must be written together.
    M.apertureCenterHK[0] = M.apertureCenterH;
    M.apertureCenterHK[1] = M.apertureCenterK;
    M.apertureCenterTilt = LeadingNumber(Edit("apertureCenterTilt")->text()) * 0.001;
    M.apertureCenterAngle = LeadingNumber(Edit("apertureCenterAngle")->text());
    storeF(M.opticAxisH, value("opticAxisH"), TInvalidation::kImages);
    storeF(M.opticAxisK, value("opticAxisK"), TInvalidation::kImages);
    // As for the aperture centre, the array has to match the members for the next Fill().
    M.opticAxisHK[0] = M.opticAxisH;
    M.opticAxisHK[1] = M.opticAxisK;
    M.opticAxisTilt = LeadingNumber(Edit("opticAxisTilt")->text()) * 0.001;
    M.opticAxisAngle = LeadingNumber(Edit("opticAxisAngle")->text());
    storeF(M.vibrationSigmaA, value("vibrationSigmaA"), TInvalidation::kImages);
    storeF(M.vibrationSigmaB, value("vibrationSigmaB"), TInvalidation::kImages);
    storeF(M.vibrationAngle, value("vibrationAngle"), TInvalidation::kImages);
    storeF(M.astigmatism2FoldMagnitude, value("astigmatism2FoldMagnitude"), TInvalidation::kImages);
    storeF(M.astigmatism2FoldAngle, value("astigmatism2FoldAngle"), TInvalidation::kImages);
    storeF(M.astigmatism3FoldMagnitude, value("astigmatism3FoldMagnitude"), TInvalidation::kImages);
    storeF(M.astigmatism3FoldAngle, value("astigmatism3FoldAngle"), TInvalidation::kImages);
    storeF(M.comaMagnitude, value("comaMagnitude"), TInvalidation::kImages);
    storeF(M.comaAngle, value("comaAngle"), TInvalidation::kImages);
    // Any difference in the lens cut-off counts, not only one beyond 1 %.
    if (M.minimumLensIntensity != float(value("minimumLensIntensity")))
        raise(TInvalidation::kImages);
    // Stored after the comparison above, which needs the old value.
    M.minimumLensIntensity = float(value("minimumLensIntensity"));
    const bool strong = Find<QCheckBox>(this, "strongCentralBeam")->isChecked();
    if (strong != sim.mStrongCentralBeam) {
        sim.mStrongCentralBeam = strong;
        raise(TInvalidation::kImages);
    }
    if (fPhasePlateEdited) {
        // The microscope gets its own copy, and a null plate removes the one it had. Clearing the
        // flag afterwards keeps the same edit from being stored and graded twice.
        M.phasePlate = fPhasePlate ? std::make_unique<TPhasePlate>(*fPhasePlate) : nullptr;
        fPhasePlateEdited = false;
        raise(TInvalidation::kImages);
    }
    // Overrides: the exit-wave box wins over the image box; the marks act last.
    if (Find<QCheckBox>(this, "calculateExitWave")->isChecked())
        raise(TInvalidation::kExitWaves);
    else if (Find<QCheckBox>(this, "calculateImage")->isChecked())
        raise(TInvalidation::kImages);
    // The state before the marks: results lost to the collected grade are taken out here, and a
    // mark set by the user can put them back below.
    std::uint16_t state = LoweredState(std::uint16_t(sim.CalculationState()), grade);
    const std::uint16_t before = state;
    // Each stage rests on the earlier ones, so marking exit waves also marks the potentials, and
    // marking images marks all three.
    if (Find<QCheckBox>(this, "exitWaveCalculated")->isChecked())
        state |= kStatePotentials | kStateExitWaves;
    if (Find<QCheckBox>(this, "imageCalculated")->isChecked())
        state |= kStatePotentials | kStateExitWaves | kStateImages;
    // Nothing of consequence changed: no grade, no mark that altered the state and no pending
    // zone. The document's state is left alone, and only a new microscope name marks it modified.
    if (grade == TInvalidation::kNone && state == before && !zonePending) {
        if (renamed) {
            fChanged = true;
            fDoc.modified = true;
        }
        return true;
    }
    fChanged = true;
    // The state is set before the changes are applied and again afterwards, so the state decided
    // here, with the user's marks, is the one that remains whatever ApplyDocumentChanges() did to
    // it.
    fDoc.SetCalculationState(state);
    fDoc.parametersChanged = true;
    fDoc.modified = true;
    ApplyDocumentChanges(fDoc, cellChanged, cellChanged);
    fDoc.SetCalculationState(state);
    return true;
}

// Cancel leaves the typed fields unstored, but cannot ignore what the slots have already put into
// the document.
void TLayeredSimulationParametersDialog::reject()
{
    // A voltage typed stays in the microscope; what was computed at the old one is stale.
    if (ChangedBeyond(fOpenedVoltage, double(fDoc.Microscope()->voltage))) {
        Invalidate(fDoc, TInvalidation::kExitWaves);
        RefreshSimulationParameters(*fDoc.Simulation());
        // Lets the caller know through Changed() that the document differs although the dialog was
        // cancelled.
        fChanged = true;
    }
    QDialog::reject();
}

// On a failed check the dialog stays open with the fields as typed, so the user can correct the
// one that was named.
void TLayeredSimulationParametersDialog::accept()
{
    QString error;
    if (!Commit(error)) {
        ShowAlert(error);
        return;
    }
    QDialog::accept();
}

bool RunLayeredParametersDialog(TSimulationDocument& doc, QWidget* parent)
{
    // Fill(), Commit() and the slots use these objects without testing them, so a document lacking
    // one of them, or holding another kind of simulation, is turned away here.
    if (!doc.layered || !doc.Crystal() || !doc.Specimen() || !doc.Microscope() ||
        !dynamic_cast<TLayeredSimulation*>(doc.Simulation()))
        return false;
    TLayeredSimulationParametersDialog dialog(doc, parent);
    dialog.setWindowTitle(QStringLiteral("Simulation Parameters for Layered Structure ") + doc.baseName);
    // The result of the dialog is not looked at, because OK and Cancel do not tell whether the
    // document changed; Changed() does.
    RunModalDialog(&dialog);
    // The layer and stacking editors commit on their own OK, even when this one is cancelled.
    return dialog.Changed();
}
