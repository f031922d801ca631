/*
 * Fills a form of text fields and check boxes from a focus-search record and, on OK, reads them
 * back through a local copy that replaces the record as the last step before closing. The
 * constructor converts numbers to text, and accept() parses that text again, so the printed text
 * is what carries the values in between. Parsing comes first, then the record-wide validation, and
 * either can stop the path with a message in the problem label. The dialog keeps the caller's
 * record pointer without owning it, so the record must be non-null and outlive the dialog.
 */
#include "microscope/ui/TFocusSearchDialog.h"

#include "core/ui/WidgetText.h"

#include "microscope/FocusSearchRecord.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

// Writes to `value` only after a successful parse, so on failure the caller keeps its old number.
// Blanks around the number are dropped; an empty field, "1,5" (the conversion uses the C locale)
// or a number too large for a float returns false.
bool ReadFocusField(const QLineEdit* edit, float& value)
{
    bool ok = false;
    const float v = edit->text().trimmed().toFloat(&ok);
    if (ok)
        value = v;
    return ok;
}

// The form should already be installed on a widget, because the trailing label takes that widget
// as its parent.
void AddMaxRingsRow(QFormLayout* form, QLineEdit* field)
{
    // Created without a parent: addRow() makes the form its owner.
    auto* rings = new QHBoxLayout;
    rings->addWidget(field);
    rings->addWidget(new QLabel(QStringLiteral("peaks ( rings )"), form->parentWidget()));
    form->addRow(QStringLiteral("When possible use maximum "), rings);
}

namespace focus_search_dialog {
// The object name identifies the field to findChild() and style sheets, so renaming one can break
// a lookup by name.
QLineEdit* Field(const char* name, const QString& text, QWidget* parent)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    return e;
}
QCheckBox* Check(const char* name, const char* text, bool on, QWidget* parent)
{
    auto* c = new QCheckBox(QString::fromUtf8(text), parent);
    c->setObjectName(QLatin1String(name));
    c->setChecked(on);
    return c;
}
} // namespace focus_search_dialog

