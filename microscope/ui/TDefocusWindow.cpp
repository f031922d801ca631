/*
 * Helps find a defocus by laying a computed squared transfer function over a measured radial
 * average, beside the matching power spectrum. The window owns the curve, the average and the ring
 * list, and the two views draw from them through pointers or a picture built from the data.
 * Editing a spin box updates one parameter and recomputes the curve. Dragging a ring marker in the
 * graph emits ringFocusChanged, which leads to SetFocusValue, and that brings the box, the curve
 * and both views into line.
 */
#include "microscope/ui/TDefocusWindow.h"
#include "core/ElectronWavelength.h"
#include "core/ui/WidgetText.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace defocus_window {

// Side of both views in pixels. The marker limits, the average's height and the ring scale depend
// on it, and some drawing code uses 256 directly as its half.
constexpr int kPlotSize = 512;

float Wavelength(float kv)
{
    return float(ElectronWavelength(kv));
}

// Unreadable text gives 0, which as a step makes the arrows do nothing.
float ReadNumber(const QString& text)
{
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    return ok ? v : 0.0f;
}

// Draws the shown rings in one of two forms: vertical markers with order labels on the plot, or
// circles on the spectrum picture. A null list draws nothing.
void DrawRings(QPainter& p, CFocusRingList* rings, bool plot)
{
    if (!rings)
        return;
    QFont font = p.font();
    font.setPointSize(10);
    p.setFont(font);
    for (int i = 0; i < rings->Count(); ++i) {
        CFocusRing& r = rings->Ring(i);
        if (!r.IsShown())
            continue;
        if (plot) {
            const int x = r.plotX;
            // Markers outside the plot are skipped; setTrackCTF uses the same limits to decide
            // whether there is one to drag.
            if (x < 0 || x > kPlotSize)
                continue;
            // The sign of the order does not affect the layout. Higher orders start lower, which
            // staggers the labels of close markers: order -3 has its line top at 14 + 24 = 38 and
            // its label baseline at 32.
            const int m = std::abs(r.order);
            p.setPen(Qt::red);
            p.drawLine(x, kPlotSize, x, 14 + 8 * m);
            const QString label = QStringLiteral("(%1)").arg(r.order);
            p.setPen(Qt::black);
            // Two pixels to the left per character roughly centres the label on its line.
            p.drawText(QPointF(x - 2 * label.size(), 8 + 8 * m), label);
        } else {
            const double radius = std::round(r.pictureRadius);
            // Red with the width the view has chosen.
            QPen pen = p.pen();
            pen.setColor(Qt::red);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // The centre is the middle of the left edge, so at most the right half of a circle
            // falls inside the view.
            p.drawEllipse(QPointF(0, 256), radius, radius);
        }
    }
}

} // namespace defocus_window

namespace dfw = defocus_window;

TDefocusWindowGraphWidget::TDefocusWindowGraphWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ctfWidget"));
    setFixedSize(dfw::kPlotSize, dfw::kPlotSize);
    setFocusPolicy(Qt::StrongFocus);
}

// Keeps the pointers, so the vectors and the ring list must outlive their use here. Resizing the
// vectors is fine as long as they still hold n values. dg must not be 0, because the axis scale
// divides by it.
void TDefocusWindowGraphWidget::SetData(const std::vector<float>* ctf, const std::vector<float>* average, int n,
                                        float dg, CFocusRingList* rings)
{
    fCTF = ctf;
    fAverage = average;
    fCount = n;
    fStep = dg;
    fRings = rings;
}

void TDefocusWindowGraphWidget::mousePressEvent(QMouseEvent* event)
{
    // Forgotten on each press, so a click beside the markers or with tracking off cannot continue
    // an earlier drag.
    fDragged = nullptr;
    if (fRings && track)
        fDragged = fRings->FindRingAt(float(event->position().x()));
}

void TDefocusWindowGraphWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (fDragged && fDragged->MouseMove(int(event->position().x())) && track) {
        // A ring at the far left would need an infinite focus: the spin box
        // range bounds what is taken.
        const float f = fDragged->owner ? fDragged->owner->focus : fDragged->focus;
        if (std::isfinite(f) && std::fabs(f) <= 10000) {
            // Stored before the signal, so the receivers already find the new value here.
            focus = f;
            emit ringFocusChanged(focus);
        }
    }
}

void TDefocusWindowGraphWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRect r(0, 0, width() - 1, height() - 1);
    if (!fCTF || !fAverage || fCount < 2) {
        // Nothing to plot: the frame alone, the ring markers wait for a curve.
        p.drawRect(rect().adjusted(1, 1, -2, -2));
        return;
    }
    const int left = r.left(), right = r.right(), top = r.top(), bottom = r.bottom();
    // Pixels per sample step, with the first sample on the left edge and the last on the right:
    // 256 samples over 511 pixels give about 2.004. The check above for fewer than 2 samples keeps
    // the divisor above 0.
    const double d = double(right - left) / (fCount - 1);
    // Bars of the radial average.
    int previous = left;
    const QColor barColour = QColor::fromRgbF(0.35f, 0.76f, 0.76f);
    for (int i = 0; i < fCount; ++i) {
        // A bar ends halfway to the next sample, which centres it on its own. At 2.004 pixels per
        // sample the first edges are 1 and 3, and the last sample's edge would be 512, past the
        // frame, so it gets no bar.
        const int x = int(std::lround(left + (i + 0.5) * d));
        if (x > right)
            break;
        // The averages were scaled to pixels in the window's constructor, so they are subtracted
        // as they are.
        const int y = bottom - int((*fAverage)[size_t(i)]);
        if (y < bottom)
            p.fillRect(QRect(QPoint(previous, std::max(top, y)), QPoint(x, bottom)), barColour);
        // Moves on even when no bar was drawn, otherwise the next bar would stretch back over the
        // gap.
        previous = x;
    }
    // Squared transfer function.
    const double h = 0.8 * (bottom - top);
    QPolygonF line;
    for (int i = 0; i < fCount; ++i) {
        const double x = std::round(left + i * d);
        if (x > right)
            break;
        line << QPointF(x, std::min<double>(bottom, std::round(bottom - h * (*fCTF)[size_t(i)])));
    }
    p.setPen(Qt::black);
    p.drawPolyline(line);
    // Frequency axis: ticks every 0.05 1/A, labels every 0.1.
    const double perUnit = (right - left) / ((fCount - 1) * double(fStep));
    QFont font = p.font();
    font.setPointSize(10);
    p.setFont(font);
    // The fixed limit ends the loop even when the scale is so small that the ticks never pass the
    // right edge.
    for (int j = 0; j < 10000; ++j) {
        const int x = left + int(std::lround(j * 0.05 * perUnit));
        if (x > right)
            break;
        if (j % 2 == 0) {
            p.drawLine(x, bottom, x, bottom - 4);
            const QString label = QString::asprintf("%.1f", j * 0.05);
            p.drawText(QPointF(x - 2 * label.size(), bottom - 10), label);
        } else {
            p.drawLine(x, bottom, x, bottom - 2);
        }
    }
    dfw::DrawRings(p, fRings, true);
    const QString text = QString::asprintf("Defocus = %.0fA", double(focus));
    p.setPen(Qt::black);
    p.drawText(QPointF(256 - 2 * text.size(), 12), text);
    // The frame comes last, so bars and markers do not cover it.
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(r);
}

TDefocusWindowImageWidget::TDefocusWindowImageWidget(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("imageWidget"));
    setFixedSize(dfw::kPlotSize, dfw::kPlotSize);
}

void TDefocusWindowImageWidget::SetPicture(const std::vector<float>& values, int size)
{
    // Too few values for the size clear the picture; painting then shows the frame alone, without
    // rings.
    if (size <= 0 || values.size() < std::size_t(size) * std::size_t(size)) {
        fPicture = QImage();
        return;
    }
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    const float a = *lo, range = *hi - *lo;
    fPicture = QImage(size, size, QImage::Format_Grayscale8);
    for (int r = 0; r < size; ++r) {
        uchar* line = fPicture.scanLine(r);
        for (int c = 0; c < size; ++c) {
            // In a flat picture the range is 0, so each pixel becomes black instead of the result
            // of a division by 0.
            const float v = range > 0 ? (values[std::size_t(r) * std::size_t(size) + std::size_t(c)] - a) / range : 0;
            line[c] = uchar(std::clamp(int(v * 255 + 0.5f), 0, 255));
        }
    }
    update();
}

void TDefocusWindowImageWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (!fPicture.isNull())
        p.drawImage(rect(), fPicture);
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(rect().adjusted(1, 1, -1, -1));
    if (fPicture.isNull())
        return;
    // The upper half stays free of circles, for comparison.
    p.setClipRect(QRect(0, height() / 2, width(), height() - height() / 2));
    // DrawRings changes only the pen's colour, so the width set here is the one the circles get.
    p.setPen(QPen(Qt::red, 2));
    dfw::DrawRings(p, fRings, false);
}

// average holds n samples spaced dg apart and is only read here, as a scaled copy is kept.
// positiveOrders picks the sign of the ring orders, and pictureLimit sets the scale of the
// circles.
TDefocusWindow::TDefocusWindow(const TDefocusParameters& parameters, const float* average, int n, float dg,
                               bool positiveOrders, float pictureLimit)
{
    SetKind(kKind);
    auto* central = new QWidget(this);
    auto* layout = new QGridLayout(central);
    fGraph = new TDefocusWindowGraphWidget(central);
    fPictureView = new TDefocusWindowImageWidget(central);
    layout->addWidget(fGraph, 0, 0);
    layout->addWidget(fPictureView, 0, 1);
    auto* l1 = new QLabel(QStringLiteral("Scattering vector [1/A]"), central);
    auto* l2 = new QLabel(QStringLiteral("Frequency Power Spectrum"), central);
    layout->addWidget(l1, 1, 0, Qt::AlignHCenter);
    layout->addWidget(l2, 1, 1, Qt::AlignHCenter);

    auto* settings = new QGroupBox(QStringLiteral("Microscope Settings"), central);
    auto* s = new QVBoxLayout(settings);
    struct TRow {
        const char* name;
        const char* label;
        double lo, hi, value, step;
        const char* stepName;
        const char* stepText;
    };
    // Kept in display units, with Cs in millimetres and divergence in milliradians; ComputeCTF
    // converts them.
    fFocus = parameters.focus;
    fCs = parameters.cs;
    fDivergence = parameters.divergence;
    fSpread = parameters.focusSpread;
    fVoltage = parameters.voltage;
    const TRow rows[6] = {
        {"focus", "Defocus [\u00c5]            ", -10000, 10000, fFocus, 2, "focusStep", "20"},
        {"cs", "Cs [mm]", -10, 10, fCs, 0.01, "csStep", "0.1"},
        {"cs5", "5th ord Cs [mm]", -10000, 10000, 0, 0.1, "cs5Step", "0.1"},
        {"divergence", "Div [mrad]", 0, 100, fDivergence, 0.01, "divergenceStep", "0.05"},
        {"delta", "Del [\u00c5]", 0, 1000, fSpread, 5, "deltaStep", "10"},
        {"voltage", "Voltage [kV]", 1, 10000, fVoltage, 10, "voltageStep", "10"},
    };
    for (int i = 0; i < 6; ++i) {
        auto* labelRow = new QHBoxLayout;
        labelRow->addWidget(new QLabel(QString::fromUtf8(rows[i].label), settings));
        if (i == 0)
            labelRow->addWidget(new QLabel(QStringLiteral("Step"), settings));
        s->addLayout(labelRow);
        auto* row = new QHBoxLayout;
        auto* spin = new QDoubleSpinBox(settings);
        spin->setObjectName(QLatin1String(rows[i].name));
        // The range is set before the value, which would otherwise be clamped to the spin box's
        // default limits.
        spin->setRange(rows[i].lo, rows[i].hi);
        spin->setValue(rows[i].value);
        spin->setSingleStep(rows[i].step);
        auto* step = new QLineEdit(QLatin1String(rows[i].stepText), settings);
        step->setObjectName(QLatin1String(rows[i].stepName));
        step->setFixedWidth(40);
        // The spin box is also the context object, so the connection ends with it and the captured
        // pointer is not used afterwards.
        connect(step, &QLineEdit::textEdited, spin,
                [spin](const QString& t) { spin->setSingleStep(dfw::ReadNumber(t)); });
        row->addWidget(spin);
        row->addWidget(step);
        s->addLayout(row);
        fSpin[size_t(i)] = spin;
    }
    s->addStretch();
    // This runs after the last row is added, since it reaches only the widgets that exist by now.
    for (QWidget* w : settings->findChildren<QWidget*>())
        SetPointSize(w, 8);
    layout->addWidget(settings, 0, 2);
    auto* bottom = new QHBoxLayout;
    fTrack = new QCheckBox(QStringLiteral("CTF follows (adjusts to) ring markers"), central);
    fTrack->setObjectName(QStringLiteral("trackFocus"));
    fTrack->setChecked(true);
    fMessage = new QLabel(
        QStringLiteral("Click and Drag a Ring Marker to position the marker and adjust focus correspondingly"), central);
    fMessage->setObjectName(QStringLiteral("message"));
    bottom->addWidget(fTrack);
    bottom->addStretch();
    bottom->addWidget(fMessage);
    layout->addLayout(bottom, 2, 0, 1, 3);
    setCentralWidget(central);

    if (n > 0 && average) {
        fCount = n;
        fStep = dg;
        // Scaled radial average: linear, or logarithmic for a wide range.
        double b = 1e14, a = -1e14;
        for (int i = 0; i < n; ++i) {
            const double v = average[i];
            if (v > 1 && v < b)
                b = v;
            a = std::max(a, v > 1 ? v : 0.0);
        }
        const bool logarithmic = a - b > 15000;
        if (logarithmic) {
            a = std::log(std::max(a, 1e-30));
            b = std::log(std::max(b, 1e-30));
        }
        // Lowering the base keeps the smallest counted value visible. For a linear range from 100
        // to 1075 the base is 75 and the factor 408.8 / 1000, so 100 becomes about 10 pixels and
        // 1075 about 409.
        b *= 0.75;
        const double f = a - b != 0 ? 0.8 * (dfw::kPlotSize - 1) / (a - b) : 0;
        fAverage.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            const double v = average[i];
            fAverage[size_t(i)] = v > 1 ? float(((logarithmic ? std::log(v) : v) - b) * f) : 0.0f;
        }
        // Needs fCount and fStep, which are set above; the other parameters were copied earlier.
        ComputeCTF(true);
    }
    // Reciprocal angstroms per plot pixel, the inverse of the scale the graph draws with, so that
    // markers and curve line up. One sample or none would give no usable scale, so 1 stands in.
    const float plotScale = n > 1 ? (n - 1) * dg / float(dfw::kPlotSize - 1) : 1.0f;
    const float pictureScale = pictureLimit / 512.0f;
    TDefocusParameters p = parameters;
    // Seven rings of odd order, 1 to 13, all with the same sign.
    for (int m = 1; m <= 13; m += 2)
        fRings.AddRing(p, plotScale, pictureScale > 0 ? pictureScale : 1.0f, positiveOrders ? m : -m);
    // A step of 0 or less is replaced by 1, since the graph divides by it.
    fGraph->SetData(&fCTF, &fAverage, fCount, fStep > 0 ? fStep : 1.0f, &fRings);
    fGraph->focus = fFocus;
    fPictureView->SetRings(&fRings);

    // Connected after the boxes got their values, so filling them does not set off recomputations.
    connect(fSpin[0], &QDoubleSpinBox::valueChanged, this, &TDefocusWindow::updateFocus);
    connect(fSpin[1], &QDoubleSpinBox::valueChanged, this, &TDefocusWindow::updateCs);
    connect(fSpin[2], &QDoubleSpinBox::valueChanged, this, &TDefocusWindow::updateCs5);
    connect(fSpin[3], &QDoubleSpinBox::valueChanged, this, &TDefocusWindow::updateDivergence);
    connect(fSpin[4], &QDoubleSpinBox::valueChanged, this, &TDefocusWindow::updateDelta);
    connect(fSpin[5], &QDoubleSpinBox::valueChanged, this, &TDefocusWindow::updateVoltage);
    connect(fGraph, &TDefocusWindowGraphWidget::ringFocusChanged, this, &TDefocusWindow::SetFocusValue);
    connect(fTrack, &QCheckBox::clicked, this, &TDefocusWindow::setTrackCTF);
    SetupMenuCallBacks();
    SetTitle(QStringLiteral("Focus Determination"));
    resize(1206, 588);
}

