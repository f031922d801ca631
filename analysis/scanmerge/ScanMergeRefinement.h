#pragma once
// The main step of the scan merge: after the initial placement (only on a
// record never refined), iterations of the global check, a search of five
// moves for every scan line against the other images (each line tries its
// step along rows and columns, keeps the move that lowers the line's summed
// absolute difference, and halves its step when staying wins) and a
// smoothing of the line positions, until the lines move less than 0.1 cells
// per image in one iteration or the iteration limit is reached. The lines of
// one image are searched in parallel (they only read the other images and
// the positions at the start of the pass). The global check is taken back
// when the images' deviation on the well-covered cells after it exceeds the
// relative mean absolute difference measured at the start of the iteration.
//
// Progress texts (each a line): "Starting initial alignment...",
// "\nBeginning primary refinement...", "Checking global alignment..." per
// iteration, "Mean Abs. Diff. = D percent, iter. i/n, p percent complete,
// m px moved" every 16th line, "\nRecomputing images and plotting...",
// "Total time elapsed: t seconds." (a steady clock).
#include <vector>

#include "analysis/scanmerge/ScanMergeMatrices.h"

struct TScanMergeData;
struct TScanMergeProgress;

// maxIterations below 1 means 32. False when stopped (the record then holds
// the positions reached so far).
bool RefineScanMerge(TScanMergeData& data, int maxIterations, const TScanMergeProgress* progress = nullptr);

// The global check of one iteration (image 0's taper s / 32 cells) followed
// by the coverage check with d, the relative mean absolute difference of the
// renderings at the start of the iteration: when that fails, the line
// origins and steps go back to what they were before the check (the
// renderings the check redid stay; the next iteration renders anew). True
// when taken back.
bool CheckScanAlignmentAndCoverage(TScanMergeData& data, std::vector<RealMatrix>& lineSteps, int s, double median,
                                   double d);

// One pass over the lines of image e; adds the distance moved to `moved`.
// `iteration`, `limit` and `meanAbsDiff` only feed the progress lines.
void RefineScanLines(TScanMergeData& data, std::vector<RealMatrix>& lineSteps, int e, double* moved,
                     const TScanMergeProgress* progress = nullptr, int iteration = 1, int limit = 32,
                     double meanAbsDiff = 0.0);
