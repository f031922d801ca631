/*
 * Draws beam amplitudes or intensities, and phases if wanted, against thickness, and writes the
 * same series as text. The window builds the controls, loads the widget through SetData and
 * connects clicks to the widget's slots, which change its flags and ask for a repaint. paintEvent
 * sets the plot device size first, because the viewport and axis calls that follow work on state
 * shared by the plot functions. List rows, colours and legend entries all go by the reflection's
 * index in the series.
 */
#include "simulation/windows/TAmplitudeWindow.h"

#include "core/Alerts.h"
#include "core/ui/SaveFileDialog.h"
#include "plots/PlotPrimitives.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

// All reflections start shown, and the flags must be set before UpdateMaxima reads them. fValues
// is scratch space for one curve, sized here to the thickness list so that drawing only overwrites
// it.
void TAmplitudeWidget::SetData(const TAmplitudeSeries& series)
{
    fSeries = series;
    fShown.assign(size_t(series.Reflections()), 1);
    fThickness.assign(series.thickness.begin(), series.thickness.end());
    fValues.assign(series.thickness.size(), 0.0f);
    fHasData = true;
    UpdateMaxima();
    update();
}

// Hues are spread evenly round the colour circle: four reflections get 0, 0.25, 0.5 and 0.75. The
// fraction stays below 1, where the circle would return to the red of the first. The lower bound
// of 1 avoids dividing by zero.
QColor TAmplitudeWidget::ColorOf(int i) const
{
    const int n = std::max(1, fSeries.Reflections());
    return QColor::fromHsvF(float(i) / float(n), 1.0f, 1.0f);
}

TRGBAColor TAmplitudeWidget::ColorOfRGBA(int i) const
{
    const QColor c = ColorOf(i);
    return TRGBAColor{float(c.redF()), float(c.greenF()), float(c.blueF()), 1.0f};
}

// Only shown reflections count, so hiding the strongest beam rescales the axes to the remaining
// ones. This must run after each change of fShown and before the repaint.
void TAmplitudeWidget::UpdateMaxima()
{
    fPlotAmplitudeMax = fPlotPhaseMax = 0;
    for (int i = 0; i < fSeries.Reflections(); ++i)
        if (fShown[size_t(i)]) {
            fPlotAmplitudeMax = std::max(fPlotAmplitudeMax, fSeries.maxAmplitude[size_t(i)]);
            fPlotPhaseMax = std::max(fPlotPhaseMax, fSeries.maxPhase[size_t(i)]);
        }
}

void TAmplitudeWidget::setDrawIntensity(bool on)
{
    fIntensity = on;
    update();
}

// Shares fIntensity with setDrawIntensity in the opposite sense, so the two modes exclude each
// other.
void TAmplitudeWidget::setDrawAmplitude(bool on)
{
    fIntensity = !on;
    update();
}

void TAmplitudeWidget::setDrawPhase(bool on)
{
    fPhase = on;
    update();
}

void TAmplitudeWidget::reflectionClicked(QListWidgetItem* item)
{
    if (!item)
        return;
    // The row is the reflection's index, because the window's constructor adds the items in series
    // order. The check state is read, not toggled, so a click beside the check box changes
    // nothing.
    const int row = item->listWidget() ? item->listWidget()->row(item) : -1;
    if (row >= 0 && row < fSeries.Reflections())
        fShown[size_t(row)] = item->checkState() == Qt::Checked;
    UpdateMaxima();
    update();
}

void TAmplitudeWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    // A 642 by 522 widget leaves a frame of 640 by 520. drawRect with a one-pixel pen covers one
    // pixel more than the given size, hence the further 1 taken off below.
    const QRect frame = rect().adjusted(1, 1, -1, -1);
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    // An empty series stops here, before the plot methods read fThickness.back().
    if (!fHasData || fSeries.Steps() == 0)
        return;
    p.translate(frame.topLeft());
    SetPlotDeviceSize(frame.width(), frame.height());
    DrawAmplitudes(p);
    if (fPhase)
        DrawPhases(p);
}

