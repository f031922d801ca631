#include "peaks/LatticeSearch.h"

#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"

float LatticeSearchRadius = 1024.0f;

bool LatticePointsInImage(const TLattice&, int, int, std::vector<TLatticePoint>& points)
{
    points.clear();
    return false;
}

TPeakList* FindPeaksAlongLattice(TImage&, const TLattice&, std::int16_t)
{
    return nullptr;
}

TPeakList* TrackPeaksAlongLattice(TImage&, const TLattice&, bool)
{
    return nullptr;
}

TPeakList* FindReflectionsAtLatticePoints(TImage&, const TLattice&, QString*)
{
    return nullptr;
}

void GetReflectionAmplitudeAndPhase(const TArray&, int, int, float* amplitude, float* phase)
{
    *amplitude = 0.0f;
    *phase = 0.0f;
}
