/*
 * Collects the microscope values, noise choice and iteration settings for the weak-phase
 * deconvolution and stores them in the caller's record on OK. The constructor builds the form,
 * loads the noise, iteration and display choices from the record, and then takes the microscope
 * fields from the default microscope through selectMicroscope. Picking another entry in the
 * microscope box overwrites those fields, which stay editable afterwards. accept checks everything
 * with Validate before Store writes to the record, which must outlive the dialog.
 */
#include "analysis/ui/maxent/TWPOMaximumEntropyDeconvolutionDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

#include "analysis/ui/FormPlacement.h"
#include "analysis/ui/maxent/MaxEntParameters.h"
#include "core/Alerts.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "microscope/MicroscopeList.h"
#include "microscope/TMicroscope.h"
#include "microscope/ui/MicroscopeWindows.h"

namespace maxent_wpo_dialog {

// Adds a label and an edit field to the row and returns the field. The label is read as UTF-8
// because some contain "Å"; the object names and the starting text are read as Latin-1.
QLineEdit* Field(QHBoxLayout* row, QWidget* parent, const char* label, const char* labelName, const char* name,
                 const char* text)
{
    auto* l = new QLabel(QString::fromUtf8(label), parent);
    l->setObjectName(QLatin1String(labelName));
    row->addWidget(l);
    auto* e = new QLineEdit(QLatin1String(text), parent);
    e->setObjectName(QLatin1String(name));
    row->addWidget(e);
    return e;
}

// Six significant digits without trailing zeros: 300.0 becomes "300" and 0.65 stays "0.65".
QString General(double v) { return QString::number(v, 'g', 6); }

// A field as a finite number, or false.
bool Number(const QLineEdit* field, float* value)
{
    // toFloat accepts "inf" and "nan", hence the extra finite test. On failure *value is left
    // alone, which Store relies on when it reuses one variable.
    bool ok = false;
    const float v = field->text().trimmed().toFloat(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

} // namespace maxent_wpo_dialog

TWPOMaximumEntropyDeconvolutionDialog::TWPOMaximumEntropyDeconvolutionDialog(TWPOMaxEntParameters* record,
                                                                             QWidget* parent)
    : TMaxEntDialogBase(parent), fRecord(record)
{
    using maxent_wpo_dialog::Field;
    setObjectName(QStringLiteral("TWPOMaximumEntropyDeconvolutionDialog"));
    setWindowTitle(QStringLiteral("WPO Maximum Entropy Deconvolution"));
    setFixedSize(531, 450);
    auto* scope = PlaceOnForm(this, new QGroupBox(QStringLiteral("Specify Microscope Settings")), "groupBox",
                              QRect(10, 8, 510, 94));
    auto* first = PlaceOnForm(scope, new QWidget, "layoutWidget", QRect(10, 22, 490, 30));
    auto* row1 = new QHBoxLayout(first);
    row1->setObjectName(QStringLiteral("horizontalLayout"));
    row1->setContentsMargins(0, 0, 0, 0);
    // The numbers given here are starting texts; they remain in the fields only when there is no
    // default microscope to replace them.
    fVoltage = Field(row1, first, "Voltage [kV]", "label", "voltage", "300");
    fDefocus = Field(row1, first, "Defocus [Å]", "label_7", "defocus", "-400");
    fDivergence = Field(row1, first, "Divergence [mrad]  ", "label_9", "divergence", "0.2");
    fDivergence->setFixedWidth(60);
    auto* second = PlaceOnForm(scope, new QWidget, "layoutWidget1", QRect(10, 56, 300, 30));
    auto* row2 = new QHBoxLayout(second);
    row2->setObjectName(QStringLiteral("horizontalLayout_2"));
    row2->setContentsMargins(0, 0, 0, 0);
    fCs = Field(row2, second, "Cs [mm]", "label_6", "cs", "0.65");
    fDelta = Field(row2, second, "Delta [Å]", "label_8", "delta", "20");
    fMicroscope = PlaceOnForm(scope, new QComboBox, "microscope", QRect(320, 58, 180, 26));
    fMicroscope->setFocusPolicy(Qt::StrongFocus);
    BuildNoiseGroup(QRect(10, 108, 510, 112), "layoutWidget2");
    BuildAdjustableGroup(QRect(10, 226, 510, 112));
    auto* options = PlaceOnForm(this, new QGroupBox(QStringLiteral("Options")), "groupBox_4", QRect(10, 344, 510, 58));
    fShowCTF =
        PlaceOnForm(options, new QCheckBox(QStringLiteral("Show CTF Image")), "showCTFImage", QRect(10, 26, 200, 22));
    fShowNoise = PlaceOnForm(options, new QCheckBox(QStringLiteral("Display Noise Image")), "displayNoiseImage",
                             QRect(220, 26, 200, 22));
    auto* buttons = PlaceOnForm(this, new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel),
                                "buttonBox", QRect(330, 410, 190, 32));
    connect(buttons, &QDialogButtonBox::accepted, this, &TWPOMaximumEntropyDeconvolutionDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The list needs every widget to exist already, so it stands after both Build calls. It fixes
    // the order of the Tab key, which differs from the order of creation: Cs follows the voltage
    // although it sits in the second row.
    const QList<QWidget*> tabs{fVoltage,    fCs,          fDefocus,         fDelta,      fDivergence,
                               fPercentageField, fChangeLambda, fIterations, fConjugate, fWiener,
                               fPercentage, fNoiseImage,  fNoiseBox,        fShowCTF,    fShowNoise};
    // Each step links a widget to the one before it, so the loop starts at 1 and 15 widgets take
    // 14 calls.
    for (qsizetype i = 1; i < tabs.size(); ++i)
        setTabOrder(tabs[i - 1], tabs[i]);

    const TWPOMaxEntParameters& r = *fRecord;
    FillNoise(r.noiseSource, r.percentage);
    FillAdjustable(r.settings);
    fShowCTF->setChecked(r.showCTFImage);
    fShowNoise->setChecked(r.displayNoiseImage);
    FillWindowBoxes({fNoiseBox});

    fMicroscope->clear();
    // Entry 0 is "Current", entry 1 the separator, and the known microscopes follow from 2 on.
    // selectMicroscope depends on this layout, so an entry added in front means changing its
    // offsets too.
    fMicroscope->addItem(QStringLiteral("Current"));
    fMicroscope->insertSeparator(1);
    if (const QList<TMicroscopeListEntry>* list = MicroscopeStore().list)
        for (const TMicroscopeListEntry& m : *list)
            fMicroscope->addItem(m.name);
    // Connected after the box is filled, because adding the first entry already changes the
    // current index. The signal does not come for entry 0 any more, so the fields are filled by
    // the direct call below.
    connect(fMicroscope, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TWPOMaximumEntropyDeconvolutionDialog::selectMicroscope);
    selectMicroscope(0);
}

void TWPOMaximumEntropyDeconvolutionDialog::selectMicroscope(int index)
{
    using maxent_wpo_dialog::General;
    // The default microscope supplies all five fields, the defocus included. Without one the
    // fields keep their present text.
    if (index == 0) {
        const TMicroscope* m = MicroscopeStore().defaultMicroscope;
        if (!m)
            return;
        fVoltage->setText(General(m->voltage));
        // One ångström is 1e-7 mm, so a cs3 of 6.5e6 shows as 0.65 in the field labelled mm.
        fCs->setText(General(m->cs3 * 1.0e-7));
        fDefocus->setText(General(m->focus));
        fDelta->setText(General(m->focusSpread));
        // Radians to milliradians: 0.0002 shows as 0.2.
        fDivergence->setText(General(m->divergence * 1000.0));
        return;
    }
    const QList<TMicroscopeListEntry>* list = MicroscopeStore().list;
    // The list is fetched anew on each call and the index checked against its present size. This
    // also turns away -1, the index of a box with no selection.
    if (index < 2 || !list || index - 2 >= list->size())
        return; // the separator
    // Two entries precede the list, so box index 3 means list element 1. These values go into the
    // fields without conversion, and the defocus is left as the user had it.
    const TMicroscopeListEntry& m = (*list)[index - 2];
    fVoltage->setText(General(m.voltage));
    fCs->setText(General(m.cs));
    fDelta->setText(General(m.focusSpread));
    fDivergence->setText(General(m.divergence));
}

bool TWPOMaximumEntropyDeconvolutionDialog::Validate() const
{
    using maxent_wpo_dialog::Number;
    TMaxEntSettings settings;
    if (!ReadAdjustable(settings))
        return false;
    // The numbers land in a local microscope, so a refused entry changes nothing in the record.
    TWPOMicroscope m;
    // Fields are checked in the order of this table, and the first bad one gives the alert. Each
    // row ties a field to the member it fills and to its message, so a new field needs a row here
    // and a line in Store.
    const struct {
        QLineEdit* field;
        float* value;
        const char* message;
    } fields[] = {{fVoltage, &m.voltage, "Improper Value for Voltage"},
                  {fDefocus, &m.defocus, "Improper Value for Defocus"},
                  {fDivergence, &m.divergence, "Improper Value for Divergence"},
                  {fCs, &m.cs, "Improper Value for Cs"},
                  {fDelta, &m.delta, "Improper Value for Delta"}};
    for (const auto& f : fields)
        if (!Number(f.field, f.value)) {
            ShowAlert(f.message);
            return false;
        }
    // The voltage alone must also be above zero; the others may be zero or negative, as a defocus
    // of -400 is.
    if (!(m.voltage > 0.0f)) {
        ShowAlert("Improper Value for Voltage");
        return false;
    }
    return NoiseChoiceValid();
}

// Reads the fields independently of Validate; one that does not parse, or is out of the range
// tested here, leaves its earlier value in the record.
void TWPOMaximumEntropyDeconvolutionDialog::Store()
{
    using maxent_wpo_dialog::Number;
    TWPOMaxEntParameters& r = *fRecord;
    bool ok = false;
    if (const float c = fChangeLambda->text().trimmed().toFloat(&ok); ok && c > 0.0f)
        r.settings.changeLambda = c;
    if (const int n = fIterations->text().trimmed().toInt(&ok); ok && n >= 0)
        r.settings.iterations = n;
    if (const int n = fConjugate->text().trimmed().toInt(&ok); ok && n >= 0)
        r.settings.conjugateSteps = n;
    r.percentage = Percentage();
    float v = 0.0f;
    // Number sets v only on success, and each assignment is guarded by its own call, so the value
    // of one field cannot slip into the next.
    if (Number(fVoltage, &v) && v > 0.0f)
        r.microscope.voltage = v;
    if (Number(fDefocus, &v))
        r.microscope.defocus = v;
    if (Number(fDivergence, &v))
        r.microscope.divergence = v;
    if (Number(fCs, &v))
        r.microscope.cs = v;
    if (Number(fDelta, &v))
        r.microscope.delta = v;
    r.noiseSource = NoiseSource();
    r.showCTFImage = fShowCTF->isChecked();
    r.displayNoiseImage = fShowNoise->isChecked();
    // With another noise source chosen, the image accepted earlier stays in the record.
    if (r.noiseSource == kNoiseImage)
        r.noiseImage = WindowAt(fNoiseBox);
}

void TWPOMaximumEntropyDeconvolutionDialog::accept()
{
    // Returning without calling QDialog::accept keeps the dialog open after the alert.
    if (!Validate())
        return;
    Store();
    QDialog::accept();
}
