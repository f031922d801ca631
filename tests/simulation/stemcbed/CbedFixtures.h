#pragma once
// Copper (fcc, a = 3.615 A) and CBED settings along [001] with the x axis
// on (200), shared by the CBED tests.
#include "simulation/stemcbed/BlochWaveCBED.h"

namespace cbedfix {

constexpr double kCuA = 3.615;

inline TCBEDCrystal Copper()
{
    TCBEDCrystal c;
    c.cell.SetCell(kCuA, kCuA, kCuA, 90, 90, 90);
    const double pos[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
    for (const auto& p : pos)
        c.atoms.push_back({29, p[0], p[1], p[2], 1.0});
    return c;
}

// [001] zone and normal, x axis (200), 200 kV; disk and g-max as given.
inline TCBEDParameters CopperSettings(int diskRadius, float diskRadiusInverseAngstrom, float gMax)
{
    TCBEDParameters p;
    for (int i = 0; i < 3; ++i) {
        p.zoneAxis[i] = p.surfaceNormal[i] = i == 2 ? 1 : 0;
        p.xAxisReflection[i] = i == 0 ? 2 : 0;
    }
    p.microscopeVoltage = 200;
    p.diskRadius = diskRadius;
    p.diskRadiusInverseAngstrom = diskRadiusInverseAngstrom;
    p.gMaxCalculation = gMax;
    return p;
}

// A square area of the given half width (1/A) around the pattern centre.
inline void SetSquareArea(TCBEDParameters& p, double half)
{
    const double area[8] = {-half, half, half, half, -half, -half, half, -half};
    for (int i = 0; i < 8; ++i)
        p.imageArea[i] = area[i];
}

} // namespace cbedfix
