/*
 * Two dialogs decide how a thickness and focus series is laid out as a montage, both writing into
 * one shared settings record. TMontageDialog picks the layout, separations and start position, and
 * opens TMontageOptionsDialog when the user-defined layout is clicked. The inner dialog hands its
 * ranges to FillUserMontage, which checks them and fills the grid with image numbers counted from
 * 1. The outer OK stores its own choices and then calls FillMontageGrid on the record.
 * RunMontageDialog supplies the size of the series, never less than one by one.
 */
#include "simulation/dialogs/MontageDialogs.h"

#include <algorithm>

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "simulation/dialogs/DialogFields.h"
#include "simulation/dialogs/SimulatedImageSettings.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"

using namespace SimulationDialogFields;

namespace MontageDialogsForm {
// The dialog owns the box. The slots are connected through QDialog but are virtual, so OK reaches
// the accept override of the dialog passed in, with its checks.
QDialogButtonBox* OkCancel(QDialog* d)
{
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, d);
    box->setObjectName(QStringLiteral("buttonBox"));
    QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return box;
}
// Saturates where a bare cast would wrap: 40000 becomes 32767 and not -25536.
std::int16_t Clamp16(int v) { return std::int16_t(std::clamp(v, -32768, 32767)); }
} // namespace MontageDialogsForm

// Every check comes before the first write to the record, so a refused range leaves the previous
// user layout whole. The arguments nt and nf are the lengths of the thickness and focus series.
bool FillUserMontage(TSimulatedImageSettings& s, int nt, int nf, int fStart, int fStep, int fEnd, int tStart,
                     int tStep, int tEnd, int orientation, QString& error)
{
    // A step of 0 is read as 1. Together with the refusal of negative steps this keeps the
    // divisions below defined and makes the filling loops end.
    if (fStep == 0)
        fStep = 1;
    if (tStep == 0)
        tStep = 1;
    if (fStep < 0 || tStep < 0) {
        error = QStringLiteral("The increments of the montage must be positive");
        return false;
    }
    // Positions count from 1, and an empty series is treated as one of length 1. A start beyond
    // its end passes this test and gives a count of 0, hence an empty montage.
    if (fStart < 1 || fEnd > std::max(nf, 1) || tStart < 1 || tEnd > std::max(nt, 1)) {
        error = QStringLiteral("The montage may only hold focus values 1 to %1 and thicknesses 1 to %2")
                    .arg(std::max(nf, 1))
                    .arg(std::max(nt, 1));
        return false;
    }
    // Counts the values actually reached, which need not include the end: start 2, step 3, end 10
    // gives 8 / 3 + 1 = 3, namely 2, 5 and 8.
    const int focusCount = fEnd >= fStart ? (fEnd - fStart) / fStep + 1 : 0;
    const int thicknessCount = tEnd >= tStart ? (tEnd - tStart) / tStep + 1 : 0;
    // Orientation 0 puts focus across and thickness down; any other value swaps the two.
    const int columns = orientation == 0 ? focusCount : thicknessCount;
    const int rows = orientation == 0 ? thicknessCount : focusCount;
    // The loops below index the grid without a further check, so this limit is what keeps them
    // inside it.
    if (columns > TSimulatedImageSettings::kGridSize || rows > TSimulatedImageSettings::kGridSize) {
        error = QStringLiteral("The montage holds at most 100 rows and 100 columns of images");
        return false;
    }
    // The highest image number is nf times nt, and the grid holds 16-bit numbers.
    if (long(nf) * long(nt) > 32767) {
        error = QStringLiteral("The series has too many images for a montage");
        return false;
    }
    s.focusStart = std::int16_t(fStart);
    s.focusIncrement = std::int16_t(fStep);
    s.focusEnd = std::int16_t(fEnd);
    s.thicknessStart = std::int16_t(tStart);
    s.thicknessIncrement = std::int16_t(tStep);
    s.thicknessEnd = std::int16_t(tEnd);
    s.userOrientation = orientation;
    // Image numbers start at 1, so 0 is free to mean a cell without an image. Clearing first
    // removes what a larger earlier layout left behind.
    for (auto& row : s.grid)
        row.fill(0);
    // Images are numbered with focus running fastest. With nf = 5, focus 1 to 5 in steps of 2 and
    // thickness 1 to 2, orientation 0 gives the rows 1 3 5 and 6 8 10; orientation 1 gives the
    // same numbers with rows and columns exchanged.
    int t = tStart;
    for (int i = 0; t <= tEnd; ++i, t += tStep) {
        int f = fStart;
        for (int j = 0; f <= fEnd; ++j, f += fStep) {
            const int r = orientation == 0 ? i : j;
            const int c = orientation == 0 ? j : i;
            s.grid[size_t(r)][size_t(c)] = std::int16_t(f + (t - 1) * nf);
        }
    }
    s.userColumns = std::int16_t(columns);
    s.userRows = std::int16_t(rows);
    return true;
}