TDefocusWindow::~TDefocusWindow() = default;

void TDefocusWindow::SetImage(const std::vector<float>& picture, int size)
{
    fPictureView->SetPicture(picture, size);
}

// Fills fCTF with the squared, damped sin(chi) at each sample of the average. With normalised set,
// the spread and the divergence are read as half widths at half maximum and converted to the
// widths the two Gaussians use: a spread of 100 A becomes about 84.9 A.
void TDefocusWindow::ComputeCTF(bool normalised)
{
    if (fCount <= 0)
        return;
    // Starting from zeros lets the loop skip strongly damped samples, and leaves a flat curve when
    // the wavelength is unusable.
    fCTF.assign(size_t(fCount), 0.0f);
    const double pi = 2 * std::asin(1.0);
    const double lambda = dfw::Wavelength(fVoltage);
    // Written as a negated comparison so that a NaN wavelength is caught as well.
    if (!(lambda > 0) || !std::isfinite(lambda))
        return;
    // Millimetres to angstroms and milliradians to radians, to match g in 1/A and the wavelength
    // in angstroms.
    const double cs = fCs * 1e7, alpha = fDivergence * 0.001;
    const double spread = normalised ? fSpread / std::sqrt(2 * std::log(2.0)) : fSpread;
    const double div = normalised ? alpha / std::sqrt(std::log(2.0)) : alpha;
    for (int i = 0; i < fCount; ++i) {
        const double g = i * double(fStep), g2 = g * g;
        // Focus and spherical aberration enter with the same sign, so a negative focus counteracts
        // a positive Cs.
        const double chi = pi * lambda * g2 * (fFocus + 0.5 * cs * lambda * lambda * g2);
        const double D = 0.5 * std::pow(pi * lambda * spread * g2, 2);
        // At 4 the amplitude factor is about 0.018 and its square about 0.0003, well under a pixel
        // at this plot height, so the sample stays 0.
        if (D >= 4)
            continue;
        const double S = std::pow(pi * div * g * (fFocus + cs * lambda * lambda * g2), 2);
        // It must be continue rather than break: the bracket in S can pass through zero, so a
        // later sample may be damped less than this one.
        if (S >= 4)
            continue;
        const double e = std::exp(-D) * std::exp(-S) * std::sin(chi);
        fCTF[size_t(i)] = float(e * e);
    }
}

