#pragma once
// The global check of the scan merge, once per refinement iteration: each
// later image's rendering is phase-correlated (phase only, over renderings
// tapered to the median where they are poorly covered) with image 0's, and an
// image displaced by more than 4 cells (|dr| + |dc|) has all its lines moved
// back at once, when the move keeps every line origin inside the grid's
// one-cell margin; its line steps then start again at 0.5.
#include <vector>

#include "analysis/scanmerge/ScanMergeMatrices.h"

struct TScanMergeData;

// `median`: of every sample of every scan line; s: the integer mean of the
// line count and the line length (image 0's taper is s / 32 cells, every
// other image's 64). Returns the images it moved.
std::vector<int> CheckGlobalAlignment(TScanMergeData& data, std::vector<RealMatrix>& lineSteps, int s, double median);

// Rendering k with its poorly covered cells (coverage below 0.8) faded to
// the median over `taper` cells.
RealMatrix TaperedScanImage(const TScanMergeData& data, int k, double taper, double median);

// The agreement of the renderings where every image covers well (coverage
// above 0.8): the mean absolute deviation from their mean, relative to the
// mean sample magnitude. NaN when no cell is well covered by every image.
double ScanCoverageDeviation(const TScanMergeData& data);

// The coverage check after the global check: true (take the check back) when
// d, the relative mean absolute difference measured at the start of the
// iteration, is below the coverage deviation now; never when that is NaN.
bool ScanCoverageCheckFails(const TScanMergeData& data, double d);

// The median of all samples of all scan images (the images are not changed).
double ScanSampleMedian(const TScanMergeData& data);
