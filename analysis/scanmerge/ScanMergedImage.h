#pragma once
// The last step of the scan merge: every scan image is rendered again on a
// grid twice as fine as the merged grid (bilinear splat, Gaussian smoothing
// of one fine cell, normalised by the smoothed sample density), what no
// sample reached is filled with the median of all recorded values (the
// density, clipped to [0, 1], blends the two), and the images are combined
// in Fourier space: each contributes the frequencies that run along its fast
// scan direction (weight cos^2 of the angle between the frequency and the
// scan direction), where line jitter does not disturb it. Cutting the
// spectrum brings the result back to the merged grid with the intensity of
// the recorded values. A frequency no image weights (a single image's
// perpendicular ones) takes the plain mean of the images.
#include <vector>

#include "analysis/scanmerge/ScanMergeMatrices.h"

struct TScanMergeData;
struct TScanMergeProgress;

// The three outputs are gR x gC (the merged grid). False when stopped.
bool MergeScanImages(const TScanMergeData& data, RealMatrix& finalImage, std::vector<RealMatrix>& signalArray,
                     std::vector<RealMatrix>& densityArray, const TScanMergeProgress* progress = nullptr);

// The low frequencies of a 2 gR x 2 gC matrix as a gR x gC matrix of the same
// intensity.
RealMatrix CutScanSpectrum(const RealMatrix& fine, int rows, int columns);
