/*
 * Builds the pictures shown in place of a scan from copies of the caller's arrays, which stay as
 * they were. The two reciprocal-space arrays are recentred, while the probe is already centred and
 * is only squared and summed over rings.
 */
#include "simulation/stemcbed/STEMInputImages.h"

#include "simulation/stemcbed/STEMProbe.h"

TArray STEMIntensity(const TArray& complex)
{
    TArray out(complex.Width(), complex.Height(), TArray::kReal);
    const size_t count = size_t(complex.Width()) * complex.Height();
    const float* in = complex.Data();
    float* o = out.Data();
    // Real data has one float per pixel, complex data two, real part first, hence the separate
    // loops.
    if (!complex.IsComplex()) {
        for (size_t i = 0; i < count; ++i)
            o[i] = in[i] * in[i];
        return out;
    }
    for (size_t i = 0; i < count; ++i)
        o[i] = in[2 * i] * in[2 * i] + in[2 * i + 1] * in[2 * i + 1];
    return out;
}

std::vector<TSTEMInputImage> STEMInputImages(const TArray& probe, const TArray& propagator, const TArray& detector,
                                             float gammaDegrees)
{
    std::vector<TSTEMInputImage> out(4);
    const auto put = [&out](int i, const char* name, TArray array) {
        out[size_t(i)].name = QLatin1String(name);
        out[size_t(i)].array.Swap(array); // arrays assign only between equal sizes
    };
    put(0, "CalculateFocussedSTEMProbe Probe", TArray(probe));
    TArray mask(detector);
    CentreFourierOrder(mask);
    put(1, "Detector", std::move(mask));
    TArray shifted(propagator);
    CentreFourierOrder(shifted);
    put(2, "Propagator", std::move(shifted));
    // The rings are summed over the intensity, since complex amplitudes of differing phase would
    // cancel.
    TArray rings = STEMIntensity(probe);
    rings.RotationalSum(gammaDegrees);
    put(3, "AzimuthalSum of Probe", std::move(rings));
    return out;
}
