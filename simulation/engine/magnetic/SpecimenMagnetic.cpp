/*
 * Calculates the magnetic vector potential of a specimen's atoms into the program's volume and
 * array types. Both entry points refuse a complex target, take the grid from the target's size and
 * the cell from the specimen's a and b, and work in a temporary vector. That is copied over only
 * on success, so a failure leaves the target's values as they were.
 */
#include "simulation/engine/magnetic/SpecimenMagnetic.h"
#include "image/TArray.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/magnetic/MagneticVectorPotential.h"
#include "stack/TArray3D.h"
#include <algorithm>

namespace specimen_magnetic {
// Coordinates pass through unchanged, and the placing code multiplies them by the grid size, so
// they must be fractions of the cell.
std::vector<TMagneticAtom> AtomsOf(const TSpecimen& specimen)
{
    std::vector<TMagneticAtom> atoms;
    for (int i = 0; i < specimen.atomCount; ++i)
        atoms.push_back({specimen.atoms[i].atomicNumber, specimen.atoms[i].x, specimen.atoms[i].y, specimen.atoms[i].z});
    return atoms;
}
} // namespace specimen_magnetic

bool CalculateMagneticVectorPotentialVolume(TSpecimen& specimen, const double direction[2], TArray3D& volume,
                                            QString& error)
{
    if (volume.IsComplex()) {
        error = QStringLiteral("The magnetic vector potential needs a real volume");
        return false;
    }
    std::vector<float> values;
    if (!MagneticVectorPotentialVolume(specimen_magnetic::AtomsOf(specimen), specimen.a, specimen.b, volume.Nx(),
                                       volume.Ny(), volume.Nz(), direction, values, error))
        return false;
    // Needs Data() to hold Nx * Ny * Nz floats with x fastest, the order of values.
    std::copy(values.begin(), values.end(), volume.Data());
    return true;
}

bool CalculateProjectedMagneticVectorPotential(TSpecimen& specimen, const double direction[2], TArray& map,
                                               QString& error)
{
    if (map.IsComplex()) {
        error = QStringLiteral("The magnetic vector potential needs a real array");
        return false;
    }
    std::vector<float> values;
    // With no table passed, the program's own is used, and the first such call loads it.
    if (!ProjectedMagneticVectorPotential(specimen_magnetic::AtomsOf(specimen), specimen.a, specimen.b, map.Width(),
                                          map.Height(), direction, values, error))
        return false;
    std::copy(values.begin(), values.end(), map.Data());
    return true;
}
