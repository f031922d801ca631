/*
 * Builds one form for two kinds of through-focus reconstruction and carries its values into the
 * caller's run. Widgets are reached by object name, so the strings given at construction and those
 * used in later lookups must agree. The series is edited in place in the run, while sampling and
 * optics stay as text in the fields until OK. Choosing a microscope therefore only rewrites
 * fields. On OK the series is verified first, then the numbers are parsed, and sampling and
 * microscope are stored once nothing can be refused any more.
 */
#include "simulation/dialogs/ReconstructionRunDialogs.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "simulation/dialogs/CustomizeReconstructionDialog.h"

namespace ReconstructionRunDialogParts {

// Six significant digits in the shorter of fixed or exponent form: 300 gives "300", 1234567 gives
// "1.23457e+06".
QString Number(double v) { return QString::number(v, 'g', 6); }

// The object name is what Field() later searches for. The label is decoded as UTF-8 because
// several labels contain the letter Å.
QLineEdit* Edit(QFormLayout* form, QWidget* parent, const char* name, const char* label, const QString& text)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    form->addRow(QString::fromUtf8(label), e);
    return e;
}

} // namespace ReconstructionRunDialogParts

TReconstructionRunDialog::TReconstructionRunDialog(TReconstructionRun& run, TMicroscope* defaultMicroscope,
                                                   bool gerchbergSaxton, QWidget* parent,
                                                   const QList<TMicroscopeListEntry>& microscopes,
                                                   std::vector<TOfferedImageStack> offered)
    : QDialog(parent), fRun(run), fDefault(defaultMicroscope), fGerchbergSaxton(gerchbergSaxton),
      fMicroscopes(microscopes), fOffered(std::move(offered))
{
    using namespace ReconstructionRunDialogParts;
    setObjectName(gerchbergSaxton ? QStringLiteral("TRunGSReconstructionDialog")
                                  : QStringLiteral("TRunShiskeFilterDialog"));
    setWindowTitle(gerchbergSaxton ? QStringLiteral("Gerchberg-Saxton Through Focus Reconstruction")
                                   : QStringLiteral("Shiske Through Focus Potential Reconstruction"));
    // Closing this dialog must not end the application, even if it is the last window open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Every opening starts without a series.
    ResetReconstructionSeries(fRun.series);
    // Bound to the run's own series after the reset, so the fields below start with the reset
    // values.
    const TReconstructionSeries& s = run.series;

    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* pick = new QPushButton(QStringLiteral("Select Starting File for the Reconstruction..."), this);
    pick->setObjectName(QStringLiteral("selectImage"));
    connect(pick, &QPushButton::clicked, this, &TReconstructionRunDialog::selectReconstructionSeries);
    top->addWidget(pick);
    top->addStretch(1);
    auto* stackLabel = new QLabel(QStringLiteral("or Select a displayed Image Stack"), this);
    stackLabel->setObjectName(QStringLiteral("imageStackLabel"));
    fStackChoice = new QComboBox(this);
    fStackChoice->setObjectName(QStringLiteral("selectDisplayedImageStack"));
    // The placeholder takes index 0, which puts offered stack i at list index i + 1.
    fStackChoice->addItem(QStringLiteral("- - - -"));
    for (const TOfferedImageStack& o : fOffered)
        fStackChoice->addItem(o.title);
    stackLabel->setEnabled(!fOffered.empty());
    fStackChoice->setEnabled(!fOffered.empty());
    top->addWidget(stackLabel);
    top->addWidget(fStackChoice);
    outer->addLayout(top);

    auto* form = new QFormLayout();
    outer->addLayout(form);
    Edit(form, this, "baseName", "Base Name", s.baseName);
    auto* file = new QLabel(QFileInfo(s.firstFile).fileName(), this);
    file->setObjectName(QStringLiteral("fileName"));
    form->addRow(QStringLiteral("File Name"), file);
    Edit(form, this, "numImages", "# Images in Series", QString::number(s.numImages));
    Edit(form, this, "increment", "Image Number Increment", QString::number(s.increment));
    Edit(form, this, "startingFocus", "First Focus [Å]", Number(s.firstFocus));
    Edit(form, this, "focusStep", "Focus Step [Å]", Number(s.focusStep));
    // These two captions are made by hand and named, because ShowNumbers() hides and shows each
    // caption together with its field.
    for (const auto& [name, label] : {std::pair{"startingNumber", "Starting Number"},
                                      std::pair{"endingNumber", "Ending Number"}}) {
        auto* caption = new QLabel(QString::fromLatin1(label), this);
        caption->setObjectName(QLatin1String(name) + QStringLiteral("Label"));
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        form->addRow(caption, e);
    }
    Edit(form, this, "sampling", "Image Sampling [Å/px]", Number(run.sampling));
    auto* simulated = new QCheckBox(QStringLiteral("Simulated Images (no alignment/noise processing"), this);
    simulated->setObjectName(QStringLiteral("imagesAreSimulated"));
    simulated->setChecked(s.imagesAreSimulated);
    form->addRow(simulated);
    auto* align = new QGroupBox(QStringLiteral("Align Images"), this);
    align->setObjectName(QStringLiteral("alignImages"));
    align->setCheckable(true);
    align->setChecked(s.alignImages);
    form->addRow(align);
    auto* customize = new QPushButton(QStringLiteral("Customize Reconstruction..."), this);
    customize->setObjectName(QStringLiteral("customizeReconstruction"));
    connect(customize, &QPushButton::clicked, this, &TReconstructionRunDialog::customizeReconstruction);
    form->addRow(customize);

    auto* optics = new QGroupBox(QStringLiteral("Microscope Parameters"), this);
    optics->setObjectName(QStringLiteral("groupBox_4"));
    auto* opticsForm = new QFormLayout(optics);
    // The six optics fields start empty; ShowOptics() fills them below, once they all exist.
    Edit(opticsForm, optics, "voltage", "Voltage [kV]", QString());
    Edit(opticsForm, optics, "cs", "Cs [mm]", QString());
    Edit(opticsForm, optics, "cs5", "Cs5 [mm]", QString());
    Edit(opticsForm, optics, "focusSpread", "Focus Spread [Å]", QString());
    Edit(opticsForm, optics, "divergence", "Divergence [mrad]", QString());
    Edit(opticsForm, optics, "aperture", "Lens Aperture [1/Å]", QString());
    auto* choose = new QLabel(QStringLiteral("Change (if Desired) to a Pre-Defined Microscope"), optics);
    choose->setWordWrap(true);
    fMicroscopeChoice = new QComboBox(optics);
    fMicroscopeChoice->setObjectName(QStringLiteral("selectMicroscope"));
    opticsForm->addRow(choose, fMicroscopeChoice);
    outer->addWidget(optics);
    ShowOptics(run.microscope);

    auto* asDefault = new QCheckBox(QStringLiteral("Make these the default microscope"), this);
    asDefault->setObjectName(QStringLiteral("setDefaultMicroscope"));
    // Without a default microscope there is nothing the tick could change, so the box is disabled.
    asDefault->setEnabled(fDefault != nullptr);
    outer->addWidget(asDefault);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &TReconstructionRunDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(box);
    // OkButton() finds the button through the button box, so this and EnableRun() have to come
    // after the box is created and named.
    OkButton()->setText(gerchbergSaxton ? QStringLiteral("Run") : QStringLiteral("Reconstruct"));

    ShowNumbers(false);
    EnableRun();
    SetupMicroscopeChoice();
    // Connected after the list is filled, since adding the first item already changes the current
    // index and would call the slot during construction.
    connect(fStackChoice, &QComboBox::currentIndexChanged, this,
            &TReconstructionRunDialog::selectReconstructionImageStack);
    // From here on selectMicroscope() acts on a choice; before this it returns at once.
    fReady = true;
}

