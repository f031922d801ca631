#pragma once
// Species of a potential model: atoms grouped by (type, atomic number, B), each
// group with its scattering factor folded into one evaluable form (the
// Debye-Waller factor is the group's own B, never a neighbour's). Shared by the
// 2D, pseudo-3D and 3D potential kernels. Read-only after construction, so the
// kernels' threads may evaluate it at once.
#include <vector>

#include "simulation/engine/ProjectedPotential.h"

constexpr double kPotentialPrefactor = 47.874; // V A^2: 47.874 / Omega x f (A) gives volts

struct TPotentialSpecies {
    int type = 0;
    int atomicNumber = 0;
    double B = 0;
    bool electron = true;
    int zForMottBethe = 0;       // Z for the Mott-Bethe form, 0 outside the tables
    double a[5] = {0, 0, 0, 0, 0};
    double b[5] = {0, 0, 0, 0, 0}; // electron: b_i + 2B/3 folded in
    double c = 0;
    double occupancySum = 0;
    std::vector<int> atoms;      // indices into the model's atoms

    // f (A) at g^2 (1/A^2), with the temperature factor of B; the X-ray form's
    // s -> 0 limit at g = 0 (without temperature factor), as the crystal's own.
    double Factor(double g2) const;
};

std::vector<TPotentialSpecies> BuildPotentialSpecies(const TPotentialModel& model);

// Elastic F and absorptive F' of a species at g^2 for absorption type 3, from the
// tabulated complex scattering factor (B outside 0.001..2 A^2, or a factor the tables
// cannot give: ordinary F and F' = 0).
void AbsorptiveSpeciesFactors(const TPotentialSpecies& species, double g2, float kilovolts, double* F,
                              double* Fabs);
