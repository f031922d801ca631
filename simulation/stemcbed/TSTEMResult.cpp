/*
 * Turns stored ring volumes into what a window shows: angles for rings, rings for angles, a summed
 * image and the potential's spectrum. A pair of detector angles goes through RingOfAngle to a ring
 * range, which Sum adds up for one thickness.
 */
#include "simulation/stemcbed/TSTEMResult.h"

#include <algorithm>
#include <cmath>

#include "core/Rounding.h"

double TSTEMRingVolumes::AngleOfRing(int r) const
{
    // The ring's inner edge is |k| = r * ringWidth, and tan(angle) = wavelength * |k|. With 0.025
    // A, 0.1 1/A and r = 10 the product is 0.025, about 25 mrad.
    return 1000.0 * std::atan(wavelength * ringWidth * r);
}

int TSTEMRingVolumes::RingOfAngle(double mrad) const
{
    if (!(ringWidth > 0.0) || !(wavelength > 0.0))
        return 0;
    // The result may equal rings, one past the last ring, which Sum takes as its exclusive end.
    return std::clamp(RoundToInt(std::tan(mrad / 1000.0) / wavelength / ringWidth), 0, rings);
}

TSTEMSpectrumView TSTEMRingVolumes::SpectrumView() const
{
    TSTEMSpectrumView view;
    if (spectrum.Width() < 2 || spectrum.Height() < 2 || !(spectrumDk > 0.0) || !(spectrumDkB > 0.0))
        return view;
    // The scan's images carry the supplement of the cell angle; the spectrum,
    // its rows counted downwards, is drawn at the cell angle itself.
    const double gamma = 180.0 - double(cellAngle);
    const double s = std::sin(gamma * M_PI / 180.0);
    if (!(std::fabs(s) > 1e-3))
        return view;
    auto image = std::make_unique<TImage>(spectrum, float(gamma));
    const float xs = float(spectrumDk / std::fabs(s)), ys = float(spectrumDkB / std::fabs(s));
    image->SetScale(xs, ys);
    if (!image->AdjustSampling())
        return view;
    // Read only after AdjustSampling, which may have changed the scale.
    view.dk = image->XScale();
    // The resampling keeps pixel 0 in place and stretches the rest.
    view.centre = QPointF(spectrum.Width() / 2 * (xs / image->XScale()), spectrum.Height() / 2 * (ys / image->YScale()));
    view.image = std::move(image);
    return view;
}

TArray TSTEMRingVolumes::Sum(int t, int first, int last) const
{
    TArray out(std::max(1, nX), std::max(1, nY), TArray::kReal);
    if (t < 0 || t >= int(volumes.size()))
        return out;
    // Clamping keeps the plane offsets inside the volume; a reversed or empty range skips the loop
    // and leaves zeros.
    first = std::max(0, first);
    last = std::min(rings, last);
    const size_t plane = size_t(nX) * nY;
    const std::vector<float>& v = volumes[size_t(t)];
    for (int r = first; r < last; ++r)
        for (size_t i = 0; i < plane; ++i)
            out.Data()[i] += v[size_t(r) * plane + i];
    out.ResetCaches();
    return out;
}
