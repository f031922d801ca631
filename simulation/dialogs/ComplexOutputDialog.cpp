/*
 * Builds the output options form, reads it back on OK and hands the chosen code to the caller. The
 * constructor fills the widgets from the code passed in and from the shared settings; accept()
 * finds the same widgets again by object name, so the names in the two places must agree.
 * RunOutputOptionsDialog copies the code out only after acceptance, so Cancel leaves both the
 * caller's code and the settings as they were.
 */
#include "simulation/dialogs/ComplexOutputDialog.h"

#include <cmath>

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
#include "simulation/engine/ExitWaveOutputSettings.h"
#include "simulation/dialogs/SimulationDialogs.h"

using namespace SimulationDialogFields;

TComplexOutputDialog::TComplexOutputDialog(std::int16_t code, float specimenGMax, QWidget* parent)
    : QDialog(parent), fCode(code)
{
    setObjectName(QStringLiteral("TComplexOutputDialog"));
    setWindowTitle(QStringLiteral("Complex Output Options"));
    setFixedSize(352, 222);
    const TExitWaveOutputSettings& settings = ExitWaveOutputSettings();
    // Kept for the life of the dialog: it fills the spacing field here, and accept() compares the
    // typed limit with it and falls back on it.
    fStartLimit = settings.bandLimited ? settings.bandLimit : specimenGMax;
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Choose what to output"), this);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* v = new QVBoxLayout(group);
    auto* kinds = new QButtonGroup(this);
    const char* names[4] = {"complex", "intensity", "amplitude", "phase"};
    const char* texts[4] = {"Complex", "Modulus Squared (Intensity)", "Amplitude", "Phase"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QLatin1String(texts[i]), group);
        b->setObjectName(QLatin1String(names[i]));
        kinds->addButton(b);
        v->addWidget(b);
        // The index is the code itself, 0 to 3. A code outside that range, such as -1 or 7, checks
        // the phase button, in line with the final else in accept().
        b->setChecked(i == code || (i == 3 && (code < 0 || code > 3)));
    }
    auto* range = new QGroupBox(QStringLiteral("Phase Range"), group);
    range->setObjectName(QStringLiteral("groupBox_2"));
    auto* rv = new QHBoxLayout(range);
    // Radio buttons exclude each other within one parent, so giving these two the inner box as
    // parent keeps the phase range independent of the four output kinds.
    auto* minusPi = new QRadioButton(QStringLiteral("-\u03c0 - +\u03c0"), range);
    minusPi->setObjectName(QStringLiteral("minusPiToPi"));
    auto* twoPi = new QRadioButton(QStringLiteral("0 - 2\u03c0"), range);
    twoPi->setObjectName(QStringLiteral("zeroTo2Pi"));
    rv->addWidget(minusPi);
    rv->addWidget(twoPi);
    (settings.phaseZeroToTwoPi ? twoPi : minusPi)->setChecked(true);
    v->addWidget(range);
    auto* row = new QHBoxLayout();
    auto* limited = new QCheckBox(QStringLiteral("Resolution limited"), group);
    limited->setObjectName(QStringLiteral("checkBox"));
    limited->setChecked(settings.bandLimited);
    row->addWidget(limited);
    auto* spacing = new QLineEdit(group);
    spacing->setObjectName(QStringLiteral("lineEdit"));
    // The smallest spacing kept; no limit yet shows nothing rather than 1/0.
    spacing->setText(fStartLimit > 0 ? Format("%.2f", 1.0 / double(fStartLimit)) : QString());
    row->addWidget(spacing);
    auto* unit = new QLabel(QStringLiteral("Angstrom"), group);
    unit->setObjectName(QStringLiteral("label"));
    row->addWidget(unit);
    v->addLayout(row);
    outer->addWidget(group);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &TComplexOutputDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(box);
}

void TComplexOutputDialog::accept()
{
    if (Find<QRadioButton>(this, "complex")->isChecked())
        fCode = 0;
    else if (Find<QRadioButton>(this, "intensity")->isChecked())
        fCode = 1;
    else if (Find<QRadioButton>(this, "amplitude")->isChecked())
        fCode = 2;
    else
        fCode = 3;
    // This is a reference to the shared settings, so the assignments below take effect at once,
    // without a separate store step.
    TExitWaveOutputSettings& settings = ExitWaveOutputSettings();
    settings.bandLimited = Find<QCheckBox>(this, "checkBox")->isChecked();
    settings.phaseZeroToTwoPi = Find<QRadioButton>(this, "zeroTo2Pi")->isChecked();
    // The field holds a spacing in angstroms while the setting is its reciprocal. A spacing that
    // is not above zero falls back to the starting limit, which makes the difference tested below
    // 0 and leaves the stored limit alone.
    const double d = LeadingNumber(Find<QLineEdit>(this, "lineEdit")->text());
    const float g = d > 0 ? float(1.0 / d) : fStartLimit;
    // The limit is written only if it moved by more than 0.001. From a starting limit of 2.0,
    // shown as 0.50, typing 0.40 gives 2.5, a difference of 0.5, and is stored.
    if (std::fabs(g - fStartLimit) > 0.001f)
        settings.bandLimit = g;
    QDialog::accept();
}

bool RunOutputOptionsDialog(std::int16_t& code, float specimenGMax, QWidget* parent, const QString& title)
{
    TComplexOutputDialog dialog(code, specimenGMax, parent);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    // The result is Accepted only through the base class call that ends accept(), so the code read
    // below is the one chosen there.
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return false;
    code = dialog.Code();
    return true;
}
