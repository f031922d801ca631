#pragma once
// The magnetic vector potential of a specimen's unit-cell atoms at the simulation's
// sampling: a volume over the cell, or the map projected along c.
#include <QString>

class TArray;
class TArray3D;
class TSpecimen;

// The in-plane moment direction the potential calculation uses.
constexpr double kMagneticMomentDirection[2] = {0.70710678118654752, 0.70710678118654752};

bool CalculateMagneticVectorPotentialVolume(TSpecimen& specimen, const double direction[2], TArray3D& volume,
                                            QString& error);
bool CalculateProjectedMagneticVectorPotential(TSpecimen& specimen, const double direction[2], TArray& map,
                                               QString& error);
