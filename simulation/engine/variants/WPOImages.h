#pragma once
// Weak-phase-object images: the image of a thin specimen formed from its
// projected potential alone, once for every limit of the admitted lattice
// spacings, from a coarse limit down to a fine one.
//
// The reflections (Fourier coefficients V_g of the elastic potential, in V)
// with |Re V_g| > 0.005 V inside 1.1 / (end limit)^2 are listed once, sorted
// by |g|^2 (equal keys keep their order). For a limit d the entries with
// |g|^2 <= 1/d^2 + 0.001 are placed with the factor k = -2 sigma t (the
// central one as 1 - Re V_0 k) and the image is |inverse transform|^2.
#include <QString>
#include <atomic>
#include <vector>

#include "image/TArray.h"

struct TWPOReflection {
    float re = 0, im = 0;  // V_g
    float g2 = 0;          // 1/A^2
    int h = 0, k = 0;
};

// The list from the coefficients (Fourier order, volts) of a W x H sampling
// of a cell with reciprocal lengths a*, b* and cos(gamma*).
std::vector<TWPOReflection> WPOReflections(const TArray& coefficients, double aStar, double bStar,
                                           double cosGammaStar, float endLimit);

struct TWPOImage {
    float limit = 0;  // A
    TArray image{1, 1, TArray::kReal};
};

// The series from startLimit while the limit is at least endLimit: by steps
// of |step|, or (byReflections) to the spacing of the next reflection. Ends
// once every reflection is in; a zero step without byReflections gives one
// image; an end limit above the start gives none. kappa = -2 sigma t. A
// stop ends it before the next limit with the images made so far.
std::vector<TWPOImage> WPOImageSeries(const std::vector<TWPOReflection>& list, int width, int height, double kappa,
                                      float startLimit, float endLimit, float step, bool byReflections,
                                      const std::atomic<bool>* stop = nullptr);
