#include "reconstruction/ui/propagation/TPropagateColumnsWindow.h"

#include "image/TImage.h"
#include "plots/TGraphStyleBox.h"
#include "reconstruction/propagation/ColumnsWindowSeam.h"
#include "reconstruction/ui/propagation/TPropagateColumnsWidget.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QApplication>
#include <QRadioButton>
#include <QScreen>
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

    fView = new TPropagateColumnsWidget(fPlot, this);
    setCentralWidget(fView);
    fView->SetImage(fWave.get(), false);
    fView->ImageChanged(1);
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    auto* propagate = new QGroupBox(QStringLiteral("Propagate Wave at Peak Positions"), panel);
    propagate->setObjectName(QStringLiteral("groupBox"));
    auto* pr = new QVBoxLayout(propagate);
    AddField(pr, kVoltage, "voltage", "Voltage [kV]", QString::asprintf("%.0f", double(optics.kilovolts)));
    AddField(pr, kSampling, "sampling", "Sampling [\u00c5/px]", QString::asprintf("%.5f", double(optics.samplingX)));
    AddField(pr, kNumSteps, "numSteps", "Num Steps", QString::number(std::max(0, fAnalysis.FocusValueCount())));
    auto* single = new QRadioButton(QStringLiteral("Steps to one side"), propagate);
    single->setObjectName(QStringLiteral("singleSided"));
    auto* both = new QRadioButton(QStringLiteral("Steps to +/-"), propagate);
    both->setObjectName(QStringLiteral("twoSided"));
    (kept.twoSided ? both : single)->setChecked(true);
    pr->addWidget(single);
    pr->addWidget(both);
    Register(kSingleSided, single);
    Register(kTwoSided, both);
    AddField(pr, kFocusStep, "focusStep", "Focus Step [\u00c5]", QString::asprintf("%.1f", double(focusInterval)));
    AddField(pr, kAverageRadius, "averageRadius", "Radius to Average Peak Values",
             QString::asprintf("%d", kept.averageRadius));
    auto* plotAll = new QCheckBox(QStringLiteral("Plot All Peak Data"), propagate);
    plotAll->setObjectName(QStringLiteral("plotPeakData"));
    plotAll->setToolTip(QStringLiteral("After the propagation, plot every peak's modulus and phase through focus"));
    pr->addWidget(plotAll);
    AddButton(pr, kPropagateWave, "propagateWave", "Propagate Wave");
    auto* status = new QLineEdit(QStringLiteral("Focus Shift = 0"), propagate);
    status->setObjectName(QStringLiteral("status"));
    status->setReadOnly(true);
    pr->addWidget(status);
    Register(kStatus, status);
    column->addWidget(propagate);
    auto* fits = new QGroupBox(QStringLiteral("Fitting Parameters"), panel);
    fits->setObjectName(QStringLiteral("groupBox_3"));
    auto* ft = new QVBoxLayout(fits);
    AddField(ft, kMaxIterations, "maxIterations", "Max # of Iterations", QStringLiteral("1000000"));
    AddField(ft, kGamma, "gamma", "Iteration Step Gamma", QStringLiteral("0.000100"));
    AddField(ft, kTargetChiSquare, "targetQhiSquare", "Stop for dChiSq/ChiSq <", QStringLiteral("0.000010"));
    auto* method = new QRadioButton(QStringLiteral("Method1"), fits);
    method->setObjectName(QStringLiteral("method1"));
    method->setChecked(true);
    auto* method2 = new QRadioButton(QStringLiteral("Method 2"), fits);
    method2->setObjectName(QStringLiteral("method2"));
    ft->addWidget(method);
    ft->addWidget(method2);
    Register(kMethod1, method);
    column->addWidget(fits);
    AddAnalysisPanels(column, column, column);
    // The curves' style, a second view of the record the plot's graph
    // options (right click) edit.
    auto* style = new TGraphStyleBox(nullptr, &fPlot->CurveStyle(), panel);
    connect(style, &TGraphStyleBox::styleChanged, fPlot, &TPropagatePeaksWidget::CurveStyleEdited);
    connect(fPlot, &TPropagatePeaksWidget::curveStyleChanged, style, &TGraphStyleBox::ReadRecord);
    const std::pair<int, const char*> styleControls[] = {
        {kGraphStyleLine, "graphStyleLine"},         {kGraphStylePoint, "graphStylePoint"},
        {kGraphStylePointLine, "graphStylePointLine"}, {kGraphStyleSquares, "graphStyleSquares"},
        {kGraphStyleCrosses, "graphStyleCrosses"},   {kGraphStyleCircles, "graphStyleCircles"},
        {kGraphStyleDrawFilled, "graphStyleDrawFilled"}, {kGraphStylePointSize, "graphStylePointSize"},
    };
    for (const auto& [command, name] : styleControls)
        if (auto* control = style->findChild<QWidget*>(QLatin1String(name)))
            Register(command, control);
    column->addWidget(style);
    column->addStretch(1);
    // The panel docks at the right (or top or bottom), neither closed nor floated.
    QDockWidget* dock = DockPanel(panel, "dockWidget", QString(), Qt::RightDockWidgetArea,
                                  Qt::RightDockWidgetArea | Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea,
                                  QDockWidget::NoDockWidgetFeatures);
    dock->setFixedWidth(310);
    float window[4];
    fAnalysis.PlotWindow(window);
    fPlot->SetDataWindow(window);
    fView->SetPlotMode(fAnalysis.HasTable());
    const QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                       : QRect(0, 0, 1290, 1120);
    resize(std::min(screen.width() - 20, 1124), std::min(screen.height() - 20, 954));
    ResultsChanged();
}

