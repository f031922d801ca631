/*
 * Finds peaks in an image to the pixel or finer, and paints a synthetic image from a table of
 * fitted peaks. FindPeakInRectangle and FindPeakNearPoint scan a rectangle through
 * GetPixelModulus, which hides complex values and FFT order, refine the best pixel if the mode
 * asks for it, and let Accepted refuse results too far from the middle. Both return 0 on refusal,
 * which a pixel of value 0 returns as well. The spot settings are one shared record, from which
 * SpotPlaneFitOptions makes the options of a plane fit.
 */
#include "peaks/PeakLocation.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "core/Rounding.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/BackgroundPlaneFit.h"

// Stands in when FindPeakInRectangle gets a negative mode. Only 4 changes the result there, so the
// default of 1 gives whole pixels. FindPeakNearPoint does not consult it.
int PeakPositionMode = 1;

namespace peak_location {

// Shared by the functions below without a lock, so it should not be changed while another thread
// reads it.
TSpotMeasurementSettings gSpotSettings;

// (1 - d^2) pi d / sin(pi d), the interpolation factor of a sub-pixel
// offset; offsets are kept inside (-1, 1), where it is finite.
float Interpolation(float d)
{
    // At 0 the formula would be 0/0, and its limit is 1. For d = 0.5 the factor is 0.75 * 1.571 /
    // 1, about 1.178.
    if (std::fabs(d) <= 0.001f)
        return 1.0f;
    const float pi = float(2.0 * std::asin(1.0));
    return (1.0f - d * d) * pi * d / std::sin(pi * d);
}

// The sub-pixel offset toward the larger neighbour.
float Offset(float p, float before, float after)
{
    const float m = std::max(before, after);
    const float sign = before <= after ? 1.0f : -1.0f;
    // A NaN passes this test, since it differs from 0, and is caught by the finite check below.
    if (!(m + p != 0.0f))
        return 0.0f;
    // With p = 100 and neighbours 20 and 60 this is (120 - 100) / 160 = 0.125. A larger neighbour
    // equal to p gives 0.5, one of half p gives 0, and one below that reverses the sign.
    const float d = sign * (2.0f * m - p) / (m + p);
    if (!std::isfinite(d))
        return 0.0f;
    return std::clamp(d, -0.999f, 0.999f);
}

// The limit is half the shorter side, on both axes. In a rectangle 10 wide and 20 high a peak 8
// rows from the middle is refused although it lies inside.
bool Accepted(double px, double py, int cx, int cy, const TIntRect& r)
{
    const int lim = std::min((r.right - r.left) / 2, (r.bottom - r.top) / 2);
    return std::abs(px - cx) <= lim && std::abs(py - cy) <= lim;
}

} // namespace peak_location

using namespace peak_location;

void SetSpotMeasurementSettings(const TSpotMeasurementSettings& settings)
{
    gSpotSettings = settings;
}

const TSpotMeasurementSettings& SpotMeasurementSettings()
{
    return gSpotSettings;
}

float SpotBiweightInverseSquare()
{
    const float c2 = gSpotSettings.biweightConstant * gSpotSettings.biweightConstant;
    // A constant of 0 gives 0 instead of a division by zero; a constant of 2 gives 0.25.
    return c2 > 0.0f ? float(1.0 / double(c2)) : 0.0f;
}

void SetSpotUseAllPeaks(std::uint8_t on)
{
    gSpotSettings.useAllPeaks = on;
}

std::uint8_t GetSpotUseAllPeaks()
{
    return gSpotSettings.useAllPeaks;
}

double GetPixelModulus(const TArray& array, int x, int y)
{
    const int w = array.Width(), h = array.Height();
    if (!array.HasData() || w <= 0 || h <= 0)
        return 0.0;
    // Arrays in FFT order hold the displayed centre at index 0; arrays in
    // real-space order (complex ones too) are read where they are shown.
    const bool centred = array.Storage() != 0;
    // In FFT order, width 8, the displayed column 4 reads index 0 and column 0 reads index -4,
    // wrapped to 4. In real-space order a position outside is moved to the nearest edge pixel.
    const int sx = centred ? array.WrapX(x - w / 2) : std::clamp(x, 0, w - 1);
    const int sy = centred ? array.WrapY(y - h / 2) : std::clamp(y, 0, h - 1);
    const float* v = array.At(sx, sy);
    if (array.IsComplex())
        return std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1]);
    // A real pixel keeps its sign; the modulus is taken of complex ones.
    return v[0];
}

