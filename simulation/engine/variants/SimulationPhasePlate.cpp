#include "simulation/engine/variants/SimulationPhasePlate.h"

#include <cstddef>

#include "image/TArray.h"
#include "microscope/PhasePlateImage.h"

bool SimulationPhasePlate(int width, int height, double du, double dv, float cellAngle, const TPhasePlate& plate,
                          double cx, double cy, TArray& target)
{
    if (width < 1 || height < 1)
        return false;
    if (target.Width() != width || target.Height() != height || !target.IsComplex()) {
        TArray fresh(width, height, TArray::kComplex);
        target.Swap(fresh);
    }
    // The moved plate comes conjugated; every value outside the disc is real,
    // so conjugating it gives the centred plate's exp(+i pi shift).
    if (!FillPhasePlateImage(width, height, float(du), float(dv), cellAngle, float(cx), float(cy), plate, &target))
        return false;
    float* d = target.Data();
    for (std::size_t p = 0, n = std::size_t(width) * std::size_t(height); p < n; ++p)
        d[2 * p + 1] = -d[2 * p + 1];
    target.ConvertToReciprocalSpaceStorage();
    target.ResetCaches();
    return true;
}
