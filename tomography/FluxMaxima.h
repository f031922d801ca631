#pragma once
// The isolated three-dimensional maxima of a back-propagated volume (the
// flux of an exit wave propagated through depth): voxels that are a peak of
// their section, a peak of their depth profile not exceeded within ten
// sections either way, and the largest value within about one Angstrom.
#include <QString>

#include "core/TListArray.h"

class TImage3D;
struct TPeak3D;

// The search settings of every section and depth-profile search. The
// absolute thresholds make the result depend on the wave's scale; they are
// the defaults the analysis of exit waves normalised to 1 uses.
struct TFluxMaximaParameters {
    float lowerThreshold = 0.12f;
    float upperThreshold = 0.25f;
    int edgeDistance = 1;
    int minDistance = 10;
    int depthWindow = 10; // sections compared above and below a depth peak
};

// A new list (the caller owns it) of the maxima in z, y, x order, each at
// its voxel indices with its value; empty when there are none. The search
// is made for the modulus |psi - 1| of a back-propagated scattered wave; a
// complex volume is compared by its real parts. A volume holding values that
// are not numbers is refused, null with a message.
TListArray<TPeak3D>* FindFluxMaxima(const TImage3D& volume, const TFluxMaximaParameters& parameters = {},
                                    QString* message = nullptr);