// The search goes through nested children too, so fields inside the optics group are found as
// well. The result is null for an unknown name, and callers use it unchecked: renaming a field
// means changing its lookups.
QLineEdit* TReconstructionRunDialog::Field(const char* name) const
{
    return findChild<QLineEdit*>(QLatin1String(name));
}

QPushButton* TReconstructionRunDialog::OkButton() const
{
    return findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok);
}

// The form shows mm and mrad, so the aberrations are scaled by 1e-7 and the divergence by 1000: a
// cs3 of 1.2e7 reads 1.2, and a divergence of 0.0005 reads 0.5.
void TReconstructionRunDialog::ShowOptics(const TMicroscope& m)
{
    using ReconstructionRunDialogParts::Number;
    Field("voltage")->setText(Number(m.voltage));
    Field("cs")->setText(Number(m.cs3 * 1e-7));
    Field("cs5")->setText(Number(m.cs5 * 1e-7));
    Field("focusSpread")->setText(Number(m.focusSpread));
    Field("divergence")->setText(Number(m.divergence * 1000.0));
    Field("aperture")->setText(Number(m.objectiveApertureOuter));
}

// List entries already hold the units of the form, so unlike in ShowOptics() nothing is scaled.
void TReconstructionRunDialog::ShowEntry(const TMicroscopeListEntry& e)
{
    using ReconstructionRunDialogParts::Number;
    Field("voltage")->setText(Number(e.voltage));
    Field("cs")->setText(Number(e.cs));
    Field("cs5")->setText(Number(e.cs5));
    Field("focusSpread")->setText(Number(e.focusSpread));
    Field("divergence")->setText(Number(e.divergence));
    Field("aperture")->setText(Number(e.aperture));
}