TPropagateColumnsWindow::~TPropagateColumnsWindow() { fView->SetImage(nullptr, false); }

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
    if (command == kSingleSided || command == kTwoSided) {
        PropagationRemembered().twoSided = command == kTwoSided;
        return true;
    }
    return command == kMethod1 || (command >= kGraphStyleLine && command <= kGraphStylePointSize);
}

void TPropagateColumnsWindow::ShowPropagatedWave(const TImage& wave)
{
    auto step = std::make_unique<TImage>(wave);
    step->SetComplexDisplayMode(fWave->GetComplexDisplayMode());
    fView->SetImage(step.get(), false);
    fView->SetPlotMode(false);
    fView->ImageChanged(1);
    fShownStep = std::move(step);
}

void TPropagateColumnsWindow::PropagationEnded()
{
    fView->SetImage(fWave.get(), false);
    fView->ImageChanged(1);
    fView->SetPlotMode(fAnalysis.HasTable());
    fShownStep.reset();
}

void TPropagateColumnsWindow::CirclesFitted()
{
    // Points show the samples against the fitted circles.
    fPlot->CurveStyle().graphStyle = kGraphPoints;
    fPlot->CurveStyleEdited();
}

bool TPropagateColumnsWindow::Propagate(QString* message)
{
    const float steps = FieldNumber(kNumSteps, NAN), step = FieldNumber(kFocusStep, NAN);
    auto* two = qobject_cast<QRadioButton*>(Control(kTwoSided));
    TWaveOptics optics{FieldNumber(kVoltage, NAN), FieldNumber(kSampling, NAN), 0};
    optics.samplingY = optics.samplingX;
    if (!std::isfinite(steps) || steps != std::floor(steps) || steps > 100000) {
        *message = QStringLiteral("The number of steps must be a whole number");
        return false;
    }
    TFocusSeries series;
    if (!ColumnsFocusSeries(int(steps), step, two && two->isChecked(), &series, message) ||
        !CheckWaveOptics(optics, message) || !ReadAverageRadius(kAverageRadius, message))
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
