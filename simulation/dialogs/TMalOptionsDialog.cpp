/*
 * Shows a TMalFileOptions record as a form and writes the form back on OK. The constructor gives
 * the input widgets object names, and accept finds them again by those names, so the two must stay
 * in step. Numbers are parsed into locals and checked first; the record is written only after the
 * last check, so a refused OK or a Cancel leaves it as it was. The caller owns the record, which
 * must not be null and must outlive the dialog.
 */
#include "simulation/dialogs/TMalOptionsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

#include "core/Alerts.h"

namespace maloptionsdialog {

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// Six significant digits: 0.01234567 is shown as 0.0123457. The text is what accept parses, so
// that rounded value is the one stored on OK.
QString MalOptionText(double v) { return QString::number(v, 'g', 6); }

} // namespace maloptionsdialog

TMalOptionsDialog::TMalOptionsDialog(TMalFileOptions* options, QWidget* parent) : QDialog(parent), fOptions(options)
{
    using namespace maloptionsdialog;
    setObjectName(QStringLiteral("TMalOptionsDialog"));
    setWindowTitle(QStringLiteral("MAL File Options"));
    resize(359, 356);
    auto* layout = new QVBoxLayout(this);
    auto* sizes = new QGroupBox(QStringLiteral("Size of Focal Series input files..."), this);
    auto* sizeLayout = new QVBoxLayout(sizes);
    const struct {
        const char* name;
        const char* text;
        int size;
    } choices[] = {{"size256", "256 x 256", 256}, {"size512", "512 x 512", 512}, {"size1024", "1024 x 1024", 1024}};
    for (const auto& c : choices) {
        auto* b = new QRadioButton(QLatin1String(c.text), sizes);
        b->setObjectName(QLatin1String(c.name));
        // Any size other than 256 or 512 selects the last button, so one choice is on from the
        // start. A record holding 2048 opens with 1024 marked, and OK then stores 1024.
        b->setChecked(options->imageSize == c.size || (c.size == 1024 && options->imageSize != 256 &&
                                                       options->imageSize != 512));
        sizeLayout->addWidget(b);
    }
    sizeLayout->addWidget(new QLabel(QStringLiteral("Number of units and zoom are set automatically"), sizes));
    layout->addWidget(sizes);
    layout->addWidget(new QLabel(QStringLiteral("Scaling of simulation (y = kx + b)"), this));
    auto* scaling = new QHBoxLayout;
    scaling->addWidget(new QLabel(QStringLiteral("k: "), this));
    scaling->addWidget(Edit(this, "scalingK", MalOptionText(options->scalingK)));
    scaling->addWidget(new QLabel(QStringLiteral("b: "), this));
    scaling->addWidget(Edit(this, "scalingB", MalOptionText(options->scalingB)));
    layout->addLayout(scaling);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Desired sampling of image [nm/pixel]"), this), 0, 0);
    grid->addWidget(Edit(this, "sampling", MalOptionText(options->sampling)), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Sequence number (Automatic if montage set)"), this), 1, 0);
    QLineEdit* sequence = Edit(this, "sequenceNumber", QString::number(options->sequenceNumber));
    // With a montage the number is not the user's to set; accept skips the disabled field too.
    sequence->setEnabled(!options->montage);
    grid->addWidget(sequence, 1, 1);
    layout->addLayout(grid);
    auto* fileRow = new QHBoxLayout;
    auto* create = new QCheckBox(QStringLiteral("Create MAL Parameter File:"), this);
    create->setObjectName(QStringLiteral("createMalFile"));
    create->setChecked(options->createMalFile);
    auto* fileName = new QLabel(options->outputName + QStringLiteral(".mal"), this);
    fileName->setObjectName(QStringLiteral("fileName"));
    fileRow->addWidget(create);
    fileRow->addWidget(fileName, 1);
    layout->addLayout(fileRow);
    auto* pc = new QCheckBox(QStringLiteral("PC Line Endings"), this);
    pc->setObjectName(QStringLiteral("pcLineEndings"));
    pc->setChecked(options->pcLineEndings);
    layout->addWidget(pc);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TMalOptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TMalOptionsDialog::accept()
{
    // Writes to out only on success and returns false after its own alert. The calls below are
    // joined with ||, so the first bad field ends the chain and one message appears.
    auto number = [this](const char* name, const char* label, float& out) {
        bool ok = false;
        // toFloat reads the C locale, so the decimal sign is a point whatever the system's
        // language; "1,5" is refused.
        const float v = findChild<QLineEdit*>(QLatin1String(name))->text().trimmed().toFloat(&ok);
        // The parser takes "inf" and "nan" as numbers, hence the separate test for a finite value.
        if (!ok || !std::isfinite(v)) {
            ShowAlert(QStringLiteral("Improper Value for %1: it is not a number.").arg(QLatin1String(label)));
            return false;
        }
        out = v;
        return true;
    };
    float k = 0, b = 0, sampling = 0;
    if (!number("scalingK", "k", k) || !number("scalingB", "b", b) || !number("sampling", "the sampling", sampling))
        return;
    if (!(sampling > 0.0f)) {
        ShowAlert(QStringLiteral("Improper Value for the sampling: it must be above 0 nm per pixel."));
        return;
    }
    // Starts from the stored number, so with a montage the assignment below puts back the same
    // value. Otherwise the field must hold a whole number from 0 to 999999.
    int sequence = fOptions->sequenceNumber;
    if (!fOptions->montage) {
        bool ok = false;
        sequence = findChild<QLineEdit*>(QStringLiteral("sequenceNumber"))->text().trimmed().toInt(&ok);
        if (!ok || sequence < 0 || sequence > 999999) {
            ShowAlert(QStringLiteral("Improper Value for the sequence number: it must be a whole number from 0."));
            return;
        }
    }
    // All checks have passed at this point; nothing below can refuse, so the record changes as a
    // whole.
    fOptions->scalingK = k;
    fOptions->scalingB = b;
    fOptions->sampling = sampling;
    fOptions->sequenceNumber = sequence;
    fOptions->createMalFile = findChild<QCheckBox*>(QStringLiteral("createMalFile"))->isChecked();
    fOptions->pcLineEndings = findChild<QCheckBox*>(QStringLiteral("pcLineEndings"))->isChecked();
    // 1024 is the remaining case, matching the constructor, where it also stands for sizes not
    // offered.
    fOptions->imageSize = findChild<QRadioButton*>(QStringLiteral("size256"))->isChecked()   ? 256
                          : findChild<QRadioButton*>(QStringLiteral("size512"))->isChecked() ? 512
                                                                                             : 1024;
    QDialog::accept();
}
