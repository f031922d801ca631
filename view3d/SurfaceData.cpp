/*
 * Turns an image into what a surface plot needs: a grid of heights thinned to a bounded size, its
 * value range, the colour stops and the title. The functions share no state and only read the
 * image or table they are given.
 */
#include "view3d/SurfaceData.h"

#include "image/TImage.h"
#include "image/TImageColorTable.h"

#include <algorithm>
#include <cmath>


TSurfaceData BuildSurfaceData(const TImage& image)
{
    TSurfaceData data;
    const TArray* a = image.GetArray();
    if (!image.HasPixels() || !a || a->Width() <= 0 || a->Height() <= 0)
        return data;
    const int w = a->Width(), h = a->Height();
    const int longest = std::max(w, h);
    // Rounding up keeps the longer side within the limit: 1000 by 600 pixels give (1000 + 511) /
    // 512 = 2, hence 500 columns and 300 rows.
    data.step = longest > kMaxSurfaceGrid ? (longest + kMaxSurfaceGrid - 1) / kMaxSurfaceGrid : 1;
    data.columns = (w + data.step - 1) / data.step;
    data.rows = (h + data.step - 1) / data.step;
    data.heights.resize(size_t(data.columns) * size_t(data.rows));
    float lo = 0.0f, hi = 0.0f;
    bool first = true;
    for (int r = 0; r < data.rows; ++r) {
        // Grid row r is image row (h - 1 - r step): the top row lies at the largest z.
        const int y = std::max(0, h - 1 - r * data.step);
        for (int c = 0; c < data.columns; ++c) {
            float v = a->At(c * data.step, y)[0];
            // Replaced before the range is taken, as a NaN or infinity would spoil the minimum and
            // maximum.
            if (!std::isfinite(v))
                v = 0.0f;
            data.heights[size_t(r) * size_t(data.columns) + size_t(c)] = v;
            lo = first ? v : std::min(lo, v);
            hi = first ? v : std::max(hi, v);
            first = false;
        }
    }
    data.minimum = lo;
    data.maximum = hi;
    return data;
}

std::vector<std::pair<double, QColor>> SurfaceColorStops(const TImageColorTable* table)
{
    std::vector<std::pair<double, QColor>> stops;
    // Entries beyond the first 256 are left out.
    const int count = table ? std::clamp(table->Count(), 0, 256) : 0;
    if (count < 1)
        return stops;
    const float step = float(1.0 / count);
    stops.reserve(size_t(count) + 1);
    for (int i = 0; i < count; ++i) {
        const TRGB16Color& e = table->Entries()[i];
        stops.emplace_back(double(float(i) * step), QColor::fromRgba64(e.red, e.green, e.blue));
    }
    // Holds the last colour to the end: four colours start at 0, 0.25, 0.5 and 0.75, and the
    // fourth is repeated at 1.0.
    stops.emplace_back(1.0, stops.back().second);
    return stops;
}

std::vector<std::pair<double, QColor>> DefaultSurfaceColorStops()
{
    return {{0.0, QColor(Qt::darkGreen)}, {0.5, QColor(Qt::yellow)}, {0.8, QColor(Qt::red)}, {1.0, QColor(Qt::darkRed)}};
}

QString SurfaceTitle(const TImage& image)
{
    return QStringLiteral("Surface Plot of ") + (image.GetName().isEmpty() ? QStringLiteral("untitled") : image.GetName());
}
