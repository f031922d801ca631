#include "view3d/SurfaceData.h"
#include "image/ComplexShownValue.h"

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
    data.step = longest > kMaxSurfaceGrid ? (longest + kMaxSurfaceGrid - 1) / kMaxSurfaceGrid : 1;
    data.columns = (w + data.step - 1) / data.step;
    data.rows = (h + data.step - 1) / data.step;
    data.heights.resize(size_t(data.columns) * size_t(data.rows));
    const bool complex = a->IsComplex();
    const int mode = image.GetComplexDisplayMode();
    float lo = 0.0f, hi = 0.0f;
    bool first = true;
    for (int r = 0; r < data.rows; ++r) {
        for (int c = 0; c < data.columns; ++c) {
            const float* p = a->At(c * data.step, r * data.step);
            float v = complex ? ComplexShownValue(p[0], p[1], mode) : p[0];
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
    const int count = table ? std::clamp(table->Count(), 0, 256) : 0;
    if (count < 2) {
        stops = {{0.0, Qt::black}, {1.0, Qt::white}};
        return stops;
    }
    stops.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const TRGB16Color& e = table->Entries()[i];
        stops.emplace_back(double(i) / double(count - 1), QColor::fromRgba64(e.red, e.green, e.blue));
    }
    return stops;
}

QString SurfaceTitle(const TImage& image) { return QStringLiteral("Surface Plot of ") + image.GetName(); }