void TAmplitudeWidget::DrawCurvesAndLegend(QPainter& p, bool phase, bool legend, float legendTop)
{
    const TRGBAColor black{0, 0, 0, 1};
    const int steps = fSeries.Steps();
    for (int i = 0; i < fSeries.Reflections(); ++i) {
        if (!fShown[size_t(i)])
            continue;
        for (int k = 0; k < steps; ++k) {
            // The series keeps amplitudes; intensity is formed only while drawing, so 0.5 is
            // plotted as 0.25.
            const double a = fSeries.amplitude[size_t(i)][size_t(k)];
            fValues[size_t(k)] = float(phase ? fSeries.phase[size_t(i)][size_t(k)] : (fIntensity ? a * a : a));
        }
        const TRGBAColor colour = ColorOfRGBA(i);
        SetPenWidth(&p, 2);
        PlotCurve(&p, fThickness.data(), fValues.data(), steps, 0, kGraphLine, &colour);
        if (legend) {
            // Entries keep their place in the whole list; those past the
            // device's edge are cut there.
            p.save();
            p.setClipRect(QRect(0, 0, CurrentPlotAxisState().deviceWidth, CurrentPlotAxisState().deviceHeight));
            // Each index lies 0.04 of the device height lower: with legendTop 0.75, the fifth
            // reflection (i = 4) has its label at 0.59.
            PlotLegendSquare(&p, 0.88f, legendTop + 0.01f - 0.04f * float(i), 0.02f, colour, 1.0f);
            const auto& r = fSeries.reflections[size_t(i)];
            PlotLabel(&p, 0.9f, legendTop - 0.04f * float(i), 1.0f, 0.0f,
                      QString::asprintf("%d %d %d", r[0], r[1], r[2]), &black);
            p.restore();
        }
        SetPenWidth(&p, 1);
        SetBlackPen(&p);
    }
}

void TAmplitudeWidget::DrawAmplitudes(QPainter& p)
{
    const TRGBAColor black{0, 0, 0, 1};
    SetBlackPen(&p);
    // With phases shown, the amplitudes take the heights from 0.55 to 0.95 and leave 0.1 to 0.5 to
    // DrawPhases; alone they take 0.1 to 0.8.
    SetPlotViewportOrigin(0.1f, fPhase ? 0.55f : 0.1f);
    SetPlotViewportSize(0.75f, fPhase ? 0.4f : 0.7f);
    DrawPlotFrame(&p, &black);
    // The thickness caption stands under the lowest plot only.
    if (!fPhase)
        DrawXAxisTitle(&p, QStringLiteral("Thickness [A]"), 1.0f, &black);
    // The square of the largest amplitude is the largest intensity, so no second maximum has to be
    // kept.
    const float aMax = float(fIntensity ? fPlotAmplitudeMax * fPlotAmplitudeMax : fPlotAmplitudeMax);
    SetPlotRangeAndDrawAxes(&p, 0.0f, fThickness.back(), 0.0f, aMax, true, true, &black);
    // The lowest plot draws the legend, so it appears once: here without phases, otherwise in
    // DrawPhases.
    DrawCurvesAndLegend(p, false, !fPhase, 0.75f);
}

void TAmplitudeWidget::DrawPhases(QPainter& p)
{
    const TRGBAColor black{0, 0, 0, 1};
    p.setClipRect(QRect(0, 0, CurrentPlotAxisState().deviceWidth, CurrentPlotAxisState().deviceHeight));
    SetBlackPen(&p);
    SetPlotViewportOrigin(0.1f, 0.1f);
    SetPlotViewportSize(0.75f, 0.4f);
    // The range runs from -m to m, which puts zero phase at mid-height, where PlotLine marks it.
    const float m = float(fPlotPhaseMax);
    SetPlotRangeAndDrawAxes(&p, 0.0f, fThickness.back(), -m, m, true, true, &black);
    PlotLine(&p, 0.0f, 0.0f, fThickness.back(), 0.0f);
    DrawPlotFrame(&p, &black);
    DrawXAxisTitle(&p, QStringLiteral("Thickness [A]"), 1.0f, &black);
    DrawCurvesAndLegend(p, true, true, 0.9f);
}

