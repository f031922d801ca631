#include "reconstruction/ui/propagation/TPropagateColumnsWindow.h"

#include "image/TImage.h"
#include "reconstruction/propagation/ColumnsWindowSeam.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

TPropagateColumnsWindow::TPropagateColumnsWindow(const TImage& trajectories, float focusInterval,
                                                 const TImage& wave, QWidget* parent)
    : TPropagationWindow(parent), fWave(std::make_unique<TImage>(wave))
{
    setObjectName(QStringLiteral("TPropagateColumnsWindow"));
    setWindowTitle(QStringLiteral("Analyze Wave Propagation at Peak Positions"));
    QString message;
    fAnalysis.SetTrajectories(trajectories, &message); // checked by the caller
    // The table's values are at the interval from the first, from 0.
    fSeries = {std::max(1, fAnalysis.FocusValueCount()), 0.0f, focusInterval};
    const TPropagationRemembered& kept = PropagationRemembered();
    const TWaveOptics optics = WaveOpticsFromCalibration(wave, {kept.voltage, kept.sampling, kept.sampling});

    auto* top = new QHBoxLayout(this);
    top->addWidget(fPlot, 1);
    auto* panel = new QWidget(this);
    auto* column = new QVBoxLayout(panel);
    auto* propagate = new QGroupBox(QStringLiteral("Propagate Wave"), panel);
    auto* pr = new QVBoxLayout(propagate);
    AddField(pr, kNumSteps, "numSteps", "Number of Steps", QString::number(kept.numSteps));
    AddField(pr, kFocusStep, "focusStep", "Focus Step [\u00c5]", QString::asprintf("%.1f", double(focusInterval)));
    AddCheck(pr, kTwoSided, "twoSided", "Two Sided", kept.twoSided);
    AddField(pr, kVoltage, "voltage", "Voltage [kV]", QString::asprintf("%.0f", double(optics.kilovolts)));
    AddField(pr, kSampling, "sampling", "Sampling [\u00c5/px]", QString::asprintf("%.5f", double(optics.samplingX)));
    AddButton(pr, kPropagateWave, "propagateWave", "Propagate Wave");
    column->addWidget(propagate);
    auto* fits = new QGroupBox(QStringLiteral("Fit Settings"), panel);
    auto* ft = new QVBoxLayout(fits);
    AddField(ft, kMaxIterations, "maxIterations", "Max. Iterations", QStringLiteral("1000000"));
    AddField(ft, kGamma, "gamma", "Gamma", QStringLiteral("0.0001"));
    AddField(ft, kTargetChiSquare, "targetQhiSquare", "Target Chi-Square", QStringLiteral("0.00001"));
    auto* method = new QRadioButton(QStringLiteral("Method 1"), fits);
    method->setObjectName(QStringLiteral("method1"));
    method->setChecked(true);
    auto* method2 = new QRadioButton(QStringLiteral("Method 2"), fits);
    method2->setObjectName(QStringLiteral("method2"));
    ft->addWidget(method);
    ft->addWidget(method2);
    Register(kMethod1, method);
    column->addWidget(fits);
    FinishPanel(top, panel, column);
    float window[4];
    fAnalysis.PlotWindow(window);
    fPlot->SetDataWindow(window);
    resize(1000, 760);
    ResultsChanged();
}

TPropagateColumnsWindow::~TPropagateColumnsWindow() = default;

bool TPropagateColumnsWindow::HandleOwnCommand(int command)
{
    // The fit settings of every command; text that is no number keeps the
    // setting, a non-positive one is refused at the fit.
    TPropagationSettings& s = fAnalysis.settings;
    s.maxIterations = std::max(0, int(FieldNumber(kMaxIterations, float(s.maxIterations))));
    const float gamma = FieldNumber(kGamma, s.gamma), target = FieldNumber(kTargetChiSquare, s.targetChiSquare);
    if (gamma > 0 && std::isfinite(gamma))
        s.gamma = gamma;
    if (target > 0 && std::isfinite(target))
        s.targetChiSquare = target;
    auto* method = qobject_cast<QRadioButton*>(Control(kMethod1));
    s.circleMethod = method && method->isChecked() ? 1 : 2;
    return command == kMethod1;
}

bool TPropagateColumnsWindow::Propagate(QString* message)
{
    const float steps = FieldNumber(kNumSteps, NAN), step = FieldNumber(kFocusStep, NAN);
    auto* two = qobject_cast<QCheckBox*>(Control(kTwoSided));
    TWaveOptics optics{FieldNumber(kVoltage, NAN), FieldNumber(kSampling, NAN), 0};
    optics.samplingY = optics.samplingX;
    if (!std::isfinite(steps) || steps != std::floor(steps) || steps > 100000) {
        *message = QStringLiteral("The number of steps must be a whole number");
        return false;
    }
    TFocusSeries series;
    if (!ColumnsFocusSeries(int(steps), step, two && two->isChecked(), &series, message) ||
        !CheckWaveOptics(optics, message))
        return false;
    TPropagationRemembered& r = PropagationRemembered();
    r.numSteps = int(steps), r.twoSided = two && two->isChecked(), r.voltage = optics.kilovolts;
    r.sampling = optics.samplingX;
    // The positions are the table's column 0: this window has no peak list.
    std::vector<QPointF> positions;
    for (int p = 0; p < fAnalysis.PeakCount(); ++p)
        positions.push_back(fAnalysis.Position(p));
    if (!fAnalysis.Propagate(*fWave, positions, series, optics, message))
        return false;
    fSeries = series;
    return true;
}

void TPropagateColumnsWindow::PlateGeometry(int* width, int* height, float* sampling) const
{
    *width = fWave->Width();
    *height = fWave->Height();
    *sampling = FieldNumber(kSampling, 0.0f);
}

void InstallColumnsPropagationWindow()
{
    SetColumnsWindowOpener([](const TImage& trajectories, float interval, const TImage& wave) {
        auto* window = new TPropagateColumnsWindow(trajectories, interval, wave);
        window->show();
        window->raise();
    });
}
