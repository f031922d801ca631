/*
 * Lets the user choose how a specimen absorbs, and marks results stale when the choice really
 * changes. EditAbsorption copies the specimen's record and passes it to EditAbsorptionChoice,
 * which switches absorption off directly or runs the dialog. The dialog works on its own copy,
 * fRecord, so cancelling leaves the caller's record alone. SameAbsorption then decides whether old
 * and new differ in effect, and only if they do is the record stored and the document invalidated.
 */
#include "simulation/dialogs/AbsorptionDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/ui/DialogRunner.h"
#include "simulation/dialogs/DialogFields.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/engine/TSimulationDocument.h"

TAbsorptionParametersDialog::TAbsorptionParametersDialog(const TAbsorptionParameters& record, QWidget* parent)
    : QDialog(parent), fRecord(record)
{
    setObjectName(QStringLiteral("TAbsorptionParametersDialog"));
    setWindowTitle(QStringLiteral("Absorption Options"));
    setFixedSize(428, 262);
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Absorption Parameters"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* v = new QVBoxLayout(group);
    fNone = new QRadioButton(QStringLiteral("No absorption"), group);
    fNone->setObjectName(QStringLiteral("noAbsorption"));
    v->addWidget(fNone);
    auto* inner = new QGroupBox(QStringLiteral("Include Absorption"), group);
    inner->setObjectName(QStringLiteral("groupBox_2"));
    auto* iv = new QVBoxLayout(inner);
    fInelastic = new QRadioButton(QStringLiteral("Use Inelastic Scattering Factors"), inner);
    fInelastic->setObjectName(QStringLiteral("inelastic"));
    fImaginary = new QRadioButton(QStringLiteral("Imaginary Potential = Percentage (of Real Potential)"), inner);
    fImaginary->setObjectName(QStringLiteral("imaginary"));
    iv->addWidget(fInelastic);
    iv->addWidget(fImaginary);
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("Percentage"), inner));
    fPercentage = new QLineEdit(inner);
    fPercentage->setObjectName(QStringLiteral("imaginaryPercentage"));
    row->addWidget(fPercentage);
    row->addWidget(new QLabel(QStringLiteral("%"), inner));
    iv->addLayout(row);
    fLenz = new QCheckBox(QStringLiteral("Include Lenz Model Inelastic Scattering"), inner);
    fLenz->setObjectName(QStringLiteral("lenzModel"));
    iv->addWidget(fLenz);
    v->addWidget(inner);
    outer->addWidget(group);
    // The radio buttons sit in two group boxes, and Qt's automatic exclusion works only among
    // buttons with the same parent. Without this group, "No absorption" could stay checked beside
    // one of the others.
    auto* exclusive = new QButtonGroup(this);
    exclusive->addButton(fNone);
    exclusive->addButton(fInelastic);
    exclusive->addButton(fImaginary);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &TAbsorptionParametersDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(box);

    // Without absorption the field offers 10 %.
    if (fRecord.type == TAbsorptionParameters::kInelasticFactors)
        fInelastic->setChecked(true);
    else if (fRecord.type == TAbsorptionParameters::kPercentage)
        fImaginary->setChecked(true);
    else {
        fNone->setChecked(true);
        // This changes only the dialog's copy. SameAbsorption ignores the percentage when there is
        // no absorption, so accepting the dialog unchanged does not count as an edit.
        fRecord.percentage = 10.0f;
    }
    fPercentage->setText(SimulationDialogFields::General(fRecord.percentage));
    fLenz->setChecked(fRecord.lenzModel);
}

// Turns the controls back into fRecord before the dialog closes. A return without
// QDialog::accept() keeps it open, which is what happens when the number check fails, whichever
// option is selected.
void TAbsorptionParametersDialog::accept()
{
    if (!NumberFieldsAccepted(this))
        return;
    if (fNone->isChecked()) {
        fRecord.type = TAbsorptionParameters::kNone;
        fRecord.lenzModel = false;
        QDialog::accept();
        return;
    }
    fRecord.lenzModel = fLenz->isChecked();
    if (fImaginary->isChecked()) {
        fRecord.type = TAbsorptionParameters::kPercentage;
        fRecord.percentage = float(LeadingNumber(fPercentage->text()));
        // Zero percent means no absorption, so it is stored as kNone and the Lenz flag is dropped
        // with it.
        if (fRecord.percentage == 0.0f) {
            fRecord.type = TAbsorptionParameters::kNone;
            fRecord.lenzModel = false;
        }
    } else if (fInelastic->isChecked()) {
        // The percentage field is not read here; fRecord keeps the value it had.
        fRecord.type = TAbsorptionParameters::kInelasticFactors;
    }
    QDialog::accept();
}

// Compares two records by their effect, not field by field. The percentage counts only for
// kPercentage: 10 and 12 differ there, but are the same under kInelasticFactors if the Lenz flags
// agree.
bool SameAbsorption(const TAbsorptionParameters& a, const TAbsorptionParameters& b)
{
    // A type other than the two known ones is treated as no absorption, as the dialog's
    // constructor does too.
    const auto effectiveType = [](const TAbsorptionParameters& p) {
        return (p.type == TAbsorptionParameters::kPercentage || p.type == TAbsorptionParameters::kInelasticFactors)
                   ? p.type
                   : int(TAbsorptionParameters::kNone);
    };
    const int ta = effectiveType(a), tb = effectiveType(b);
    if (ta != tb)
        return false;
    if (ta == TAbsorptionParameters::kNone)
        return true;
    if (ta == TAbsorptionParameters::kPercentage && a.percentage != b.percentage)
        return false;
    return a.lenzModel == b.lenzModel;
}

// Index 0 switches absorption off without asking; any other index opens the dialog. True means
// record now holds a different setting. On cancel, or when nothing changes in effect, it returns
// false and record is untouched.
bool EditAbsorptionChoice(TAbsorptionParameters& record, int index, QWidget* parent)
{
    TAbsorptionParameters edited = record;
    if (index == 0) {
        edited.type = TAbsorptionParameters::kNone;
        edited.lenzModel = false;
    } else {
        TAbsorptionParametersDialog dialog(record, parent);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return false;
        edited = dialog.Result();
    }
    // Typing 0 % for a specimen without absorption comes back as kNone and so ends here as no
    // change.
    if (SameAbsorption(record, edited))
        return false;
    record = edited;
    return true;
}

TInvalidation AbsorptionInvalidation(const TAbsorptionParameters& before, const TAbsorptionParameters& after)
{
    // The absorptive part lives in the potentials: any change leaves every result stale.
    return SameAbsorption(before, after) ? TInvalidation::kNone : TInvalidation::kAll;
}

bool EditAbsorption(TSimulationDocument& doc, int index, QWidget* parent)
{
    TSpecimen* specimen = doc.Specimen();
    if (!specimen)
        return false;
    TAbsorptionParameters record = specimen->absorption;
    if (!EditAbsorptionChoice(record, index, parent))
        return false;
    // The grade compares the old record with the new one, so it must be worked out before the
    // specimen is overwritten; afterwards both would be equal and nothing would be invalidated.
    const TInvalidation grade = AbsorptionInvalidation(specimen->absorption, record);
    specimen->absorption = record;
    Invalidate(doc, grade);
    return true;
}
