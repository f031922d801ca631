#include "simulation/windows/TAmplitudeWindow.h"

#include "core/Alerts.h"
#include "core/ui/SaveFileDialog.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

void TAmplitudeWidget::SetData(const TAmplitudeSeries& series)
{
    fSeries = series;
    fShown.assign(size_t(series.Reflections()), 1);
    fHasData = true;
    UpdateMaxima();
    update();
}

QColor TAmplitudeWidget::ColorOf(int i) const
{
    const int n = std::max(1, fSeries.Reflections());
    return QColor::fromHsvF(float(i) / float(n), 1.0f, 1.0f);
}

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
    const QRect frame = rect().adjusted(1, 1, -2, -2);
    p.drawRect(frame);
    if (!fHasData || fSeries.Steps() == 0)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    const double tMax = fSeries.thickness.back();
    // One plot: viewport in fractions of the widget (origin lower left).
    auto plot = [&](double ox, double oy, double w, double h, double yMin, double yMax, bool phase, double legendTop) {
        const QRectF box(frame.left() + ox * frame.width(), frame.bottom() - (oy + h) * frame.height(),
                         w * frame.width(), h * frame.height());
        p.setPen(Qt::black);
        p.drawRect(box);
        const double span = yMax - yMin;
        for (int t = 0; t <= 4; ++t) {
            const double y = box.bottom() - t * box.height() / 4;
            p.setPen(QColor(220, 220, 220));
            p.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
            p.setPen(Qt::black);
            p.drawText(QRectF(box.left() - 60, y - 8, 55, 16), Qt::AlignRight | Qt::AlignVCenter,
                       QString::number(yMin + t * span / 4, 'g', 3));
            const double x = box.left() + t * box.width() / 4;
            p.drawText(QRectF(x - 30, box.bottom() + 2, 60, 16), Qt::AlignCenter, QString::number(t * tMax / 4, 'g', 4));
        }
        p.drawText(QRectF(box.left(), box.bottom() + 18, box.width(), 16), Qt::AlignCenter, QStringLiteral("Thickness [A]"));
        if (span <= 0 || tMax <= 0)
            return;
        for (int i = 0; i < fSeries.Reflections(); ++i) {
            if (!fShown[size_t(i)])
                continue;
            QPolygonF curve;
            for (int k = 0; k < fSeries.Steps(); ++k) {
                const double a = fSeries.amplitude[size_t(i)][size_t(k)];
                const double v = phase ? fSeries.phase[size_t(i)][size_t(k)] : (fIntensity ? a * a : a);
                curve << QPointF(box.left() + fSeries.thickness[size_t(k)] / tMax * box.width(),
                                 box.bottom() - (v - yMin) / span * box.height());
            }
            p.setPen(QPen(ColorOf(i), 2));
            p.drawPolyline(curve);
            // Legend entries keep their place in the whole list.
            const double ly = frame.bottom() - (legendTop - 0.04 * i) * frame.height();
            const QRectF swatch(frame.left() + 0.87 * frame.width(), ly - 5, 10, 10);
            p.fillRect(swatch, ColorOf(i));
            p.setPen(Qt::black);
            p.drawRect(swatch);
            const auto& r = fSeries.reflections[size_t(i)];
            p.drawText(QPointF(frame.left() + 0.9 * frame.width(), ly + 5),
                       QString::asprintf("%d %d %d", r[0], r[1], r[2]));
        }
    };
    const double aMax = fIntensity ? fPlotAmplitudeMax * fPlotAmplitudeMax : fPlotAmplitudeMax;
    if (fPhase) {
        plot(0.1, 0.55, 0.75, 0.4, 0.0, aMax, false, 2.0); // legend off the widget: shown with the phases
        plot(0.1, 0.1, 0.75, 0.4, -fPlotPhaseMax, fPlotPhaseMax, true, 0.91);
    } else {
        plot(0.1, 0.1, 0.75, 0.7, 0.0, aMax, false, 0.76);
    }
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
    auto* caption = new QLabel(QStringLiteral("Plot   h    k    l"), column);
    caption->setObjectName(QStringLiteral("label"));
    layout->addWidget(caption);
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
    intensity->setChecked(true);
    connect(amplitude, &QRadioButton::clicked, fPlot, &TAmplitudeWidget::setDrawAmplitude);
    connect(phase, &QCheckBox::clicked, fPlot, &TAmplitudeWidget::setDrawPhase);
    connect(save, &QPushButton::clicked, this, &TAmplitudeWindow::File);
    connect(list, &QListWidget::itemClicked, fPlot, &TAmplitudeWidget::reflectionClicked);
    SetupMenuCallBacks();
    show();
}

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
    QSaveFile out(path);
    const QByteArray text = FormatAmplitudeTable(fPlot->Series(), !amplitudeMode, fPlot->PhaseShown());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Text) || out.write(text) != text.size() || !out.commit())
        ShowAlert(QStringLiteral("The data could not be written to ") + path);
}