float GetPixelModulus(const TImage& image, int x, int y)
{
    const TArray* array = image.GetArray();
    if (!array || !array->HasData())
        return 0.0f;
    // A real-space image is read where it is shown, whatever the storage order of its array.
    if (image.IsRealSpace()) {
        const float* v = array->At(std::clamp(x, 0, array->Width() - 1), std::clamp(y, 0, array->Height() - 1));
        return array->IsComplex() ? float(std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1])) : v[0];
    }
    return float(GetPixelModulus(*array, x, y));
}

double GetMeanInRect(TImage& image, const TIntRect& rect)
{
    TArray* array = image.GetArray();
    if (!array || !array->HasData())
        return 0.0;
    // The rectangle as fractions of the image: the array's region mean then
    // takes the rows and columns from the first up to, not including, the last.
    const float w = float(array->Width()), h = float(array->Height());
    TDoubleRect region;
    region.top = float(rect.top) / h;
    region.left = float(rect.left) / w;
    region.bottom = float(rect.bottom) / h;
    region.right = float(rect.right) / w;
    const double mean = array->GetMean(&region);
    // A mean that is not finite is reported as 0, so callers can compare with it.
    return std::isfinite(mean) ? mean : 0.0;
}

// The position is first set to the middle of the rectangle and replaced only on success, so after
// a refusal it still holds the middle. Both edges of the rectangle are scanned, unlike in
// GetMeanInRect, which leaves out the last row and column.
float FindPeakInRectangle(TImage& image, const TIntRect& r, double position[2], bool rejectBelowMean, int mode)
{
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    position[0] = cx;
    position[1] = cy;
    TArray* array = image.GetArray();
    if (!array || !array->HasData())
        return 0.0f;
    const int w = array->Width(), h = array->Height();
    if (r.top < 0 || r.left < 0 || r.right >= w || r.bottom >= h)
        return 0.0f;
    const double imageMean = array->GetMean();
    // Stored before the check for an empty rectangle, so the image gets its mean even when the
    // search is then refused.
    image.SetLastMean(imageMean);
    if (r.right <= r.left || r.bottom <= r.top)
        return 0.0f;
    double sum = 0.0;
    int count = 0, ix = 0, iy = 0;
    // Low enough for images with negative values to have a maximum. The comparison is strict, so
    // the first of several equal pixels wins.
    float best = -1e27f;
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x) {
            const float v = float(GetPixelModulus(*array, x, y));
            sum += v;
            ++count;
            if (v > best) {
                best = v;
                ix = x;
                iy = y;
            }
        }
    if (count == 0 || (rejectBelowMean && imageMean > sum / count))
        return 0.0f;
    if (mode < 0)
        mode = PeakPositionMode;
    double px = ix, py = iy;
    float value = best;
    if (mode == 4) {
        // Only inside the image: a missing neighbour gives no offset on
        // that axis.
        auto at = [&](int x, int y) { return float(GetPixelModulus(*array, x, y)); };
        const float dx = ix > 0 && ix < w - 1 ? Offset(best, at(ix - 1, iy), at(ix + 1, iy)) : 0.0f;
        const float dy = iy > 0 && iy < h - 1 ? Offset(best, at(ix, iy - 1), at(ix, iy + 1)) : 0.0f;
        px = ix + dx;
        py = iy + dy;
        // This value is on another scale than in the other modes: a best pixel of 100 with offsets
        // 0 and 0.5 gives 800 * 1.178, about 942.
        value = 8.0f * best * Interpolation(dx) * Interpolation(dy);
    }
    // Tested after refinement. With columns 10 to 20 the middle is 15 and the limit 5, so a
    // maximum at column 20 shifted by 0.3 is refused.
    if (!Accepted(px, py, cx, cy, r))
        return 0.0f;
    position[0] = px;
    position[1] = py;
    return value;
}

