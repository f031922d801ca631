// Min/max decimation: the samples kept in each pixel column reach exactly
// the column's lowest and highest value, and gaps survive.
#include "plots/CurveDecimation.h"
#include "plots/PlotData.h"
#include "plots/PlotPainter.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>

// Sorts both the full data and the kept samples into pixel columns and compares the lowest and
// highest value of each column, so a lost spike anywhere in the noise is found.
TEST(CurveDecimation, KeptExtremesEqualTheDataInEveryColumn)
{
    const int n = 200000;
    std::vector<float> x(n), y(n);
    // The fixed seed repeats the same noise on each run.
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    for (int i = 0; i < n; ++i) {
        x[size_t(i)] = float(i) * 0.01f;
        y[size_t(i)] = std::sin(0.0003f * i) + noise(rng);
    }
    // 500 columns across the data.
    const double scale = 500.0 / (x.back() - x.front() + 1e-3), offset = 0.0;
    const std::vector<int> keep = DecimateCurve(x.data(), y.data(), n, scale, offset, 0, 499);
    // Up to four samples per column and two more: 2002 at most out of 200000.
    EXPECT_LE(keep.size(), size_t(4 * 500 + 2));
    std::map<long, std::pair<float, float>> data, drawn;
    for (int i = 0; i < n; ++i) {
        const long c = long(std::floor(x[size_t(i)] * scale + offset));
        auto [it, fresh] = data.try_emplace(c, y[size_t(i)], y[size_t(i)]);
        if (!fresh) {
            it->second.first = std::min(it->second.first, y[size_t(i)]);
            it->second.second = std::max(it->second.second, y[size_t(i)]);
        }
    }
    int previous = -1;
    for (int i : keep) {
        // An index of -1 marks a gap, and this data has none.
        ASSERT_GE(i, 0);
        EXPECT_GT(i, previous); // in order, no repeats
        previous = i;
        const long c = long(std::floor(x[size_t(i)] * scale + offset));
        auto [it, fresh] = drawn.try_emplace(c, y[size_t(i)], y[size_t(i)]);
        if (!fresh) {
            it->second.first = std::min(it->second.first, y[size_t(i)]);
            it->second.second = std::max(it->second.second, y[size_t(i)]);
        }
    }
    // Kept samples come from the data, so equal counts mean the same columns. A missing one would
    // be added as 0, 0 by drawn[c] below.
    ASSERT_EQ(drawn.size(), data.size());
    for (const auto& [c, range] : data) {
        // Exact comparison is right, as kept entries are indices of original samples and no value
        // is recomputed.
        EXPECT_EQ(drawn[c].first, range.first) << c;
        EXPECT_EQ(drawn[c].second, range.second) << c;
    }
    EXPECT_EQ(keep.front(), 0);
    EXPECT_EQ(keep.back(), n - 1);
}

TEST(CurveDecimation, GapsAtNonFiniteValuesAndUnsortedX)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float x[6] = {0, 1, 2, 3, 4, 5};
    const float y[6] = {1, 2, nan, 4, 5, 6};
    // With scale 1 and offset 0 the column is x itself. The NaN at index 2 becomes one -1 in its
    // place, which breaks the line there.
    const std::vector<int> keep = DecimateCurve(x, y, 6, 1.0, 0.0, 0, 10);
    EXPECT_EQ(keep, (std::vector<int>{0, 1, -1, 3, 4, 5}));
    // x going back and forth (an Argand curve): every finite sample is kept.
    const float xa[4] = {0, 2, 1, 3};
    const float ya[4] = {0, 1, nan, 2};
    EXPECT_EQ(DecimateCurve(xa, ya, 4, 1.0, 0.0, 0, 10), (std::vector<int>{0, 1, -1, 3}));
    EXPECT_TRUE(DecimateCurve(x, y, 0, 1.0, 0.0, 0, 10).empty());
}

TEST(CurveDecimation, SamplesOutsideTheWindowCarryTheLineToTheEdges)
{
    std::vector<float> x(100), y(100);
    for (int i = 0; i < 100; ++i) {
        x[size_t(i)] = float(i);
        y[size_t(i)] = float(i % 7);
    }
    // Columns 20..39 shown: one neighbour on each side, nothing further.
    const std::vector<int> keep = DecimateCurve(x.data(), y.data(), 100, 1.0, 0.0, 20, 39);
    ASSERT_FALSE(keep.empty());
    EXPECT_EQ(keep.front(), 19);
    EXPECT_EQ(keep.back(), 40);
}

TEST(CurveDecimation, PaintedMillionPointCurveCoversItsExtremes)
{
    // A square wave of a million points, alternating between -1 and 1 every
    // sample: every pixel column must be painted from the -1 row to the 1 row.
    const int n = 1000000;
    TPlotData d;
    d.Reset(1, n);
    for (int i = 0; i < n; ++i) {
        d.X(0)[i] = float(i);
        d.Y(0)[i] = (i % 2) ? 1.0f : -1.0f;
    }
    // The extremes come first, because the shown ranges are fitted to them.
    ComputeExtremes(d);
    FitShownRanges(d);
    const QSize size(1000, 400);
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    TPlotPaintOptions o;
    // Grid lines are left out so that they cannot mix with the curve's pixels.
    o.xGrid = o.yGrid = false;
    const TPlotView view = PaintPlot(painter, size, d, o);
    // The painter has to finish before the picture's pixels are read.
    painter.end();
    const TRGBAColor c = d.colors[0];
    const QRgb curve = QColor::fromRgbF(c.red, c.green, c.blue).rgb();
    const int top = DataToScreen(d, view, 0, 1.0).y(), bottom = DataToScreen(d, view, 0, -1.0).y();
    int columnsCovered = 0, columns = 0;
    // Tests every seventh column and stays 5 pixels clear of the frame lines.
    for (int px = view.frame.left + 5; px < view.frame.right - 5; px += 7) {
        ++columns;
        bool hitTop = false, hitBottom = false;
        // Two rows either way allow for rounding of the position.
        for (int py = top - 2; py <= top + 2; ++py)
            hitTop = hitTop || picture.pixel(px, py) == curve;
        for (int py = bottom - 2; py <= bottom + 2; ++py)
            hitBottom = hitBottom || picture.pixel(px, py) == curve;
        columnsCovered += hitTop && hitBottom;
    }
    EXPECT_EQ(columnsCovered, columns);
}
