#pragma once
// The reciprocal lattice of a crystal image's power spectrum from two spots the
// user marked and indexed, its refinement against the spectrum's peaks, the
// cell it describes, and the preparation of that spectrum. Shared by the
// crystallographic windows and the phase alignment of image stacks.
//
// The spectrum is a Fourier transform shown centred: the lattice's origin is
// its centre (W/2, H/2), its vectors a* and b* are in spectrum pixels.
#include <memory>

#include <QString>

class TImage;
class TLattice;
class TPeakList;

// The mean of the image last prepared by PrepareCrystallographicTransform
// (taken before windowing): what a synthesis adds back after its inverse
// transform. Windows keep their own copy as well.
extern float TransformedImageMean;

// The image's mean (stored in TransformedImageMean and returned), then the
// Hann window about the mean, the forward transform in place (units turned
// reciprocal) and the zero-frequency coefficient set to 0.
float PrepareCrystallographicTransform(TImage& image);

struct TLatticeSpot {
    double x = 0.0, y = 0.0; // spectrum pixels
    int h = 0, k = 0;
};

// a* and b* from d1 = h1 a* + k1 b* and d2 = h2 a* + k2 b* (d the spots less
// the centre). Null with "Indices indicate co-linear vectors. Check the
// indices!" for indices whose angle rounds to 0 or 180 degrees, and a message
// for an index pair (0, 0) or spots that give no lattice.
std::unique_ptr<TLattice> LatticeFromTwoSpots(const TLatticeSpot& spot1, const TLatticeSpot& spot2, int width,
                                              int height, QString& error);

struct TLatticeRefinement {
    bool peaksFound = false;  // a refinement ran
    QString alert;            // for the user when not
    float rms = 0.0f;         // of the first refinement (logged by the caller)
    bool bothPassesRan = false; // the second search found peaks and refined too
    float secondRms = 0.0f;   // of the second refinement, when it ran
    std::unique_ptr<TPeakList> peaks; // of the last search
};
// Crystallographic form: the lattice points that stand out of their boxes
// (FindReflectionsAtLatticePoints), each moved to the maximum near it (as
// PeakPositionMode says), the lattice refined to them (tolerance 0.05),
// twice. The lattice stays as given when no peak is found or the peaks
// cannot fix it (alert set).
TLatticeRefinement RefineLatticeToSignificantPeaks(TImage& spectrum, TLattice& lattice);
// Phase-alignment form: the peaks at the lattice points (weak boxes
// rejected), the lattice refined to them weighted by their values, once; the
// peaks sorted by value, highest first.
TLatticeRefinement RefineLatticeToWeightedPeaks(TImage& spectrum, TLattice& lattice);

// The cell of a lattice drawn over a spectrum with x and y scales per pixel
// (reciprocal units; the spectrum of an image with square pixels has
// yScale = xScale * W / H): the vectors in physical units, their lengths,
// the angle between them and the real-space cell. Degenerate lattices give
// valid = false and zeros.
struct TReciprocalCell {
    bool valid = false;
    double aStar = 0.0, bStar = 0.0, gammaStar = 90.0; // degrees
    double a = 0.0, b = 0.0, gamma = 90.0;
};
TReciprocalCell CellOfSpectrumLattice(const TLattice& lattice, double xScale, double yScale);
