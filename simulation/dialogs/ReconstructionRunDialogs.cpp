#include "simulation/dialogs/ReconstructionRunDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"

namespace ReconstructionRunDialogParts {

QString Number(double v) { return QString::number(v, 'g', 6); }

QLineEdit* Edit(QFormLayout* form, QWidget* parent, const char* name, const char* label, const QString& text)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QLatin1String(name));
    form->addRow(QString::fromUtf8(label), e);
    return e;
}

} // namespace ReconstructionRunDialogParts

TReconstructionRunDialog::TReconstructionRunDialog(TReconstructionRun& run, TMicroscope* defaultMicroscope,
                                                   bool gerchbergSaxton, QWidget* parent)
    : QDialog(parent), fRun(run), fDefault(defaultMicroscope), fGerchbergSaxton(gerchbergSaxton)
{
    using namespace ReconstructionRunDialogParts;
    setObjectName(gerchbergSaxton ? QStringLiteral("TRunGSReconstructionDialog")
                                  : QStringLiteral("TRunShiskeFilterDialog"));
    setWindowTitle(gerchbergSaxton ? QStringLiteral("Gerchberg-Saxton Reconstruction")
                                   : QStringLiteral("Shiske Filter Restoration"));
    auto* outer = new QVBoxLayout(this);
    auto* pick = new QPushButton(QStringLiteral("Select Series..."), this);
    pick->setObjectName(QStringLiteral("selectSeries"));
    connect(pick, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("First image of the series"),
                                                          fRun.series.folder);
        if (!path.isEmpty())
            SetSeriesFirstFile(path);
    });
    outer->addWidget(pick);
    auto* file = new QLabel(QFileInfo(run.series.firstFile).fileName(), this);
    file->setObjectName(QStringLiteral("fileName"));
    outer->addWidget(file);
    auto* form = new QFormLayout();
    outer->addLayout(form);
    const TReconstructionSeries& s = run.series;
    Edit(form, this, "baseName", "Base name", s.baseName);
    Edit(form, this, "numImages", "Number of Images", QString::number(s.numImages));
    Edit(form, this, "increment", "Increment", QString::number(s.increment));
    Edit(form, this, "startingFocus", "Starting Focus [Å]", Number(s.firstFocus));
    Edit(form, this, "focusStep", "Focus Step [Å]", s.perImageFocus ? QStringLiteral("N/A") : Number(s.focusStep));
    Edit(form, this, "sampling", "Sampling [Å/pixel]", Number(run.sampling));
    Edit(form, this, "voltage", "Voltage [kV]", QString());
    Edit(form, this, "cs", "Cs [mm]", QString());
    Edit(form, this, "cs5", "Cs5 [mm]", QString());
    Edit(form, this, "focusSpread", "Focus Spread [Å]", QString());
    Edit(form, this, "divergence", "Divergence [mrad]", QString());
    Edit(form, this, "aperture", "Objective Aperture [1/Å]", QString());
    ShowOptics(run.microscope);
    auto* asDefault = new QCheckBox(QStringLiteral("Make these the default microscope"), this);
    asDefault->setObjectName(QStringLiteral("setDefaultMicroscope"));
    asDefault->setEnabled(fDefault != nullptr);
    form->addRow(asDefault);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &TReconstructionRunDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(box);
}

QLineEdit* TReconstructionRunDialog::Field(const char* name) const
{
    return findChild<QLineEdit*>(QLatin1String(name));
}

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

void TReconstructionRunDialog::SetSeriesFirstFile(const QString& path)
{
    const QFileInfo info(path);
    fRun.series.firstFile = info.absoluteFilePath();
    fRun.series.folder = info.absolutePath();
    fRun.series.stackImages = -1;
    // The base name is what stands before the running number.
    QString base = info.fileName();
    int end = base.indexOf(QLatin1Char('.'));
    if (end < 0)
        end = int(base.size());
    int start = end;
    while (start > 0 && base[start - 1].isDigit())
        --start;
    Field("baseName")->setText(base.left(start));
    findChild<QLabel*>(QStringLiteral("fileName"))->setText(info.fileName());
}

void TReconstructionRunDialog::accept()
{
    TReconstructionRun run = fRun;
    run.series.baseName = Field("baseName")->text();
    QString message;
    if (!VerifyReconstructionSeries(run.series, Field("numImages")->text(), Field("increment")->text(),
                                    Field("startingFocus")->text(), Field("focusStep")->text(), !fGerchbergSaxton,
                                    message)) {
        ShowAlert(message);
        return;
    }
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
    for (const TNamed& n : numbers) {
        bool ok = false;
        *n.value = Field(n.field)->text().trimmed().toFloat(&ok);
        if (!ok) {
            ShowAlert(QStringLiteral("Improper Value for %1: it is not a number.").arg(QLatin1String(n.label)));
            return;
        }
    }
    if (!(sampling > 0) || !(optics.voltage > 0)) {
        ShowAlert(QStringLiteral("Improper Value for %1: it must be greater than 0.")
                      .arg(sampling > 0 ? QStringLiteral("Voltage") : QStringLiteral("Sampling")));
        return;
    }
    run.sampling = sampling;
    const bool asDefault = findChild<QCheckBox*>(QStringLiteral("setDefaultMicroscope"))->isChecked();
    UseReconstructionOptics(optics, run.microscope, fDefault, asDefault);
    fRun.series = run.series;
    fRun.sampling = run.sampling;
    fRun.microscope = run.microscope;
    QDialog::accept();
}

bool RunGSReconstructionDialog(TReconstructionRun& run, TMicroscope* defaultMicroscope, QWidget* parent)
{
    TReconstructionRunDialog dialog(run, defaultMicroscope, true, parent);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}

bool RunShiskeFilterDialog(TReconstructionRun& run, TMicroscope* defaultMicroscope, QWidget* parent)
{
    TReconstructionRunDialog dialog(run, defaultMicroscope, false, parent);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}