void TDefocusWindow::RecalculateCTF()
{
    ComputeCTF(false);
    fGraph->update();
}

void TDefocusWindow::updateFocus(double value)
{
    fFocus = float(value);
    RecalculateCTF();
    // Setting this after the repaint request still works, because update only schedules the paint.
    fGraph->focus = fFocus;
}

void TDefocusWindow::updateCs(double value)
{
    fCs = float(value);
    RecalculateCTF();
}

void TDefocusWindow::updateCs5(double) {}

void TDefocusWindow::updateDivergence(double value)
{
    fDivergence = float(value);
    RecalculateCTF();
}

void TDefocusWindow::updateDelta(double value)
{
    fSpread = float(value);
    RecalculateCTF();
}

void TDefocusWindow::updateVoltage(double value)
{
    fVoltage = float(value);
    RecalculateCTF();
}

// Applies a focus from a dragged marker. If the box's rounded value changes, its signal runs
// updateFocus, which replaces fFocus with that value: 500.126 ends as 500.13.
void TDefocusWindow::SetFocusValue(float focus)
{
    fFocus = focus;
    fSpin[0]->setValue(focus);
    // Needed for the case where the rounded value did not change and the box stayed silent.
    RecalculateCTF();
    fGraph->focus = fFocus;
    fGraph->update();
    // The rings are shared, so the circles on the picture have to follow the dragged marker.
    fPictureView->update();
}

void TDefocusWindow::setTrackCTF(bool on)
{
    fGraph->track = on;
    bool visible = false;
    // A marker counts when the plot draws it: shown and within the plot's width.
    for (int i = 0; i < fRings.Count(); ++i) {
        const CFocusRing& r = fRings.Ring(i);
        // The ring hint appears only while tracking is on and at least one marker can be grabbed.
        visible = visible || (r.IsShown() && r.plotX >= 0 && r.plotX <= dfw::kPlotSize);
    }
    fMessage->setText(on && visible
                          ? QStringLiteral("Click and Drag a Ring Marker to position marker and change focus")
                          : QStringLiteral("Click and Drag the CTF to change focus. Manually traverse past 0 focus"));
}