TAmplitudeWindow::TAmplitudeWindow(const TAmplitudeSeries& series)
{
    setFixedSize(800, 572);
    SetTitle(QStringLiteral("Amplitude/Intensity as a function of thickness"));
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    setCentralWidget(central);
    fPlot = new TAmplitudeWidget(central);
    fPlot->setObjectName(QStringLiteral("graphWidget"));
    fPlot->setGeometry(14, 8, 642, 552 - 30);
    auto* column = new QWidget(central);
    column->setGeometry(662, 8, 130, 530);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* captions = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Plot"), column);
    caption->setObjectName(QStringLiteral("label"));
    auto* indices = new QLabel(QStringLiteral("h    k    l"), column);
    indices->setObjectName(QStringLiteral("label_2"));
    captions->addWidget(caption);
    captions->addWidget(indices, 1);
    layout->addLayout(captions);
    auto* list = new QListWidget(column);
    list->setObjectName(QStringLiteral("listWidget"));
    for (const auto& r : series.reflections) {
        auto* item = new QListWidgetItem(QString::asprintf("   %d   %d   %d", r[0], r[1], r[2]), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    layout->addWidget(list, 1);
    auto* group = new QGroupBox(QStringLiteral("What to plot"), column);
    group->setObjectName(QStringLiteral("groupBox"));
    auto* g = new QVBoxLayout(group);
    auto* amplitude = new QRadioButton(QStringLiteral("Amplitude"), group);
    amplitude->setObjectName(QStringLiteral("amplitude"));
    auto* intensity = new QRadioButton(QStringLiteral("Intensity"), group);
    intensity->setObjectName(QStringLiteral("intensity"));
    auto* phase = new QCheckBox(QStringLiteral("Phase"), group);
    phase->setObjectName(QStringLiteral("phase"));
    g->addWidget(amplitude);
    g->addWidget(intensity);
    g->addWidget(phase);
    layout->addWidget(group);
    auto* save = new QPushButton(QStringLiteral("Save to File..."), column);
    save->setObjectName(QStringLiteral("saveToFile"));
    layout->addWidget(save);

    fPlot->SetData(series);
    connect(intensity, &QRadioButton::clicked, fPlot, &TAmplitudeWidget::setDrawIntensity);
    // setChecked does not emit clicked, so no slot runs here. The button has to agree with the
    // widget's own starting value, fIntensity true; the unchecked phase box likewise matches
    // fPhase false.
    intensity->setChecked(true);
    connect(amplitude, &QRadioButton::clicked, fPlot, &TAmplitudeWidget::setDrawAmplitude);
    connect(phase, &QCheckBox::clicked, fPlot, &TAmplitudeWidget::setDrawPhase);
    connect(save, &QPushButton::clicked, this, &TAmplitudeWindow::File);
    connect(list, &QListWidget::itemClicked, fPlot, &TAmplitudeWidget::reflectionClicked);
    SetupMenuCallBacks();
    show();
}

// The radio button's mode sets both the proposed name and the table's contents. The whole series
// goes to the table, since the shown flags are not passed on.
void TAmplitudeWindow::File()
{
    const bool amplitudeMode = !fPlot->IntensityMode();
    const char* name = amplitudeMode ? "amplitudes.txt" : "intensities.txt";
    QString path;
    if (!AskSaveFileName("Write the data to File:", name, &path, kFileTypeText) || path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.exists() && !info.isWritable()) {
        ShowAlert(QStringLiteral("You do not have the permission to modify existing file ") + path);
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit. The chain below
    // stops at the first failure, so a short write never reaches commit and an existing file keeps
    // its contents.
    QSaveFile out(path);
    const QByteArray text = FormatAmplitudeTable(fPlot->Series(), !amplitudeMode, fPlot->PhaseShown());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text) || out.write(text) != text.size() || !out.commit())
        ShowAlert(QStringLiteral("The data could not be written to ") + path);
}
