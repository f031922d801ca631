#pragma once
// What a STEM calculation shows instead of scanning, besides its slice
// potentials: the (complex) probe, the detector and the propagator (zero
// frequency moved to the centre) and the probe's intensity summed over each
// ring about its centre, in that order, each with its name.
#include <QString>
#include <vector>

#include "image/TArray.h"

struct TSTEMInputImage {
    QString name;
    TArray array{1, 1, TArray::kReal};
};

// probe: complex, centred; propagator: complex, reciprocal order; detector:
// real, reciprocal order; gammaDegrees: the grid's cell angle for the rings.
std::vector<TSTEMInputImage> STEMInputImages(const TArray& probe, const TArray& propagator, const TArray& detector,
                                             float gammaDegrees);

// |z|^2 of a complex array (a real one squared).
TArray STEMIntensity(const TArray& complex);