// "Default (name)", a separator, then the predefined microscopes; the run's
// microscope is found by name, letter case aside.
void TReconstructionRunDialog::SetupMicroscopeChoice()
{
    fMicroscopeChoice->clear();
    const QString defaultName = fDefault ? QString::fromStdString(fDefault->name) : QString();
    fMicroscopeChoice->addItem(QStringLiteral("Default (") + defaultName + QLatin1Char(')'));
    // The separator counts as an item at index 1, so predefined microscope i sits at index i + 2.
    fMicroscopeChoice->insertSeparator(1);
    for (const TMicroscopeListEntry& e : fMicroscopes)
        fMicroscopeChoice->addItem(e.name);
    const QString runName = QString::fromStdString(fRun.microscope.name);
    int current = 0;
    // The default wins when the run's microscope has its name, even if a predefined one has that
    // name too. Index 0 also remains when no name matches.
    if (!fDefault || runName.compare(defaultName, Qt::CaseInsensitive) != 0)
        for (int i = 0; i < fMicroscopes.size(); ++i)
            if (runName.compare(fMicroscopes[i].name, Qt::CaseInsensitive) == 0) {
                current = i + 2;
                break;
            }
    // Selected before the signal is connected, so the run's own optics stay in the fields and are
    // not replaced by the values of the predefined microscope of the same name.
    fMicroscopeChoice->setCurrentIndex(current);
    // With click focus only, the Tab key passes over this list in the Shiske form.
    fMicroscopeChoice->setFocusPolicy(fGerchbergSaxton ? Qt::StrongFocus : Qt::ClickFocus);
    connect(fMicroscopeChoice, &QComboBox::currentIndexChanged, this, &TReconstructionRunDialog::selectMicroscope);
}

void TReconstructionRunDialog::selectMicroscope(int index)
{
    // Index 1 is the separator and a negative index means no selection; neither stands for a
    // microscope.
    if (!fReady || index == 1 || index < 0)
        return;
    // The Shiske form finds its microscope by the entry's text, the
    // Gerchberg-Saxton form by its position.
    if (!fGerchbergSaxton) {
        const QString text = fMicroscopeChoice->itemText(index);
        if (text.contains(QStringLiteral("Default"))) {
            if (fDefault)
                ShowOptics(*fDefault);
            return;
        }
        for (const TMicroscopeListEntry& e : fMicroscopes)
            if (e.name == text) {
                ShowEntry(e);
                return;
            }
        return;
    }
    // Undoes the offset of the list: with three predefined microscopes, indices 2 to 4 map to
    // entries 0 to 2, and the bound check refuses anything beyond.
    if (index == 0) {
        if (fDefault)
            ShowOptics(*fDefault);
    } else if (index - 2 < fMicroscopes.size()) {
        ShowEntry(fMicroscopes[index - 2]);
    }
}

