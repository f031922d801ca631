/*
 * Edits the alignment settings in a TIERecord: cross-correlation, or phase correlation with its
 * cut-off, sampling and optional focus step and voltage. The constructor copies the record into
 * widgets that are not kept as members; accept() finds them again by object name and writes back
 * what the chosen method uses. The names therefore tie the two methods together and must be
 * changed in both. The record is read without a null test, so the caller has to pass a valid one.
 */
#include "imagewindow/dialogs/TRunAlignImageStackDialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "fileformats/open/TIERecord.h"

namespace run_align_stack_dialog {

// The object name given here is the key by which FieldValue later finds the field.
QLineEdit* Field(QWidget* parent, const char* name, const QString& text)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

// A row of a label, a field and its unit.
void AddRow(QVBoxLayout* layout, QWidget* parent, const char* label, QLineEdit* field, QLabel* unit)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QLatin1String(label), parent));
    row->addWidget(field);
    // The unit is optional; with null the row ends at the field.
    if (unit)
        row->addWidget(unit);
    layout->addLayout(row);
}

QLabel* Unit(QWidget* parent, const char* text, const char* name = nullptr)
{
    auto* label = new QLabel(QLatin1String(text), parent);
    if (name)
        label->setObjectName(QLatin1String(name));
    return label;
}

// findChild searches all levels below the dialog, so fields nested in the group boxes are found as
// well. A name that matches no field gives 0, just like unreadable text, so a mistyped name shows
// up only as a zero in the record.
float FieldValue(const QWidget* dialog, const char* name)
{
    const auto* edit = dialog->findChild<QLineEdit*>(QLatin1String(name));
    return edit ? edit->text().trimmed().toFloat() : 0.0f;  // not a number: 0
}

} // namespace run_align_stack_dialog

TRunAlignImageStackDialog::TRunAlignImageStackDialog(TIERecord* record, QWidget* parent)
    : QDialog(parent), fRecord(record)
{
    using namespace run_align_stack_dialog;
    setObjectName(QStringLiteral("TRunAlignImageStackDialog"));
    setWindowTitle(QStringLiteral("Align Image Stack"));
    setFixedSize(483, 307);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);

    auto* outer = new QVBoxLayout(this);
    auto* options = new QGroupBox(QStringLiteral("Alignment Options"), this);
    auto* v = new QVBoxLayout(options);
    auto* cross = new QRadioButton(QStringLiteral("Align by Cross Correlation"), options);
    cross->setObjectName(QStringLiteral("crossCorrelation"));
    auto* phase = new QRadioButton(QStringLiteral("Align by Phase Correlation"), options);
    phase->setObjectName(QStringLiteral("phaseCorrelation"));
    // A method other than 0 or 1 turns neither on.
    cross->setAutoExclusive(false);
    phase->setAutoExclusive(false);
    cross->setChecked(record->alignmentMethod == 0);
    phase->setChecked(record->alignmentMethod == 1);
    // Exclusivity returns before the user can click, so that choosing one method clears the other.
    cross->setAutoExclusive(true);
    phase->setAutoExclusive(true);
    v->addWidget(cross);
    v->addWidget(phase);

    auto* parameters = new QGroupBox(QStringLiteral("Phase Correlation Parameters"), options);
    auto* pv = new QVBoxLayout(parameters);
    QLabel* frequencyUnit = Unit(parameters, "of range", "frequencyUnit");
    // The unit is chosen once, from the sampling in the record: exactly 0.2f keeps "of range",
    // other values show "1/A". Typing a new sampling does not change the label.
    if (record->sampling != 0.2f)
        frequencyUnit->setText(QStringLiteral("1/A"));
    // The cut-off is shown with two significant digits, so 0.667 appears as 0.67, and accept()
    // reads back the text shown.
    AddRow(pv, parameters, "Frequency Cutoff",
           Field(parameters, "cutoff", QString::number(record->phaseCorrelationCutoff, 'g', 2)), frequencyUnit);
    AddRow(pv, parameters, "Image Sampling", Field(parameters, "sampling", QString::number(record->sampling, 'g', 6)),
           Unit(parameters, "[A/px]"));
    auto* focus = new QGroupBox(QStringLiteral("Optional Focus Shift / Voltage"), parameters);
    focus->setObjectName(QStringLiteral("useFocusShift"));
    // The group box's own check mark stands for useFocusShift. Unchecking it disables the two
    // fields inside, but they keep their text.
    focus->setCheckable(true);
    focus->setChecked(record->useFocusShift);
    auto* fh = new QVBoxLayout(focus);
    AddRow(fh, focus, "Estimated shift per image",
           Field(focus, "focusShift", QString::number(record->microscope.focusIncrement, 'g', 6)), Unit(focus, "Angstrom   "));
    AddRow(fh, focus, "", Field(focus, "voltage", QString::number(record->microscope.voltage, 'g', 6)), Unit(focus, "kV"));
    pv->addWidget(focus);
    auto* indent = new QHBoxLayout;
    indent->addSpacing(20);
    indent->addWidget(parameters);
    v->addLayout(indent);
    outer->addWidget(options);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TRunAlignImageStackDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons, 0, Qt::AlignRight);
}

void TRunAlignImageStackDialog::accept()
{
    using namespace run_align_stack_dialog;
    const auto* cross = findChild<QRadioButton*>(QStringLiteral("crossCorrelation"));
    // Whatever is not cross-correlation becomes 1. A record that came in with method 2 opens with
    // neither button on, and OK without a choice stores 1.
    fRecord->alignmentMethod = cross && cross->isChecked() ? 0 : 1;
    if (fRecord->alignmentMethod == 1) {
        fRecord->phaseCorrelationCutoff = FieldValue(this, "cutoff");
        fRecord->sampling = FieldValue(this, "sampling");
        const auto* focus = findChild<QGroupBox*>(QStringLiteral("useFocusShift"));
        fRecord->useFocusShift = focus && focus->isChecked();
        if (fRecord->useFocusShift) {
            fRecord->microscope.focusIncrement = FieldValue(this, "focusShift");
            // The voltage is set through SetVoltage, unlike the other settings, which are assigned
            // directly; keep to that route when changing this.
            fRecord->microscope.SetVoltage(FieldValue(this, "voltage"));
        }
    }
    QDialog::accept();
}
