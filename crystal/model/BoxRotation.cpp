/*
 * Rotates fractional atom positions in place by scaling them to lengths, turning them about the
 * box middle and scaling back, so all three lengths must be nonzero.
 */
#include "crystal/model/BoxRotation.h"

#include <cmath>

#include "crystal/model/TAtom.h"

void TurnAtomsInBox(TAtom* atoms, int count, const double lengths[3], float degrees, int axis)
{
    if (degrees == 0.0f || axis < 0 || axis > 2 || !atoms)
        return;
    constexpr float kRadiansPerDegree = float(3.14159265358979323846 / 180.0);
    const float radians = degrees * kRadiansPerDegree;
    const double c = std::cos(radians), s = std::sin(radians);
    const double X[3][3] = {{1, 0, 0}, {0, c, s}, {0, -s, c}};
    const double Y[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
    const double Z[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
    const double (*R)[3] = axis == 0 ? X : axis == 1 ? Y : Z;
    for (int i = 0; i < count; ++i) {
        TAtom& atom = atoms[i];
        // All offsets are taken before any coordinate is overwritten. With lengths of 10, 90
        // degrees about z takes (0.75, 0.5) to (0.5, 0.25).
        const double r[3] = {(atom.x - 0.5) * lengths[0], (atom.y - 0.5) * lengths[1], (atom.z - 0.5) * lengths[2]};
        double* p[3] = {&atom.x, &atom.y, &atom.z};
        for (int k = 0; k < 3; ++k)
            *p[k] = (R[k][0] * r[0] + R[k][1] * r[1] + R[k][2] * r[2]) / lengths[k] + 0.5;
    }
}
