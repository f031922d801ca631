/*
 * Plots a distribution of peak values as a curve and turns ranges dragged on it into coloured
 * groups. SetPeakValues fills fData and hands the base class an image built from it. A mouse
 * release stores the selected ruler in fRangeRuler and emits a signal; AddPeakGroup then makes a
 * group from that ruler, so it needs a release first. fRulerGroups ties rulers to positions in
 * fGroups, and DrawOverCurves repaints the entries of the groups from fData.
 */
#include "reconstruction/ui/aberration/TPeakHistogramDisplay.h"

#include "image/TImage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <complex>

TPeakHistogramDisplay::TPeakHistogramDisplay(QWidget* parent) : TGraphWidget(parent)
{
    setObjectName(QStringLiteral("peakHistogram"));
    Options().viewport = {0.025f, 0.2f, 0.975f, 0.9f};
    Options().drawFrame = true;
}

TPlotView TPeakHistogramDisplay::DrawGraph(QPainter& painter, QSize size) const
{
    TGraphExtras extras;
    extras.modeLabel = false;
    extras.objectsInPlot = false;
    extras.frame = false;
    return PaintGraph(painter, size, extras);
}

void TPeakHistogramDisplay::SetPeakValues(const std::vector<float>& values)
{
    // A new list replaces only the plotted data: the groups keep their rulers.
    fData = PeakValueHistogram(values);
    // Leaving here keeps an empty histogram away from the code below, which reads the x and count
    // arrays.
    if (fData.binCount <= 0) {
        SetImage(nullptr, true);
        update();
        return;
    }
    // One complex row: x position as real part, count as imaginary part,
    // plotted as y against x.
    const int n = fData.binCount + 1;
    // x and counts must each hold binCount + 1 entries, because the loop below reads index
    // binCount as well.
    auto image = new TImage(n, 1, kPixelComplex32);
    auto* z = reinterpret_cast<std::complex<float>*>(image->GetData());
    for (int j = 0; j < n; ++j)
        z[j] = {fData.x[std::size_t(j)], fData.counts[std::size_t(j)]};
    // The scale comes from the first two entries, so the x positions are taken as evenly spaced.
    const float step = n > 1 ? fData.x[1] - fData.x[0] : 1.0f;
    image->SetScale(step, step);
    image->SetDisplayType(4);
    SetImage(image, true);
    // The view is reset first, since the next call passes the plot's x limits back and changes
    // just the y range.
    ResetView();
    // The counts padded below and above, so the highest entry stays clear of the frame.
    SetShownRanges(Plot().xMin, Plot().xMax, float(fData.yMin), float(fData.yMax));
    update();
}

QColor TPeakHistogramDisplay::GroupColour(const QColor& curve, int groupsBefore)
{
    float h = 0, s = 0, v = 0, a = 0;
    curve.getHsvF(&h, &s, &v, &a);
    if (h < 0) // achromatic: hue 0
        h = 0;
    // With a red curve (hue 0) the first group gets hue 0.25 and the second 0.5; the fourth
    // reaches 1.0, which wraps to the curve's own hue.
    double hue = h + (groupsBefore + 1) * 0.25;
    hue -= std::floor(hue);
    return QColor::fromHsvF(float(hue), s, v, 1.0f);
}

bool TPeakHistogramDisplay::AddPeakGroup()
{
    if (!fRangeRuler)
        return false;
    // A ruler may be dragged from right to left, so its ends are sorted.
    const float lower = float(std::min(fRangeRuler->StartX(), fRangeRuler->EndX()));
    const float upper = float(std::max(fRangeRuler->StartX(), fRangeRuler->EndX()));
    // A range narrower than an entry may hold no entry's x position: the
    // group still types the peaks in it and just colours no entry.
    int first = int(fData.x.size()), count = 0;
    // Relies on x ascending. With x = 0, 1, 2, 3 and a range of 0.5 to 2.5, first becomes 1 and
    // count 2.
    for (std::size_t j = 0; j < fData.x.size(); ++j)
        if (fData.x[j] >= lower) {
            first = int(j);
            break;
        }
    for (std::size_t j = std::size_t(first); j < fData.x.size() && fData.x[j] <= upper; ++j)
        ++count;
    QColor curve(Qt::red);
    if (!Plot().colors.empty()) {
        const TRGBAColor& c = Plot().colors.front();
        curve = QColor::fromRgbF(c.red, c.green, c.blue, 1.0f);
    }
    const QColor colour = GroupColour(curve, int(fGroups.size()));
    TPeakGroup g;
    g.lower = lower;
    g.upper = upper;
    g.type = int(fGroups.size());
    g.firstEntry = first;
    g.entryCount = count;
    g.colour = {float(colour.redF()), float(colour.greenF()), float(colour.blueF()), 1.0f};
    fRangeRuler->SetFilled(true);
    QColor band = colour;
    band.setAlpha(128);
    fRangeRuler->SetFillColor(band);
    fRulerGroups[fRangeRuler] = g.type;
    fGroups.push_back(g);
    update();
    return true;
}

void TPeakHistogramDisplay::RemoveRulers()
{
    // The pointer and the map are cleared along with the rulers, or they would go on naming rulers
    // the plot has dropped.
    RemoveAllObjects();
    fRangeRuler = nullptr;
    fRulerGroups.clear();
    update();
}

void TPeakHistogramDisplay::mouseReleaseEvent(QMouseEvent* event)
{
    TGraphWidget::mouseReleaseEvent(event);
    auto* ruler = dynamic_cast<TGraphRuler*>(SelectedObject());
    if (!ruler)
        return;
    ruler->SetFilled(true);
    fRangeRuler = ruler;
    const auto known = fRulerGroups.find(ruler);
    if (known == fRulerGroups.end()) {
        emit peakTypeAdded(true);
        return;
    }
    const int i = known->second;
    // ClearPeakGroups empties the groups but not this map, so a ruler's index can lie past the
    // end.
    if (i < 0 || i >= int(fGroups.size()))
        return;
    fGroups[std::size_t(i)].lower = float(std::min(ruler->StartX(), ruler->EndX()));
    fGroups[std::size_t(i)].upper = float(std::max(ruler->StartX(), ruler->EndX()));
    emit peakTypeModified(i);
}

void TPeakHistogramDisplay::DrawOverCurves(QPainter& painter, const TPlotView& view) const
{
    if (fGroups.empty() || fData.binCount <= 0)
        return;
    painter.setClipRect(QRect(QPoint(view.frame.left, view.frame.top), QPoint(view.frame.right, view.frame.bottom)));
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int entries = int(fData.x.size());
    for (const TPeakGroup& g : fGroups) {
        painter.setPen(QPen(QColor::fromRgbF(g.colour.red, g.colour.green, g.colour.blue), 2));
        QPoint last;
        // The indices date from the group's creation; the limit keeps them inside a shorter
        // histogram set later.
        for (int j = g.firstEntry; j < std::min(entries, g.firstEntry + g.entryCount); ++j) {
            const QPoint p = DataToScreen(Plot(), view, fData.x[std::size_t(j)], fData.counts[std::size_t(j)]);
            if (j > g.firstEntry)
                painter.drawLine(last, p);
            else
                painter.drawPoint(p);
            last = p;
        }
    }
}
