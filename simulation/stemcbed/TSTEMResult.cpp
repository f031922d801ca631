#include "simulation/stemcbed/TSTEMResult.h"

#include <algorithm>
#include <cmath>

#include "core/Rounding.h"

double TSTEMRingVolumes::AngleOfRing(int r) const
{
    return 1000.0 * std::atan(wavelength * ringWidth * r);
}

int TSTEMRingVolumes::RingOfAngle(double mrad) const
{
    if (!(ringWidth > 0.0) || !(wavelength > 0.0))
        return 0;
    return std::clamp(RoundToInt(std::tan(mrad / 1000.0) / wavelength / ringWidth), 0, rings);
}

TArray TSTEMRingVolumes::Sum(int t, int first, int last) const
{
    TArray out(std::max(1, nX), std::max(1, nY), TArray::kReal);
    if (t < 0 || t >= int(volumes.size()))
        return out;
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
