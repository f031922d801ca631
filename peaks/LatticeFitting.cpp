#include "peaks/LatticeFitting.h"

#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"

float FitLatticeToPeaks(TLattice*, const TPeakArray*, float, QString*)
{
    return 0.0f;
}

float TLattice::RefineToPeaks(const TPeakArray*, float, QString*)
{
    return 0.0f;
}

float TLattice::FitToWeightedPeaks(const TPeakArray*, float, QString*)
{
    return 0.0f;
}

float FitLatticeToPeaksRobust(TLattice*, const TPeakArray*, float, QString*)
{
    return 0.0f;
}

bool FitLatticeDistortionQuadratic(TLattice*, const TPeakArray*, float, float[6], float[6], QString*)
{
    return false;
}

bool FitLatticeDistortionCubic(TLattice*, const TPeakArray*, float, float[13], float[13], int* status, QString*)
{
    if (status)
        *status = -1;
    return false;
}

float EvaluateQuadraticDistortion(int i, int j, const float c[6])
{
    return c[0] + c[1] * i + c[2] * j + c[3] * i * i + c[4] * j * j + c[5] * i * j;
}

float EvaluateCubicDistortion(int, int, const float[13])
{
    return 0.0f;
}

bool SolveLatticeFromThreeSpots(TLatticeSpot*, TLatticeSpot*, TLatticeSpot*)
{
    return false;
}

bool LatticeFractionalIndices(const TLattice&, double, double, double*, double*)
{
    return false;
}
