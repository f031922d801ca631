/*
 * Edits the specimen of a layered document by writing straight into the document's own crystal,
 * specimen and simulation. The constructor fetches those objects once, BuildForm creates widgets
 * under fixed object names, and Fill loads the values and connects the slots. The Laue-circle
 * centre and its equivalent tilt rewrite each other while the user types, but what is typed in
 * this form reaches the document only when OK runs Commit. Commit works on a state word, fState,
 * which two helpers lower and pass on to the document. RunLayeredSpecimenDialog then updates the
 * simulation and puts both state words back as the dialog left them.
 */
#include "simulation/dialogs/LayeredSpecimenDialog.h"

#include <cmath>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/WidgetText.h"
#include "crystal/model/TCrystal.h"
#include "microscope/BeamTilt.h"
#include "microscope/TMicroscope.h"
#include "simulation/dialogs/AbsorptionDialog.h"
#include "simulation/dialogs/DialogFields.h"
#include "simulation/dialogs/DocumentChanges.h"
#include "simulation/dialogs/LayerDialogs.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/dialogs/StoredAmplitudesDialogs.h"
#include "simulation/dialogs/ZoneFieldRules.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/layered/LayerStacking.h"
#include "simulation/engine/layered/TLayeredSimulation.h"

using namespace SimulationDialogFields;