// ---- user-defined layout ----

TMontageOptionsDialog::TMontageOptionsDialog(TSimulatedImageSettings& s, int nt, int nf, QWidget* parent)
    : QDialog(parent), fSettings(s), fNumThicknesses(nt), fNumFocus(nf)
{
    setObjectName(QStringLiteral("TMontageOptionsDialog"));
    setWindowTitle(QStringLiteral("Montage Options"));
    setFixedSize(365, 243);
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Montage Calculated Images"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* g = new QGridLayout(group);
    AddLabel(g, QStringLiteral("Starting #"), 0, 1, group);
    AddLabel(g, QStringLiteral("Increment"), 0, 2, group);
    AddLabel(g, QStringLiteral("Ending #"), 0, 3, group);
    AddLabel(g, QStringLiteral("Defocus"), 1, 0, group);
    AddLabel(g, QStringLiteral("Thickness"), 2, 0, group);
    // The ends always open at the whole series, in the record too.
    s.focusEnd = MontageDialogsForm::Clamp16(nf);
    s.thicknessEnd = MontageDialogsForm::Clamp16(nt);
    // The fields are filled from the record, so the two ends must have been set before this point.
    AddEdit(g, "startFocus", 1, 1, group)->setText(FormatInt(s.focusStart));
    AddEdit(g, "incrementFocus", 1, 2, group)->setText(FormatInt(s.focusIncrement));
    AddEdit(g, "endFocus", 1, 3, group)->setText(FormatInt(s.focusEnd));
    AddEdit(g, "startThickness", 2, 1, group)->setText(FormatInt(s.thicknessStart));
    AddEdit(g, "incrementThickness", 2, 2, group)->setText(FormatInt(s.thicknessIncrement));
    AddEdit(g, "endThickness", 2, 3, group)->setText(FormatInt(s.thicknessEnd));
    auto* focusAcross = new QRadioButton(QStringLiteral("Defocus Across/ Thickness Down"), group);
    focusAcross->setObjectName(QStringLiteral("focusAcross"));
    auto* thicknessAcross = new QRadioButton(QStringLiteral("Thickness Across/ Defocus Down"), group);
    thicknessAcross->setObjectName(QStringLiteral("thicknessAcross"));
    // With the user layout current neither is checked.
    auto* exclusive = new QButtonGroup(this);
    exclusive->addButton(focusAcross);
    exclusive->addButton(thicknessAcross);
    exclusive->setExclusive(s.layout != 2);
    focusAcross->setChecked(s.layout == 0);
    thicknessAcross->setChecked(s.layout == 1);
    // Switched back on after the initial checks, so that from the first click one button excludes
    // the other.
    exclusive->setExclusive(true);
    g->addWidget(focusAcross, 3, 0, 1, 4);
    g->addWidget(thicknessAcross, 4, 0, 1, 4);
    outer->addWidget(group);
    outer->addWidget(MontageDialogsForm::OkCancel(this));
}

void TMontageOptionsDialog::accept()
{
    if (!NumberFieldsAccepted(this))
        return;
    auto read = [this](const char* name) { return LeadingInt(Find<QLineEdit>(this, name)->text()); };
    // Anything but a checked focusAcross counts as 1, thickness across, including the case where
    // neither button is checked.
    const int orientation = Find<QRadioButton>(this, "focusAcross")->isChecked() ? 0 : 1;
    QString error;
    // Writes to the record directly. On refusal nothing has been stored and the dialog stays open.
    // The record's layout code is not set here; the outer dialog does that on its own OK.
    if (!FillUserMontage(fSettings, fNumThicknesses, fNumFocus, read("startFocus"), read("incrementFocus"),
                         read("endFocus"), read("startThickness"), read("incrementThickness"), read("endThickness"),
                         orientation, error)) {
        ShowAlert(error);
        return;
    }
    QDialog::accept();
}

// ---- montage options ----

