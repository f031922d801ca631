#pragma once
// Averages of an image around its peaks: a fixed template centred on every
// peak, or the lattice cell centred on every peak (sampled along the lattice
// vectors), the cell then resampled onto an image whose pixel axes are the
// lattice vectors or tiled into a rectangular image of NX x NY cells. A
// standard-deviation image over the same copies can follow. Peaks whose
// template or cell would reach outside the image are left out, so nothing
// is read outside it. Interface thread; no progress.
#include <QString>
#include <memory>
#include <vector>

class TImage;
class TLattice;
class TPeakArray;

struct TMotifAveragingSettings {
    int mode = 0; // 0 template on each peak, 1 lattice cells
    int templateWidth = 36, templateHeight = 36;
    int motifWidth = 36, motifHeight = 36; // the resampled cell
    int cellsX = 1, cellsY = 1;            // the tiled image
    bool resampleCell = true;
    bool latticePeaksOnly = false;
    bool sigma = false; // also the standard deviation
};

// Fraction of a period within which a peak counts as at a lattice point.
inline constexpr float kMotifLatticeTolerance = 0.05f;

// The result images in the order they are made (average first, then its
// standard deviation), titled as shown to the user: "Average Template",
// "Resampled Average Unit Cell", "%d by %d Average Unit Cells" and the
// sigma forms. complexValues averages a complex image as complex values
// (results of type complex float); otherwise the image must be real. False
// with a message, and no results, for sizes below 1, a complex image asked
// for real values, or (in cell mode or with lattice peaks only) a missing,
// zero or parallel pair of lattice vectors. With no usable peak the
// results are all zero; with one the standard deviation is zero.
bool AverageMotifs(TImage& data, const TPeakArray& peaks, const TLattice* lattice,
                   const TMotifAveragingSettings& settings, bool complexValues,
                   std::vector<std::unique_ptr<TImage>>& results, QString& error);

// Template mode with the template's size: the patches about the peaks
// averaged (as complex values when complexValues), left out off the lattice
// points when a lattice is given, into a copy of the template (its size,
// cell angle, calibration and display settings) titled "Average Template",
// made complex when the average is; the caller owns it. Null with a message
// when the average cannot be made.
TImage* AverageMotifIntoTemplate(TImage& data, const TPeakArray& peaks, const TLattice* lattice,
                                 const TImage& motifTemplate, bool complexValues, QString& error);

// How many peaks (template mode) or cells (cell mode) the last call of
// AverageMotifs on this thread used.
int LastMotifAverageCount();