// Climbs to a maximum or descends to a minimum, depending on the pixel at the point. If the square
// leaves the image the point is untouched; a later refusal leaves it on the whole pixel at the
// middle.
float FindPeakNearPoint(TImage& image, double point[2], std::int16_t a, int mode)
{
    TArray* array = image.GetArray();
    if (!array || !array->HasData() || a < 0)
        return 0.0f;
    // Truncation snaps the square to whole pixels: 50.7 with a = 5 gives 45 to 55 and the middle
    // 50.
    const TIntRect r{int(point[0] - a), int(point[1] - a), int(point[0] + a), int(point[1] + a)};
    if (r.left < 0 || r.top < 0 || r.right >= array->Width() || r.bottom >= array->Height())
        return 0.0f;
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    point[0] = cx;
    point[1] = cy;
    const float centre = float(GetPixelModulus(*array, cx, cy));
    if (a == 0)
        return centre;
    // A centre equal to the mean counts as dark, and the search then looks for the lowest pixel.
    const bool bright = centre > GetMeanInRect(image, r);
    float best = centre;
    int bx = cx, by = cy;
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x) {
            const float v = float(GetPixelModulus(*array, x, y));
            if (bright ? v > best : v < best) {
                best = v;
                bx = x;
                by = y;
            }
        }
    double px = bx, py = by;
    float value = float(GetPixelModulus(*array, bx, by));
    if (mode == 3) {
        float fx, fy;
        // The half-width passed is the full side of the square, 2a. For a = 5 the mass is taken
        // over up to 21 by 21 pixels about the best one, so its centre can fall outside the limit
        // tested next.
        FindCentreOfMass(*array, bx, by, r.right - r.left, &fx, &fy, &value);
        px = fx;
        py = fy;
    }
    if (!Accepted(px, py, cx, cy, r))
        return 0.0f;
    point[0] = px;
    point[1] = py;
    return value;
}

// The outputs are first set to the middle of the clipped window and a value of 0, which is what
// the caller keeps if the window is empty or flat.
void FindCentreOfMass(const TArray& array, int x, int y, int a, float* cx, float* cy, float* value)
{
    const int w = array.Width(), h = array.Height();
    const int l = std::max(0, x - a), r = std::min(x + a, w - 1);
    const int t = std::max(0, y - a), b = std::min(y + a, h - 1);
    *cx = float((l + r) / 2);
    *cy = float((t + b) / 2);
    *value = 0.0f;
    if (l > r || t > b || !array.HasData())
        return;
    // Weights above the window's lowest value, so that a pedestal does not
    // pull the centre toward the window's middle.
    double base = GetPixelModulus(array, l, t);
    for (int yy = t; yy <= b; ++yy)
        for (int xx = l; xx <= r; ++xx)
            base = std::min(base, GetPixelModulus(array, xx, yy));
    double s = 0.0, sx = 0.0, sy = 0.0;
    for (int yy = t; yy <= b; ++yy)
        for (int xx = l; xx <= r; ++xx) {
            // For a row 10, 10, 14 the weights are 0, 0, 4 and the centre is the third pixel; with
            // raw values it would lie near the second, at 1.12 counted from 0.
            const double v = GetPixelModulus(array, xx, yy) - base;
            s += v;
            sx += v * xx;
            sy += v * yy;
        }
    if (!(s > 0.0) || !std::isfinite(s))
        return;
    const float fx = float(sx / s), fy = float(sy / s);
    const int ix = int(fx), iy = int(fy);
    float v;
    // The interpolation reads one pixel to the right and one below, so near the border the single
    // pixel under the centre is used.
    if (ix >= 1 && ix <= w - 3 && iy >= 1 && iy <= h - 3) {
        const float u = fx - ix, t2 = fy - iy;
        const float v00 = float(GetPixelModulus(array, ix, iy)), v10 = float(GetPixelModulus(array, ix + 1, iy));
        const float v01 = float(GetPixelModulus(array, ix, iy + 1));
        const float v11 = float(GetPixelModulus(array, ix + 1, iy + 1));
        v = (1 - u) * (1 - t2) * v00 + u * (1 - t2) * v10 + (1 - u) * t2 * v01 + u * t2 * v11;
    } else {
        v = float(GetPixelModulus(array, ix, iy));
    }
    *cx = fx;
    *cy = fy;
    *value = v;
}

