#pragma once
// The integrated diffraction pattern: the crystal tilt stepped over a disc of
// tilts whose radius is the beam divergence, one multislice per tilt, the
// diffracted waves summed into one pattern (TiltPattern.h does the per-tilt
// work over all cores).
#include <vector>

#include "simulation/engine/TiltPattern.h"

// Disc radius in pattern samples: (Wp / 2) (divergence mrad 1e-3) / (e lambda),
// rounded half away from zero; 0 for a non-positive e or lambda.
int IntegratedPatternRadius(int patternWidth, double divergenceMrad, double gMax, double lambda);

// The tilts of the disc, rows J = -v..v, columns I = -v..v with I^2 + J^2 <= v^2:
// Laue-circle centre H = H0 + I O / (a* sin g*), K = K0 + (J O - I O cos g* / sin g*) / b*
// with O = 2 e / Wp, and the offsets (I, J).
std::vector<TTiltPatternItem> IntegratedPatternTilts(int radius, double h0, double k0, double sampleSize,
                                                     double aStar, double bStar, double cosGammaStar,
                                                     double sinGammaStar);