// The range fields apply to a stack series only. Indices are kept from 0 and shown from 1, so a
// range of 0 to 19 reads 1 and 20. Hiding the fields also matters to accept(), which reads them
// only when they are not hidden.
void TReconstructionRunDialog::ShowNumbers(bool stackSeries)
{
    for (const char* name : {"startingNumber", "endingNumber", "startingNumberLabel", "endingNumberLabel"})
        if (auto* w = findChild<QWidget*>(QLatin1String(name)))
            w->setVisible(stackSeries);
    if (stackSeries) {
        Field("startingNumber")->setText(QString::number(fRun.series.firstIndex + 1));
        Field("endingNumber")->setText(QString::number(fRun.series.lastIndex + 1));
    }
}

void TReconstructionRunDialog::ShowSeriesFocus()
{
    using ReconstructionRunDialogParts::Number;
    const TReconstructionSeries& s = fRun.series;
    // Per-image values have no common step, so the first value is shown with "N/A" as the step;
    // VerifySeries() recognises that text. An empty list falls back to first focus and step.
    if (s.perImageFocus && !s.focus.empty()) {
        Field("startingFocus")->setText(Number(s.focus.front()));
        Field("focusStep")->setText(QStringLiteral("N/A"));
    } else {
        Field("startingFocus")->setText(Number(s.firstFocus));
        Field("focusStep")->setText(Number(s.focusStep));
    }
}

void TReconstructionRunDialog::EnableRun()
{
    const bool ready = fRun.series.seriesReady;
    QPushButton* ok = OkButton();
    // The button is made default and given focus only with a ready series, so that Enter can then
    // start the run.
    ok->setEnabled(ready);
    ok->setDefault(ready);
    ok->setAutoDefault(ready);
    if (ready)
        ok->setFocus(Qt::OtherFocusReason);
    findChild<QPushButton*>(QStringLiteral("customizeReconstruction"))->setEnabled(ready);
}

// Takes the series fields from the form into the run and shows the reason when they are refused.
// The base name is written before the check, so a caller that needs the old series after a refusal
// must keep a copy, as accept() does.
bool TReconstructionRunDialog::VerifySeries()
{
    TReconstructionSeries& s = fRun.series;
    s.baseName = Field("baseName")->text();
    // "N/A" stands for the step while per-image values are in force: the
    // step stays for when they are switched off again.
    QString step = Field("focusStep")->text();
    if (s.perImageFocus && step.trimmed() == QLatin1String("N/A"))
        step = ReconstructionRunDialogParts::Number(s.focusStep);
    QString message;
    if (VerifyReconstructionSeries(s, Field("numImages")->text(), Field("increment")->text(),
                                   Field("startingFocus")->text(), step, !fGerchbergSaxton, message))
        return true;
    ShowAlert(message);
    return false;
}

void TReconstructionRunDialog::customizeReconstruction()
{
    // The form's current count, increment and focus go into the series first, so that the
    // customize dialog works on what the user sees.
    if (!VerifySeries())
        return;
    const bool before = fRun.series.perImageFocus;
    TCustomizeExitWaveReconstructionDialog dialog(fRun.series, this);
    RunModalDialog(&dialog);
    // The focus fields are rewritten if per-image values are in force now or were before. The
    // second case replaces "N/A" with the kept step after they are switched off.
    if (fRun.series.perImageFocus || before)
        ShowSeriesFocus();
}

