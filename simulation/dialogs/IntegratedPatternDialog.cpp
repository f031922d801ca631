/*
 * Shows a small form over a settings record the caller owns and writes the record only when OK
 * passes its checks. The constructor fills four text fields from the record, and typing a disk
 * size refreshes the radius label beside it through diskRadiusEdited(). On OK, accept() finds the
 * fields again by object name, reads all four, and either stores them together or shows an alert
 * and stays open. The record is held by reference, so it must outlive the dialog.
 */
#include "simulation/dialogs/IntegratedPatternDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "simulation/dialogs/DialogFields.h"
#include "simulation/engine/variants/VariantRun.h"

namespace IntegratedPatternDialogFields {
QFont SmallFont()
{
    QFont f;
    f.setPointSize(8);
    return f;
}

QLabel* Label(QHBoxLayout* row, QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setFont(SmallFont());
    row->addWidget(l);
    return l;
}

// accept() looks the fields up by this object name and uses the result without a null test, so a
// name changed in the constructor must change there too.
QLineEdit* Edit(QHBoxLayout* row, QWidget* parent, const char* name, const QString& text, int maxWidth)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    e->setFont(SmallFont());
    e->setMaximumWidth(maxWidth);
    row->addWidget(e);
    return e;
}
} // namespace IntegratedPatternDialogFields

// Milliradians times 0.001 are radians, and a small angle divided by the wavelength is a
// reciprocal length: 10 mrad at 0.025 A give 0.01 / 0.025 = 0.4. A wavelength of zero or less
// shows 0 instead of being divided by.
QString TDiffractionPatternParameterDialog::DiskRadiusText(double diskSize, float wavelength)
{
    return wavelength > 0 ? QString::number(diskSize * 0.001 / wavelength, 'g', 3) : QStringLiteral("0");
}

TDiffractionPatternParameterDialog::TDiffractionPatternParameterDialog(TIntegratedPatternSettings& s, float wavelength,
                                                                       QWidget* parent)
    : QDialog(parent), fSettings(s), fWavelength(wavelength)
{
    using namespace IntegratedPatternDialogFields;
    setObjectName(QStringLiteral("TDiffractionPatternParameterDialog"));
    setWindowTitle(QStringLiteral("Integrated Diffraction Pattern Options"));
    setFixedSize(472, 153);
    auto* outer = new QVBoxLayout(this);
    auto* rows = new QVBoxLayout();
    rows->setSpacing(4);
    rows->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(rows);
    auto row = [&] {
        auto* r = new QHBoxLayout();
        rows->addLayout(r);
        return r;
    };
    QHBoxLayout* r1 = row();
    Label(r1, this, "label", QStringLiteral("Thickness [\u00c5]   "));
    Edit(r1, this, "thickness", QString::asprintf("%.0f", double(s.thickness)), 50);
    r1->addStretch();
    QHBoxLayout* r2 = row();
    Label(r2, this, "label_2", QStringLiteral("Disk Size [mrad]   "));
    QLineEdit* disk = Edit(r2, this, "diskSize", QString::asprintf("%.2f", double(s.divergence)), 60);
    fDiskRadius = new QLabel(DiskRadiusText(s.divergence, wavelength), this);
    fDiskRadius->setObjectName(QStringLiteral("diskRadius"));
    fDiskRadius->setMinimumWidth(40);
    r2->addWidget(fDiskRadius);
    Label(r2, this, "label_6", QStringLiteral("1/\u00c5"));
    r2->addStretch();
    QHBoxLayout* r3 = row();
    Label(r3, this, "label_3", QStringLiteral("Maximum Reciprocal Vector in Image [1/\u00c5]"));
    Edit(r3, this, "gMax", QString::asprintf("%.2f", double(s.gMax)), 60);
    r3->addStretch();
    QHBoxLayout* r4 = row();
    Label(r4, this, "label_4", QStringLiteral("Calculated Image Size [pixels] Width/Height"));
    Edit(r4, this, "imageSize", QString::number(s.width), 60);
    r4->addStretch();
    // textEdited reports the user's typing, which is the one way this field changes once the form
    // is built.
    connect(disk, &QLineEdit::textEdited, this, &TDiffractionPatternParameterDialog::diskRadiusEdited);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(box);
}

void TDiffractionPatternParameterDialog::diskRadiusEdited(const QString& text)
{
    fDiskRadius->setText(DiskRadiusText(LeadingNumber(text), fWavelength));
}

void TDiffractionPatternParameterDialog::accept()
{
    if (!NumberFieldsAccepted(this))
        return;
    // Stays true only if every field yields a number: one failure is remembered while the
    // remaining fields are still read.
    bool ok = true;
    auto number = [this, &ok](const char* name) {
        bool good = false;
        const double v = LeadingNumber(findChild<QLineEdit*>(QLatin1String(name))->text(), &good);
        ok = ok && good;
        return v;
    };
    const double t = number("thickness"), d = number("diskSize"), g = number("gMax"), n = number("imageSize");
    // A zero thickness or g-max would divide by zero in the calculation: refused here, the
    // record kept. A disk of size 0 is a parallel beam.
    if (!ok || !(t > 0) || !(g > 0) || d < 0 || n < 8 || n > 4096) {
        ShowAlert(QStringLiteral("The thickness and maximum reciprocal vector must be positive, the disk size not "
                                 "negative and the image 8 to 4096 pixels across"));
        return;
    }
    fSettings.thickness = float(t);
    fSettings.gMax = float(g);
    fSettings.divergence = float(d);
    // One field gives both sides of the square image. The range test above comes first, so the
    // conversion fits an int; a fraction is cut off, 256.7 becoming 256.
    fSettings.width = fSettings.height = int(n);
    QDialog::accept();
}

// The caller's title replaces the one the constructor set. A cancelled dialog returns false with
// the settings untouched, since accept() is the only place that writes them.
bool RunIntegratedPatternDialog(TIntegratedPatternSettings& settings, float wavelength, const QString& title,
                                QWidget* parent)
{
    TDiffractionPatternParameterDialog dialog(settings, wavelength, parent);
    dialog.setWindowTitle(title);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}