TMontageDialog::TMontageDialog(TSimulatedImageSettings& s, int nt, int nf, QWidget* parent)
    : QDialog(parent), fSettings(s), fNumThicknesses(nt), fNumFocus(nf)
{
    setObjectName(QStringLiteral("TMontageDialog"));
    setWindowTitle(QStringLiteral("Montage Options"));
    resize(390, 297);
    auto* outer = new QVBoxLayout(this);
    auto* layout = new QGroupBox(QStringLiteral("Layout options"), this);
    layout->setObjectName(QStringLiteral("groupBox"));
    auto* lv = new QVBoxLayout(layout);
    const char* names[3] = {"defocusAcross", "thicknessAcross", "custom"};
    const char* texts[3] = {"Defocus Horizontal/ Thickness Vertical", "Thickness Horizontal/ Defocus Vertical",
                            "User Defined Layout (Click to Display and Set)"};
    // The index doubles as the layout code in the record, so the order of both arrays is fixed: 0
    // defocus across, 1 thickness across, 2 user-defined.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(QLatin1String(texts[i]), layout);
        b->setObjectName(QLatin1String(names[i]));
        b->setChecked(s.layout == i);
        lv->addWidget(b);
    }
    outer->addWidget(layout);
    auto* montage = new QGroupBox(QStringLiteral("Automatically montage images"), this);
    montage->setObjectName(QStringLiteral("montage"));
    montage->setCheckable(true);
    montage->setChecked(s.automaticMontage);
    auto* g = new QGridLayout(montage);
    AddLabel(g, QStringLiteral("Starting Location of the Montage:"), 0, 0, montage);
    AddEdit(g, "startX", 0, 1, montage)->setText(FormatInt(s.startX));
    AddEdit(g, "startY", 0, 2, montage)->setText(FormatInt(s.startY));
    AddLabel(g, QStringLiteral("Horizontal Separation of Images (pixels)"), 1, 0, montage);
    AddEdit(g, "dx", 1, 1, montage)->setText(FormatInt(s.horizontalSeparation));
    AddLabel(g, QStringLiteral("Vertical Separation of Images (pixels)"), 2, 0, montage);
    AddEdit(g, "dy", 2, 1, montage)->setText(FormatInt(s.verticalSeparation));
    outer->addWidget(montage);
    outer->addWidget(MontageDialogsForm::OkCancel(this));
    // Connected to clicked and not to toggled: checking the button in the loop above does not open
    // the inner dialog, while clicking it again when it is already checked does.
    connect(Find<QRadioButton>(this, "custom"), &QRadioButton::clicked, this, &TMontageDialog::SetUserMontage);
}

void TMontageDialog::SetUserMontage(bool checked)
{
    if (!checked)
        return;
    // Its OK writes the user layout into the record at once.
    TMontageOptionsDialog dialog(fSettings, fNumThicknesses, fNumFocus, this);
    // The result is not needed, as the inner OK has already stored its layout. Cancel in the outer
    // dialog does not undo it.
    RunModalDialog(&dialog);
}

void TMontageDialog::accept()
{
    if (!NumberFieldsAccepted(this))
        return;
    auto read = [this](const char* name) { return LeadingInt(Find<QLineEdit>(this, name)->text()); };
    const int dx = read("dx"), dy = read("dy"), x = read("startX"), y = read("startY");
    // Negative gaps would lay images over each other, negative starts outside the window.
    if (dx < 0 || dy < 0 || x < 0 || y < 0 || dx > 32767 || dy > 32767 || x > 32767 || y > 32767) {
        ShowAlert("The montage start and separations must be 0 or more pixels");
        return;
    }
    // The distances below are stored even when automatic montage is off; an unchecked group box
    // only disables its fields, whose texts can still be read.
    fSettings.automaticMontage = Find<QGroupBox>(this, "montage")->isChecked();
    // The values are known to lie in 0 to 32767 here, so the clamp only narrows the type.
    fSettings.horizontalSeparation = MontageDialogsForm::Clamp16(dx);
    fSettings.verticalSeparation = MontageDialogsForm::Clamp16(dy);
    fSettings.startX = MontageDialogsForm::Clamp16(x);
    fSettings.startY = MontageDialogsForm::Clamp16(y);
    if (Find<QRadioButton>(this, "defocusAcross")->isChecked())
        fSettings.layout = 0;
    else if (Find<QRadioButton>(this, "thicknessAcross")->isChecked())
        fSettings.layout = 1;
    else
        fSettings.layout = 2;
    // Must follow the assignments above, because it is given the record with the newly chosen
    // layout.
    FillMontageGrid(fSettings, fNumThicknesses, fNumFocus);
    QDialog::accept();
}

bool RunMontageDialog(TSimulationDocument& doc, TSimulatedImageSettings& settings, QWidget* parent)
{
    // Without a simulation the dialog still opens, for a series of one image.
    TSimulation* sim = doc.Simulation();
    // The series the display lays out: the count member lags behind a range set by a script.
    const int nt = sim ? std::max(1, int(sim->OutputThicknesses().size())) : 1;
    const int nf = sim ? std::max(1, int(sim->FocusValues().size())) : 1;
    TMontageDialog dialog(settings, nt, nf, parent);
    dialog.setWindowTitle(QStringLiteral("Set Montage Options for ") + doc.baseName);
    // False means the outer dialog was not accepted, not that the record is unchanged: a user
    // layout confirmed in the inner dialog stays in it.
    return RunModalDialog(&dialog) == QDialog::Accepted;
}