void TReconstructionRunDialog::accept()
{
    // The series is checked on a copy: a refused OK leaves the run as it was.
    const TReconstructionSeries kept = fRun.series;
    // Only the series is changed while checks can still fail, and every refusal below puts the
    // kept copy back. Sampling and optics are gathered in local variables and reach the run at the
    // end.
    TReconstructionSeries& s = fRun.series;
    if (!VerifySeries()) {
        fRun.series = kept;
        return;
    }
    // Ties a field's object name to the name used in the alert and to the variable that receives
    // the number.
    struct TNamed {
        const char* field;
        const char* label;
        float* value;
    };
    TReconstructionOptics optics;
    float sampling = 0;
    const TNamed numbers[] = {
        {"sampling", "Sampling", &sampling},         {"voltage", "Voltage", &optics.voltage},
        {"cs", "Cs", &optics.cs},                    {"cs5", "Cs5", &optics.cs5},
        {"focusSpread", "Focus Spread", &optics.focusSpread}, {"divergence", "Divergence", &optics.divergence},
        {"aperture", "Objective Aperture", &optics.aperture},
    };
    // Parsing stops at the first field that is not a number, so one alert is shown at a time. An
    // empty field is refused too, and the decimal sign is a point whatever the system's locale.
    for (const TNamed& n : numbers) {
        bool ok = false;
        *n.value = Field(n.field)->text().trimmed().toFloat(&ok);
        if (!ok) {
            ShowAlert(QStringLiteral("Improper Value for %1: it is not a number.").arg(QLatin1String(n.label)));
            fRun.series = kept;
            return;
        }
    }
    // Written as a negated comparison so that "nan", which parses as a number, is refused as well.
    // If both values fail, the alert names Sampling. The other optics may be zero or negative.
    if (!(sampling > 0) || !(optics.voltage > 0)) {
        ShowAlert(QStringLiteral("Improper Value for %1: it must be greater than 0.")
                      .arg(sampling > 0 ? QStringLiteral("Voltage") : QStringLiteral("Sampling")));
        fRun.series = kept;
        return;
    }
    // isHidden() tells whether ShowNumbers() hid the field itself, whereas isVisible() would also
    // depend on the dialog being on screen.
    if (s.stackImages >= 0 && !Field("startingNumber")->isHidden() && !Field("endingNumber")->isHidden()) {
        // Stack series: the images used, counted from 1 in the fields.
        s.firstIndex = std::clamp(Field("startingNumber")->text().toInt() - 1, 0, std::max(0, s.stackImages - 1));
        // The end is clamped to no less than the start: in a stack of 20, typing 5 and 30 gives
        // indices 4 and 19, while 5 and 3 gives 4 and 4. Text that is not a number counts as 0 and
        // ends at the lower limit. The inner maximum keeps the clamp's bounds in order for an
        // empty stack.
        s.lastIndex = std::clamp(Field("endingNumber")->text().toInt() - 1, s.firstIndex, std::max(0, s.stackImages - 1));
    }
    s.imagesAreSimulated = findChild<QCheckBox*>(QStringLiteral("imagesAreSimulated"))->isChecked();
    s.alignImages = findChild<QGroupBox*>(QStringLiteral("alignImages"))->isChecked();
    // Nothing is refused after this point, so the run receives its sampling and optics together
    // with the verified series.
    fRun.sampling = sampling;
    const bool asDefault = findChild<QCheckBox*>(QStringLiteral("setDefaultMicroscope"))->isChecked();
    UseReconstructionOptics(optics, fRun.microscope, fDefault, asDefault);
    QDialog::accept();
}

// Passes no predefined microscopes and no open stacks, so the microscope list offers just the
// default and the stack list is disabled. Returns after the dialog closes; the run must outlive
// it, because the dialog holds a reference.
bool RunGSReconstructionDialog(TReconstructionRun& run, TMicroscope* defaultMicroscope, QWidget* parent)
{
    TReconstructionRunDialog dialog(run, defaultMicroscope, true, parent);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}

// Same form with the flag off, which selects the Shiske titles, the "Reconstruct" button and the
// microscope lookup by name.
bool RunShiskeFilterDialog(TReconstructionRun& run, TMicroscope* defaultMicroscope, QWidget* parent)
{
    TReconstructionRunDialog dialog(run, defaultMicroscope, false, parent);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}
