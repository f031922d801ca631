/*
 * Turns the transform of a wave into a list of diffraction spots, and a beam tilt into its Laue
 * circle. The spectrum is read twice: first for the total intensity, then to place each sample in
 * the reciprocal plane and keep those near and strong enough. Both functions give positions in
 * reciprocal length units.
 */
#include "microscope/LiveDiffraction.h"

#include <algorithm>
#include <cmath>

#include "crystal/model/CellGeometry.h"
#include "image/TArray.h"

bool LiveDiffractionSpots(const TArray& spectrum, const TCellGeometry& cell, float radius, float minimum,
                          std::vector<TLiveSpot>& spots, QString& error)
{
    spots.clear();
    if (!spectrum.IsComplex() || !spectrum.HasData() || spectrum.Width() < 1 || spectrum.Height() < 1) {
        error = QStringLiteral("The wave's transform is not a complex array");
        return false;
    }
    if (!(cell.aStar > 0) || !(cell.bStar > 0) || !std::isfinite(cell.aStar) || !std::isfinite(cell.bStar)) {
        error = QStringLiteral("The specimen cell has no reciprocal lengths");
        return false;
    }
    const int w = spectrum.Width(), h = spectrum.Height();
    // The sum covers the whole spectrum, also beyond the radius, so an intensity is a share of the
    // entire wave and does not change with the displayed range.
    double total = 0;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const float* p = spectrum.At(i, j);
            total += double(p[0]) * p[0] + double(p[1]) * p[1];
        }
    if (!(total > 0) || !std::isfinite(total)) {
        error = QStringLiteral("The wave holds no intensity");
        return false;
    }
    // Reciprocal axes with b* along y; a* is split into its x and y parts by gamma*.
    const double ax = cell.aStar * cell.sinGammaStar, ay = cell.aStar * cell.cosGammaStar, by = cell.bStar;
    const double r2 = double(radius) * radius;
    for (int j = 0; j < h; ++j) {
        // Indices past the middle are negative frequencies: with h = 8, row 4 stays 4 and row 5
        // becomes -3.
        const int k = j <= h / 2 ? j : j - h;
        for (int i = 0; i < w; ++i) {
            const int hh = i <= w / 2 ? i : i - w;
            const double x = hh * ax, y = hh * ay + k * by;
            if (x * x + y * y > r2)
                continue;
            const float* p = spectrum.At(i, j);
            const double share = (double(p[0]) * p[0] + double(p[1]) * p[1]) / total;
            // The second test keeps empty samples out when the minimum is 0.
            if (share >= minimum && share > 0)
                spots.push_back({float(x), float(y), float(share)});
        }
    }
    // Strongest first; spots of equal intensity come in no fixed order.
    std::sort(spots.begin(), spots.end(), [](const TLiveSpot& a, const TLiveSpot& b) { return a.intensity > b.intensity; });
    return true;
}

void LiveLaueCircle(double tilt, double azimuthDeg, float wavelength, float* x, float* y, float* radius)
{
    // g keeps the sign of the tilt, so a negative tilt puts the centre on the opposite side. The
    // radius equals the centre's distance from the origin, so the circle passes through the
    // origin; without a positive wavelength everything is 0.
    const double g = wavelength > 0 ? std::sin(tilt) / wavelength : 0.0;
    const double az = azimuthDeg * std::acos(-1.0) / 180.0;
    *x = float(g * std::cos(az));
    *y = float(g * std::sin(az));
    *radius = float(std::fabs(g));
}