TFocusSearchDialog::TFocusSearchDialog(TFocusSearchRecord* record, QWidget* parent)
    : QDialog(parent), fRecord(record)
{
    using namespace focus_search_dialog;
    setWindowTitle(QStringLiteral("Find Focus Search Parameters"));
    const TFocusSearchRecord& r = *record;
    auto* grid = new QGridLayout(this);
    auto* micro = new QGroupBox(QStringLiteral("Microscope Parameters"), this);
    auto* mf = new QFormLayout(micro);
    // The printed decimals are the precision an untouched field hands back on OK: a Cs of 1.234 is
    // shown, and then read, as 1.23.
    fVoltage = Field("voltage", QString::asprintf("%.0f", double(r.voltage)), micro);
    fCs = Field("cs", QString::asprintf("%.2f", double(r.cs)), micro);
    fDelta = Field("delta", QString::asprintf("%.0f", double(r.delta)), micro);
    fDivergence = Field("divergence", QString::asprintf("%.2f", double(r.divergence)), micro);
    fCalibration = Field("calibration", QString::asprintf("%.4f", double(r.calibration)), micro);
    mf->addRow(QStringLiteral("Accelerating Voltage [kV]"), fVoltage);
    mf->addRow(QStringLiteral("Spherical Aberration Coefficient [mm]"), fCs);
    mf->addRow(QStringLiteral("Spread of Focus (Chromatic aberr.) [\u00c5]"), fDelta);
    mf->addRow(QStringLiteral("Electron beam convergence angle [mrad]"), fDivergence);
    mf->addRow(QStringLiteral("Image Scale [\u00c5/pixel]"), fCalibration);
    grid->addWidget(micro, 0, 0);

    auto* peaks = new QGroupBox(QStringLiteral("Peak Finding Criteria"), this);
    auto* pf = new QFormLayout(peaks);
    fCenterOfMass = Check("useCenterOfMass", "Use center of mass refinement", r.useCenterOfMass, peaks);
    fRemoveInner = Check("removeInnerPeak", "Always exclude inner peak ( ring )", r.removeInnerPeak, peaks);
    fExclusion = Field("exclusionRadius", QString::asprintf("%.3f", double(r.exclusionRadius)), peaks);
    fCenterRadius = Field("centerOfMassRadius", QString::asprintf("%.3f", double(r.centerOfMassRadius)), peaks);
    fMaxRings = Field("numMaxRingsToUse", QString::asprintf("%d", r.numMaxRingsToUse), peaks);
    fReport = Check("reportData", "Report data on all found peaks", r.reportData, peaks);
    pf->addRow(fCenterOfMass);
    pf->addRow(fRemoveInner);
    pf->addRow(QStringLiteral("Minimum distance between peaks [\u00c5-1]"), fExclusion);
    pf->addRow(QStringLiteral("Center of mass radius  [\u00c5-1]"), fCenterRadius);
    AddMaxRingsRow(pf, fMaxRings);
    pf->addRow(fReport);
    grid->addWidget(peaks, 0, 1);

    fRange = new QGroupBox(QStringLiteral("Use expected range of focus"), this);
    fRange->setObjectName(QStringLiteral("useFocusRange"));
    // Unchecking the group disables both focus fields but keeps their text, and accept() still
    // parses them, so they must hold numbers even when the range is off.
    fRange->setCheckable(true);
    fRange->setChecked(r.useFocusRange);
    auto* rf = new QHBoxLayout(fRange);
    fMaxFocus = Field("maxFocus", QString::asprintf("%.1f", double(r.maxFocus)), fRange);
    fMinFocus = Field("minFocus", QString::asprintf("%.1f", double(r.minFocus)), fRange);
    rf->addWidget(new QLabel(QStringLiteral("Largest Focus [ \u00c5 ]"), fRange));
    rf->addWidget(fMaxFocus);
    rf->addWidget(new QLabel(QStringLiteral("Smallest Focus [ \u00c5 ]"), fRange));
    rf->addWidget(fMinFocus);
    grid->addWidget(fRange, 1, 0);
    for (QWidget* group : {static_cast<QWidget*>(micro), static_cast<QWidget*>(peaks), static_cast<QWidget*>(fRange)})
        SetPointSize(group, 8);
    fProblem = new QLabel(this);
    fProblem->setObjectName(QStringLiteral("problem"));
    fProblem->setStyleSheet(QStringLiteral("color: #a00000"));
    fProblem->setWordWrap(true);
    grid->addWidget(fProblem, 2, 0, 1, 2);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(box, 1, 1, Qt::AlignBottom | Qt::AlignRight);
    // Connects to this class's accept(), which can refuse; Cancel goes straight to
    // QDialog::reject() and reads no field.
    connect(box, &QDialogButtonBox::accepted, this, &TFocusSearchDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The layout grows the form where the fonts need more room.
    resize(707, 278);
}

// Empty until accept() refuses something; the last reason then stays until another refusal
// replaces it.
QString TFocusSearchDialog::Problem() const { return fProblem->text(); }

void TFocusSearchDialog::accept()
{
    // Every field is checked on a copy first: a field that is not a number, or
    // a value the search cannot use (0 kV, a zero image scale), keeps the
    // dialog open with the reason and leaves the record as it was.
    TFocusSearchRecord r = *fRecord;
    // Ties a field to the member of the local copy it fills and to the name used in the message.
    struct TField {
        QLineEdit* edit;
        float* value;
        const char* name;
    };
    // Table order decides which bad field is reported first: with both voltage and Cs unreadable,
    // the message names the voltage. The pointers aim into the local `r`, so values parsed before
    // a failure vanish with it on return.
    const TField fields[] = {
        {fVoltage, &r.voltage, "Accelerating Voltage"},        {fCs, &r.cs, "Spherical Aberration Coefficient"},
        {fDivergence, &r.divergence, "convergence angle"},     {fDelta, &r.delta, "Spread of Focus"},
        {fCalibration, &r.calibration, "Image Scale"},         {fMaxFocus, &r.maxFocus, "Largest Focus"},
        {fMinFocus, &r.minFocus, "Smallest Focus"},            {fExclusion, &r.exclusionRadius, "Minimum distance"},
        {fCenterRadius, &r.centerOfMassRadius, "Center of mass radius"},
    };
    for (const TField& f : fields)
        if (!ReadFocusField(f.edit, *f.value)) {
            // Both texts go into a single arg() call, so a "%2" typed by the user is shown as
            // typed and not replaced by the field name.
            fProblem->setText(QStringLiteral("\"%1\" is not a number (%2).").arg(f.edit->text(), QLatin1String(f.name)));
            f.edit->setFocus();
            return;
        }
    bool ok = false;
    // Needs a whole number: "3" passes, "3.0" does not. A failed toInt() puts 0 into the copy,
    // which is dropped by the return below.
    r.numMaxRingsToUse = fMaxRings->text().trimmed().toInt(&ok);
    if (!ok) {
        fProblem->setText(QStringLiteral("The number of rings \"%1\" is not a whole number.").arg(fMaxRings->text()));
        return;
    }
    r.useCenterOfMass = fCenterOfMass->isChecked();
    r.removeInnerPeak = fRemoveInner->isChecked();
    r.reportData = fReport->isChecked();
    r.useFocusRange = fRange->isChecked();
    QString error;
    // Runs after the check boxes are copied too, so the validation sees the complete new record.
    if (!ValidateFocusSearchRecord(r, error)) {
        fProblem->setText(error);
        return;
    }
    *fRecord = r;
    // Called after the assignment, so code that resumes from exec() or handles accepted() already
    // sees the new values.
    QDialog::accept();
}