// Reads the columns of the single-fit table: fitted position in 2 and 3, then amplitude, width,
// baseline and chi-square. The caller owns the returned image; null means unusable input or no
// memory.
TImage* CreateFittedPeaksImage(const TImage& image, const TImage& table, float maxChiSquare)
{
    const TArray* rows = table.GetArray();
    const int w = image.Width(), h = image.Height();
    if (!rows || !rows->HasData() || w <= 0 || h <= 0 || rows->Width() < 8)
        return nullptr;
    auto cell = [&](int column, int row) { return *rows->At(column, row); }; // the real part when complex
    const int n = rows->Height();
    std::vector<int> used;
    for (int row = 0; row < n; ++row) {
        const float sigma = cell(5, row);
        if (!(sigma > 0.0f) || !std::isfinite(sigma))
            continue;
        // A lone peak is drawn whatever its chi-square. Otherwise the value must be below the
        // limit, which also leaves out a NaN.
        if (n == 1 || cell(7, row) < maxChiSquare)
            used.push_back(row);
    }
    TImage* out = nullptr;
    try {
        out = new TImage(w, h, kPixelFloat32, nullptr, 90.0f);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    float* d = out->GetData();
    double baseline = 0.0;
    for (int row : used)
        baseline += cell(6, row);
    // The background is the mean baseline of the peaks drawn, or 0 when there are none.
    const float mean = used.empty() ? 0.0f : float(baseline / double(used.size()));
    std::fill(d, d + std::size_t(w) * std::size_t(h), mean);
    for (int row : used) {
        const float x = cell(2, row), y = cell(3, row), amplitude = cell(4, row), sigma = cell(5, row);
        const float base = cell(6, row);
        // Two widths out the Gaussian has fallen to exp(-4), about 2 percent, and is cut off. For
        // a peak far outside the image the ranges are empty and nothing is drawn.
        const int j0 = std::max(0, RoundFloatToInt(y - 2 * sigma)), j1 = std::min(h - 1, RoundFloatToInt(y + 2 * sigma));
        const int i0 = std::max(0, RoundFloatToInt(x - 2 * sigma)), i1 = std::min(w - 1, RoundFloatToInt(x + 2 * sigma));
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const float r2 = (i - x) * (i - x) + (j - y) * (j - y);
                // Adds what rises above the common background: amplitude 100 on baseline 20 with
                // mean 25 adds 95 at the centre and gives 120. Negative amounts are dropped, and
                // overlapping peaks add up.
                if (r2 <= 4 * sigma * sigma)
                    d[std::size_t(j) * w + i] += std::max(0.0f, amplitude * std::exp(-r2 / (sigma * sigma)) + base - mean);
            }
    }
    for (std::size_t i = 0; i < std::size_t(w) * std::size_t(h); ++i)
        d[i] = std::max(d[i], 0.0f);
    // The pixels were written through the raw pointer, so the caches are reset after the last
    // write.
    out->GetArray()->ResetCaches();
    out->SetContrastBrightness(1.0f, 0.5f);
    return out;
}

// Copies the settings as they are now, so a later change does not reach options already made. The
// iteration limit comes from the caller, and a nonzero byte counts as a set flag.
TPlaneFitOptions SpotPlaneFitOptions(int iterationLimit)
{
    const TSpotMeasurementSettings& s = SpotMeasurementSettings();
    TPlaneFitOptions o;
    o.iterationLimit = iterationLimit;
    o.saturationLevel = s.saturationLevel;
    o.biweightConstant = s.biweightConstant;
    o.robustFit = s.robustFit != 0;
    o.useAllPeaks = s.useAllPeaks != 0;
    return o;
}
