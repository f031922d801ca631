#pragma once
// The chain of the aberration-analysis window on a region of a complex exit
// wave: the atoms as peaks of its phase, typed by peak-value groups, one
// radially symmetric shape per type fitted to the region (TAtomicShapeModel),
// the wave rebuilt from those round shapes as the symmetrized reference,
// and the fit of the non-round aberrations as the phase between region and
// reference (AberrationFit.h). Headless; the interface thread or a worker.
#include <QString>
#include <memory>
#include <vector>

#include "core/ValueTypes.h"
#include "peaks/TPeak.h"
#include "reconstruction/aberration/AtomicShapeModel.h"

class TImage;

struct TWavePeakSearch {
    float threshold = 0.5f; // fraction of the value range: maxima above lo + t (hi - lo), minima below hi - t (hi - lo)
    int minDistance = 4;    // pixels between kept peaks
    int edgeDistance = 2;   // band without peaks
    int mode = 2;           // the values searched: 1 modulus, 2 phase, 3 squared modulus, 4 real, 5 imaginary part
    bool findMinima = false;
};

// Maxima (or minima) of the region's values in the search's mode (a strong
// phase object wraps its phase at the columns; its modulus minima then mark
// them). False with a message for a wave that is not complex or a search
// that fails; true with an empty list when none is found.
bool FindWavePeaks(const TImage& region, const TWavePeakSearch& search, std::vector<TPeak>& peaks, QString* message);

// The symmetrized reference of the region: the shapes of the peak groups
// (none: one type) out to maxRadius pixels, rebuilt at the peaks. Null with
// a message (no peaks, a radius below 2, a stopped solve).
std::unique_ptr<TImage> SymmetrizedReference(const TImage& region, const std::vector<TPeak>& peaks,
                                             const std::vector<TPeakGroup>& groups, int maxRadius, QString* message);

// The analysis region of a W x H wave without a selection: the central
// square of side min(W, H), at most 128 pixels (integer halves).
TIntRect DefaultAnalysisRegion(int W, int H);