namespace layered_specimen_dialog {

// The arcsine of 1 is half of pi. Cell angles are held in radians and shown in degrees, so this
// constant is used in both directions.
const double kPi = 2.0 * std::asin(1.0);
// The results dropped together when a thickness, the tilt or the stored beams change. The
// parameter and potential bits are not in the mask, so they survive.
constexpr std::uint16_t kResultBits = kStateExitWaves | kStateImages | kStateImagePlaneWaves;

// Beyond 1 % of the new value; against 0 any difference counts.
bool ChangedAgainstNew(double held, double entered)
{
    const double d = std::fabs(held - entered);
    // Nothing can be divided by a new value of 0, so a held 0.001 against an entered 0 is already
    // a change.
    if (entered == 0)
        return d != 0;
    // The float constant widened to double lies just under 0.01, so exactly 1 % counts as changed:
    // held 99, entered 100 gives 1/100 and returns true. A held 0 against any other finite value
    // gives a ratio of 1, also a change.
    return d / std::fabs(entered) > double(0.01f);
}

// g-max: relative to the held value, in single precision.
bool ChangedAgainstHeld(float held, float entered)
{
    const float d = std::fabs(held - entered);
    // Here the held value is the divisor, so it is the one that must not be 0. With 2.00 held,
    // 2.01 gives 0.005 and is no change, while 2.05 gives 0.025 and is one.
    if (held == 0)
        return d != 0;
    return d / std::fabs(held) > 0.01f;
}

// Both ends belong to the range, and NaN and infinities are refused. Callers that must exclude an
// end, such as a cell length of 0, add their own test.
bool Within(double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; }

// Creates one line edit whose object name is the key by which Edit and Number find it later. The
// text given here is only a starting text; Fill replaces it for the fields that have a value in
// the document.
QLineEdit* AddField(QGridLayout* grid, QWidget* parent, const char* name, const char* text, int row, int column,
                    bool readOnly = false)
{
    auto* e = new QLineEdit(QLatin1String(text), parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(readOnly);
    e->setMinimumWidth(64);
    SetPointSize(e, 8);
    grid->addWidget(e, row, column);
    return e;
}


// These words are shown in a line edit, which is why Commit exempts that field from the number
// check.
QString YesNo(bool on) { return on ? QStringLiteral("Yes") : QStringLiteral("No"); }

} // namespace layered_specimen_dialog

namespace lsd = layered_specimen_dialog;

// The pointers are borrowed from the document and kept for the dialog's whole life, so the objects
// must outlive it. The cast yields null when the simulation is not a layered one, and Fill, the
// slots and Commit test for that. BuildForm has to come before Fill, which looks the widgets up by
// name.
TEditLayeredSpecimenDialog::TEditLayeredSpecimenDialog(TSimulationDocument& doc, QWidget* parent)
    : QDialog(parent), fDoc(doc)
{
    fCrystal = doc.Crystal();
    fSpecimen = doc.Specimen();
    fMicroscope = doc.Microscope();
    fSimulation = dynamic_cast<TLayeredSimulation*>(doc.Simulation());
    BuildForm();
    Fill();
}

QLineEdit* TEditLayeredSpecimenDialog::Edit(const char* name) const { return Find<QLineEdit>(this, name); }

// Reads the text as it stands in the field, so a computed value comes back with the rounding of
// its display: a centre shown as 1.23 is read as 1.23 whatever digits were dropped.
double TEditLayeredSpecimenDialog::Number(const char* name) const { return LeadingNumber(Edit(name)->text()); }

// Lays out the form with starting texts only and connects nothing but the button box. The object
// names are a contract with Fill, the slots and Commit; renaming a widget here means changing each
// lookup of it as well.
void TEditLayeredSpecimenDialog::BuildForm()
{
    setObjectName(QStringLiteral("TEditLayeredSpecimenDialog"));
    setWindowTitle(QStringLiteral("Layered Specimen Dialog"));
    resize(690, 341);
    auto* outer = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    outer->addLayout(columns);

    // ---- the layers and their cell ----
    auto* parameters = new QGroupBox(QStringLiteral("Specimen Parameters"), this);
    parameters->setObjectName(QStringLiteral("groupBox"));
    auto* pg = new QGridLayout(parameters);
    auto* layers = new QGroupBox(QStringLiteral("Phasegratings Info/Stacking"), parameters);
    layers->setObjectName(QStringLiteral("groupBox_7"));
    auto* lg = new QGridLayout(layers);
    GridLabel(lg, layers, QStringLiteral("Number of Phasegratings that has been defined:"), 0, 0)->setWordWrap(true);
    GridLabel(lg, layers, QStringLiteral("1"), 0, 1, 1, "numPhasegratings");
    GridButton(lg, layers, "definePhasegratings", "Set Phasegratings...", 1, 0);
    GridLabel(lg, layers, QStringLiteral("Stacking Sequence (the sequence of phase gratings):"), 2, 0)->setWordWrap(true);
    GridLabel(lg, layers, QStringLiteral("Not set...."), 2, 1, 1, "stackingSequence");
    GridButton(lg, layers, "defineStacking", "Define Stacking...", 3, 0);
    pg->addWidget(layers, 0, 0, 1, 4);
    GridLabel(pg, parameters, QStringLiteral("A [\u00c5]    "), 1, 0);
    lsd::AddField(pg, parameters, "aAxis", "3.6147", 1, 1);
    GridLabel(pg, parameters, QStringLiteral("        Alpha [deg.]"), 1, 2);
    // Read-only, as are beta and c below: Commit sets these three to fixed values whatever the
    // fields show.
    lsd::AddField(pg, parameters, "alpha", "90.00", 1, 3, true);
    GridLabel(pg, parameters, QStringLiteral("B [\u00c5]    "), 2, 0);
    lsd::AddField(pg, parameters, "bAxis", "3.6147", 2, 1);
    GridLabel(pg, parameters, QStringLiteral("        Beta [deg.]"), 2, 2);
    lsd::AddField(pg, parameters, "beta", "90.00", 2, 3, true);
    GridLabel(pg, parameters, QStringLiteral("C [\u00c5]"), 3, 0);
    lsd::AddField(pg, parameters, "cAxis", "N/A", 3, 1, true);
    GridLabel(pg, parameters, QStringLiteral("        Gamma [deg.]   "), 3, 2);
    lsd::AddField(pg, parameters, "gamma", "90.00", 3, 3);
    columns->addWidget(parameters);

    // ---- what the calculation does with the stack ----
    auto* settings = new QGroupBox(QStringLiteral("Specimen Settings"), this);
    settings->setObjectName(QStringLiteral("groupBox_2"));
    auto* sg = new QGridLayout(settings);
    GridLabel(sg, settings, QStringLiteral("Thickness (beg,inc,end)"), 0, 0);
    lsd::AddField(sg, settings, "thicknessStart", "1", 0, 1);
    lsd::AddField(sg, settings, "thicknessIncrement", "1", 0, 2);
    lsd::AddField(sg, settings, "thicknessEnd", "1", 0, 3);
    GridLabel(sg, settings, QStringLiteral("Total defined thickness [\u00c5]: "), 1, 0);
    // Read-only because the total follows from the stacking; Fill and setStackingSequence write
    // it.
    lsd::AddField(sg, settings, "totalSpecimenThickness", "1", 1, 1, true);
    GridLabel(sg, settings, QStringLiteral("Max. Reciprocal distance Gmax [\u00c5-1  ]"), 2, 0);
    lsd::AddField(sg, settings, "gMax", "1", 2, 1);
    GridLabel(sg, settings, QStringLiteral("Store Ampl./Phases"), 3, 0);
    lsd::AddField(sg, settings, "storeAmplitudes", "No", 3, 1);
    GridButton(sg, settings, "editStoredAmplitudes", "Set/Edit...", 3, 2);
    GridLabel(sg, settings, QStringLiteral("Cent. of Laue Circle              "), 4, 0);
    GridLabel(sg, settings, QStringLiteral("h"), 5, 1);
    GridLabel(sg, settings, QStringLiteral("k"), 5, 2);
    lsd::AddField(sg, settings, "laueCircleH", "1", 4, 1);
    lsd::AddField(sg, settings, "laueCircleK", "1", 4, 2);
    GridLabel(sg, settings, QStringLiteral("Eq. Tilt [mrad] & angle \u00b0              "), 6, 0);
    lsd::AddField(sg, settings, "laueCircleTilt", "1", 6, 1);
    lsd::AddField(sg, settings, "laueCircleAngle", "1", 6, 2);
    GridLabel(sg, settings, QStringLiteral("Zone-axis [uvw(t)]"), 7, 0);
    // The zone axis in four-index order u, v, w, t. The fields are read-only and Fill does not
    // touch them, so the texts 0 0 1 0 are what the user sees.
    const char* zone4[4] = {"zone4U", "zone4V", "zone4W", "zone4T"};
    const char* zone4Text[4] = {"0", "0", "1", "0"};
    for (int i = 0; i < 4; ++i)
        lsd::AddField(sg, settings, zone4[i], zone4Text[i], 7, 1 + i, true);
    GridLabel(sg, settings, QStringLiteral("3-Index"), 8, 0);
    // The three-index form reuses the first three texts of the four-index one, giving 0 0 1.
    const char* zone3[3] = {"zone3U", "zone3V", "zone3W"};
    for (int i = 0; i < 3; ++i)
        lsd::AddField(sg, settings, zone3[i], zone4Text[i], 8, 1 + i, true);
    GridLabel(sg, settings, QStringLiteral("Type of Absorption"), 9, 0);
    auto* absorption = new QComboBox(settings);
    absorption->setObjectName(QStringLiteral("absorption"));
    // The order matters: the row number is handed to setAbsorption as its index, 0 for None and 1
    // for Absorption.
    absorption->addItems({QStringLiteral("None"), QStringLiteral("Absorption...")});
    sg->addWidget(absorption, 9, 1, 1, 2);
    // Only the field columns share spare width; the label column 0 keeps a stretch of 0.
    for (int column = 1; column <= 4; ++column)
        sg->setColumnStretch(column, 1);
    columns->addWidget(settings);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    // OK goes through this class's accept, which can refuse and keep the dialog open. Cancel goes
    // to the plain QDialog slot and restores nothing.
    connect(box, &QDialogButtonBox::accepted, this, &TEditLayeredSpecimenDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(box);
}

void TEditLayeredSpecimenDialog::Fill()
{
    // With an object missing the form keeps its starting texts and its slots stay unconnected, so
    // the buttons do nothing; Commit refuses the same case with a message.
    if (!fCrystal || !fSpecimen || !fMicroscope || !fSimulation)
        return;
    TSpecimen& S = *fSpecimen;
    // The equivalent tilt always follows the stored centre of the Laue circle.
    const TCellGeometry cell = ZoneFieldRules::CellOf(S);
    const float H = float(S.laueCircleH), K = float(S.laueCircleK);
    // The tilt is stored in radians and shown in milliradians, so a stored 0.0025 appears as 2.50.
    // The azimuth is stored and shown in degrees.
    S.laueCircleTilt = double(ComputeTiltAngleFromHK(H, K, fMicroscope->wavelength, cell));
    S.laueCircleAngle = double(ComputeAzimuthFromHK(H, K, cell));

    // Lengths and angle are loaded from the crystal, the object Commit compares them with and
    // writes them to.
    Edit("aAxis")->setText(Format("%.4f", fCrystal->a));
    Edit("bAxis")->setText(Format("%.4f", fCrystal->b));
    Edit("gamma")->setText(Format("%.2f", fCrystal->gamma * 180.0 / lsd::kPi));
    Edit("gMax")->setText(Format("%.2f", S.gMax));
    Find<QLabel>(this, "numPhasegratings")->setText(FormatInt(fSimulation->GetNumberOfLayers()));
    Find<QLabel>(this, "stackingSequence")
        ->setText(layer_stacking::StackingLabel(fSimulation->GetStackingSequence()));
    Edit("totalSpecimenThickness")->setText(Format("%.2f", fSimulation->GetTotalThickness()));
    Edit("thicknessStart")->setText(Format("%.2f", S.thicknessStart));
    Edit("thicknessIncrement")->setText(Format("%.2f", S.thicknessIncrement));
    Edit("thicknessEnd")->setText(Format("%.2f", S.thicknessEnd));
    Edit("storeAmplitudes")->setText(lsd::YesNo(S.storeAmplitudes));
    Edit("laueCircleH")->setText(Format("%.2f", S.laueCircleH));
    Edit("laueCircleK")->setText(Format("%.2f", S.laueCircleK));
    Edit("laueCircleTilt")->setText(Format("%.2f", S.laueCircleTilt * 1000.0));
    Edit("laueCircleAngle")->setText(Format("%.1f", S.laueCircleAngle));

    using D = TEditLayeredSpecimenDialog;
    // The signal textEdited fires for the user's typing and not for setText. That is what lets the
    // centre and tilt slots write into each other's fields without calling each other endlessly;
    // textChanged would not do here.
    auto typed = [this](const char* name, void (D::*slot)(const QString&)) {
        connect(Edit(name), &QLineEdit::textEdited, this, slot);
    };
    typed("thicknessIncrement", &D::thicknessIncrement_Edited);
    typed("laueCircleH", &D::tiltH_Edited);
    typed("laueCircleK", &D::tiltK_Edited);
    typed("laueCircleTilt", &D::tiltMagnitude_Edited);
    typed("laueCircleAngle", &D::tiltAngle_Edited);
    connect(Find<QPushButton>(this, "definePhasegratings"), &QPushButton::clicked, this, &D::setPhasegratings);
    connect(Find<QPushButton>(this, "defineStacking"), &QPushButton::clicked, this, &D::setStackingSequence);
    connect(Find<QPushButton>(this, "editStoredAmplitudes"), &QPushButton::clicked, this, &D::setStoredAmplitudes);
    // The activated signal also comes when the user picks the row that is already current, so the
    // absorption settings can be opened again without first choosing None.
    connect(Find<QComboBox>(this, "absorption"), &QComboBox::activated, this, &D::setAbsorption);
}

// ---- coupled tilt fields ----

void TEditLayeredSpecimenDialog::tiltH_Edited(const QString& text)
{
    // An emptied field is taken as typing in progress and leaves the other pair alone.
    if (text.isEmpty() || !fSpecimen || !fMicroscope)
        return;
    const TCellGeometry cell = ZoneFieldRules::CellOf(*fSpecimen);
    // Both components are read from their fields, not from the argument, because tilt and azimuth
    // depend on the pair. This also lets the K slot simply forward to this one.
    const float H = float(Number("laueCircleH")), K = float(Number("laueCircleK"));
    const double tilt = double(ComputeTiltAngleFromHK(H, K, fMicroscope->wavelength, cell));
    const double azimuth = double(ComputeAzimuthFromHK(H, K, cell));
    // Values that are not finite never reach the fields; the last good tilt stays visible.
    if (!std::isfinite(tilt) || !std::isfinite(azimuth))
        return;
    Edit("laueCircleTilt")->setText(Format("%.2f", tilt * 1000.0));
    Edit("laueCircleAngle")->setText(Format("%.1f", azimuth));
}

void TEditLayeredSpecimenDialog::tiltK_Edited(const QString& text) { tiltH_Edited(text); }

void TEditLayeredSpecimenDialog::tiltMagnitude_Edited(const QString& text)
{
    // The comparison is written negated so that a NaN wavelength is turned away along with zero
    // and negative ones.
    if (text.isEmpty() || !fSpecimen || !fMicroscope || !(fMicroscope->wavelength > 0))
        return;
    const TCellGeometry cell = ZoneFieldRules::CellOf(*fSpecimen);
    double H = 0, K = 0;
    // The field holds milliradians and the conversion gets radians: 2.50 typed is passed as
    // 0.0025. The azimuth is passed in degrees as typed.
    ComputeHKFromTiltAndAzimuth(Number("laueCircleTilt") * 0.001, Number("laueCircleAngle"),
                                fMicroscope->wavelength, cell, &H, &K);
    if (!std::isfinite(H) || !std::isfinite(K))
        return;
    // From here the centre exists only as this two-decimal text, and Commit reads it back from
    // there. The stored centre therefore has the displayed precision.
    Edit("laueCircleH")->setText(Format("%.2f", double(float(H))));
    Edit("laueCircleK")->setText(Format("%.2f", K));
}

void TEditLayeredSpecimenDialog::tiltAngle_Edited(const QString& text) { tiltMagnitude_Edited(text); }

// Only the first character is looked at: "0.5" counts as a zero step too.
void TEditLayeredSpecimenDialog::thicknessIncrement_Edited(const QString& text)
{
    // Shows in advance what Commit does with a zero step, which ends the series at its start:
    // start 50 and step 0 put 50 into the end field. The earlier end is not brought back when the
    // step is changed again.
    if (!text.isEmpty() && Edit("thicknessIncrement")->text().startsWith(QLatin1Char('0')))
        Edit("thicknessEnd")->setText(Edit("thicknessStart")->text());
}

// ---- buttons acting on the document at once ----

void TEditLayeredSpecimenDialog::setPhasegratings()
{
    if (!fSimulation || !fSpecimen)
        return;
    // The outcome of the layer dialog is not looked at; the fields below are refreshed after its
    // Cancel too.
    RunDefineLayersDialog(fDoc, this);
    if (fSimulation->GetNumberOfLayers() == 0)
        return;
    // The layers' files set the specimen's cell and g-max.
    const TSpecimen& S = *fSpecimen;
    // These values come from the specimen, not from the crystal that Fill used. They replace
    // whatever was typed into the four fields and not yet accepted.
    Edit("aAxis")->setText(Format("%.4f", S.a));
    Edit("bAxis")->setText(Format("%.4f", S.b));
    Edit("gamma")->setText(Format("%.2f", S.gamma * 180.0 / lsd::kPi));
    Edit("gMax")->setText(Format("%.2f", S.gMax));
    Find<QLabel>(this, "numPhasegratings")->setText(FormatInt(fSimulation->GetNumberOfLayers()));
}

void TEditLayeredSpecimenDialog::setStackingSequence()
{
    if (!fSimulation || !fSpecimen)
        return;
    // Sequence and total thickness are taken before the stacking dialog runs, because it changes
    // the simulation itself and the old values could not be recovered for the comparisons below.
    const QString before = fSimulation->GetStackingSequence();
    if (fSimulation->GetNumberOfLayers() == 0) {
        ShowAlert(QStringLiteral("No phasegratings have been set"));
        return;
    }
    const float total = fSimulation->GetTotalThickness();
    RunStackingDialog(fDoc, this);
    const QString after = fSimulation->GetStackingSequence();
    // With no stacking entries the label keeps its previous text.
    if (fSimulation->GetNumberOfStackingEntries() > 0)
        Find<QLabel>(this, "stackingSequence")->setText(layer_stacking::StackingLabel(after));
    // The whole sequence is compared, so a change after the fifteenth entry counts too.
    if (after != before)
        fDoc.calculationState = kStateParameters | kStatePotentials;
    const float newTotal = fSimulation->GetTotalThickness();
    Edit("totalSpecimenThickness")->setText(Format("%.1f", newTotal));
    // An exact comparison: any difference in the total makes the three output fields reload from
    // the specimen, which drops thicknesses typed but not yet accepted.
    if (newTotal != total) {
        Edit("thicknessStart")->setText(Format("%.2f", fSpecimen->thicknessStart));
        Edit("thicknessEnd")->setText(Format("%.2f", fSpecimen->thicknessEnd));
        Edit("thicknessIncrement")->setText(Format("%.2f", fSpecimen->thicknessIncrement));
    }
}

void TEditLayeredSpecimenDialog::setStoredAmplitudes()
{
    if (!fSpecimen)
        return;
    // A layered specimen is always seen along [0 0 1].
    TStoredBeams beams = StoredBeamsOf(*fSpecimen);
    if (!EditStoredBeams(beams, TVector{0, 0, 1, 0}, this))
        return;
    // The beams were edited in a local record, so a cancelled editor returns above with the
    // specimen untouched.
    SetStoredBeams(*fSpecimen, beams);
    Edit("storeAmplitudes")->setText(lsd::YesNo(fSpecimen->storeAmplitudes));
    // OK in the beam editor drops exit waves and images even when the beams are the same as
    // before, since nothing is compared here.
    fDoc.SetCalculationState(std::uint16_t(fDoc.calculationState & ~lsd::kResultBits));
    fDoc.modified = true;
    if (TSimulation* sim = fDoc.Simulation())
        RefreshSimulationParameters(*sim);
}

void TEditLayeredSpecimenDialog::setAbsorption(int index)
{
    EditAbsorption(fDoc, index, this);
}

// ---- OK ----

void TEditLayeredSpecimenDialog::InvalidateResults()
{
    // Bits are only taken away, so a call after ResetToParameters cannot raise the state again,
    // and the order in which Commit meets its changes does not matter.
    fState = std::uint16_t(fState & ~lsd::kResultBits);
    fDoc.SetCalculationState(fState);
    fDoc.modified = true;
}

void TEditLayeredSpecimenDialog::ResetToParameters()
{
    // Assigned and not masked, so the potentials go too: they depend on the cell and g-max.
    fState = kStateParameters;
    fDoc.SetCalculationState(fState);
    fDoc.modified = true;
}

void TEditLayeredSpecimenDialog::accept()
{
    QString error;
    if (!Commit(error)) {
        ShowAlert(error);
        return;
    }
    QDialog::accept();
}

bool TEditLayeredSpecimenDialog::Commit(QString& error)
{
    if (!fCrystal || !fSpecimen || !fMicroscope || !fSimulation) {
        error = QStringLiteral("The document has no layered specimen to change");
        return false;
    }
    // The stored-beams field shows "Yes" or "No".
    if (!CheckNumberFields(this, error, {"storeAmplitudes"}))
        return false;
    // References into the document, not copies: each assignment below takes effect at once, and a
    // later refusal does not take it back.
    TCrystal& X = *fCrystal;
    TSpecimen& S = *fSpecimen;
    // The working word starts from the simulation's state, not the document's. The document
    // receives it only if some value below counts as changed.
    fState = std::uint16_t(fSimulation->CalculationState());
    fDoc.title = QStringLiteral("Quorel Structure File");

    // Cell lengths. A length of 0 (an empty or non-numeric field) would divide
    // by zero in the reciprocal cell, so it is refused with the field's message.
    const char* lengthFields[2] = {"aAxis", "bAxis"};
    const char* lengthMessages[2] = {"Improper Value for A", "Improper Value for B"};
    double* lengths[2] = {&X.a, &X.b};
    for (int i = 0; i < 2; ++i) {
        const double v = double(float(Number(lengthFields[i])));
        // The range includes 0, hence the extra test that excludes it.
        if (!lsd::Within(v, 0, 10000) || v <= 0) {
            error = QLatin1String(lengthMessages[i]);
            return false;
        }
        // Within 1 % the held length is kept and the typed one dropped: with 4.00 held, 4.03 gives
        // 0.0074 and changes nothing, while 4.05 gives 0.0123, resets the calculation and is
        // stored.
        if (lsd::ChangedAgainstNew(*lengths[i], v)) {
            ResetToParameters();
            X.structureChanged = true;
            *lengths[i] = v;
        }
    }
    // The layered cell is two-dimensional, so c, alpha and beta take the same fixed values on each
    // OK that gets this far.
    X.c = 3.0;
    X.alpha = X.beta = 90.0 * lsd::kPi / 180.0;

    // A flat cell (0 or 180 degrees) spans no area.
    const double gammaDegrees = Number("gamma");
    if (!lsd::Within(gammaDegrees, 0, 180) || gammaDegrees <= 0 || gammaDegrees >= 180) {
        error = QStringLiteral("Improper Value for Gamma");
        return false;
    }
    const double gamma = double(float(gammaDegrees * lsd::kPi / 180.0));
    // Compared before gamma is overwritten below. The ratio is the same in radians as in degrees:
    // 90 to 90.5 is 0.0055 and no change, 90 to 120 is 0.25 and resets the calculation.
    if (lsd::ChangedAgainstNew(X.gamma, gamma)) {
        X.structureChanged = true;
        ResetToParameters();
    }
    X.gamma = gamma;

    // No reciprocal space to sample without a g-max.
    const float gMax = float(Number("gMax"));
    // The range test takes 0 to 20; the second condition removes the 0.
    if (!lsd::Within(gMax, 0, 20) || !(gMax > 0)) {
        error = QStringLiteral("Improper Value for G-max");
        return false;
    }
    if (lsd::ChangedAgainstHeld(S.gMax, gMax)) {
        ResetToParameters();
        S.gMax = gMax;
    }

    if (ResetLayeredZone(fDoc))
        fDoc.modified = true;

    // Output thicknesses.
    const double start = double(float(Number("thicknessStart")));
    if (!lsd::Within(start, 0, 1e9)) {
        error = QString::asprintf("Improper Value - %.2f - for Beg. Thickness", start);
        return false;
    }
    // The test needs the old start, so it has to stand before the assignment; the end and the step
    // below are handled the same way.
    if (lsd::ChangedAgainstNew(S.thicknessStart, start))
        InvalidateResults();
    S.thicknessStart = start;
    const double step = double(float(Number("thicknessIncrement")));
    double end = double(float(Number("thicknessEnd")));
    // A step of 0 is allowed and means a single thickness. Otherwise it may be as large as the end
    // value itself, for example step 100 with end 100.
    if (!lsd::Within(step, 0, end)) {
        error = QString::asprintf("Improper Value - %.2f - for Incremental Thickness", step);
        return false;
    }
    // Start has been checked already, so passing this test guarantees 0 <= start <= end for the
    // stored series.
    if (!lsd::Within(end, start, 1e9)) {
        error = QString::asprintf("Improper Value - %.2f - for Final Thickness", end);
        return false;
    }
    if (lsd::ChangedAgainstNew(S.thicknessEnd, end))
        InvalidateResults();
    if (lsd::ChangedAgainstNew(S.thicknessIncrement, step))
        InvalidateResults();
    S.thicknessIncrement = step;
    // Without a step there is only the first thickness: start 50, step 0, end 200 is stored as end
    // 50. The reverse rule below sets the step to 0 when both ends meet, so a single thickness has
    // one form only.
    if (step == 0)
        end = S.thicknessStart;
    S.thicknessEnd = end;
    if (S.thicknessEnd == S.thicknessStart)
        S.thicknessIncrement = 0;
    // Gets the values after both single-thickness rules, so it must stay below them.
    fSimulation->SetOutputThicknessesSnapped(S.thicknessStart, S.thicknessEnd, S.thicknessIncrement, -1);

    // Centre of the Laue circle, then its tilt as typed.
    const char* centreFields[2] = {"laueCircleH", "laueCircleK"};
    double* centre[2] = {&S.laueCircleH, &S.laueCircleK};
    for (int i = 0; i < 2; ++i) {
        const double v = double(float(Number(centreFields[i])));
        if (!lsd::Within(v, -1000, 1000)) {
            error = QStringLiteral("Improper Value for Center of Ewald Sphere");
            return false;
        }
        if (lsd::ChangedAgainstNew(*centre[i], v))
            InvalidateResults();
        *centre[i] = v;
    }
    // Milliradians back to radians. These two follow from the centre and do not lower the state
    // themselves; a changed centre has done so above.
    S.laueCircleTilt = Number("laueCircleTilt") * 0.001;
    S.laueCircleAngle = Number("laueCircleAngle");
    return true;
}

bool RunLayeredSpecimenDialog(TSimulationDocument& doc, QWidget* parent, const QString& windowTitle)
{
    // The dialog is not opened at all unless the document is layered and has every object Commit
    // needs.
    if (!doc.layered || !doc.Crystal() || !doc.Specimen() || !doc.Microscope() ||
        !dynamic_cast<TLayeredSimulation*>(doc.Simulation()))
        return false;
    TEditLayeredSpecimenDialog dialog(doc, parent);
    dialog.setWindowTitle(QStringLiteral("Specimen Settings: ") + windowTitle);
    // After Cancel the simulation's parameters are not refreshed from here; what the buttons did
    // stays in the document.
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return dialog.SpecimenChanged();
    // The multislice reads its tilt, g-max and sampling from the simulation's
    // own copy, so the accepted values are carried over now; a changed cell
    // rebuilds the crystal and the specimen's cell with it. The state word
    // stays what the dialog left.
    const std::uint16_t state = std::uint16_t(doc.Simulation()->CalculationState());
    // Saved apart from the simulation's word because the two can differ: setStackingSequence, for
    // one, writes only the document's.
    const std::uint16_t documentState = doc.calculationState;
    // Read after the dialog has closed, because Commit raises this flag when a length or gamma
    // changes by more than 1 %.
    const bool cellChanged = doc.Crystal()->structureChanged;
    ApplyDocumentChanges(doc, cellChanged, cellChanged);
    // Both words are put back after the rebuild, which must not decide which results still count.
    // The cast changes the type only; the 16 bits stay the same.
    doc.Simulation()->SetCalculationState(std::int16_t(state));
    doc.calculationState = documentState;
    return dialog.SpecimenChanged();
}
