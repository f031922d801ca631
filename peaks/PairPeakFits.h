#pragma once
// Pairs of close (or unresolved) peaks fitted as two Gaussians on one
// baseline, with their own widths or one common width, and the pairing of a
// peak array into such pairs.
//
// Pair result tables (real images, one row per accepted pair, positions in
// image coordinates, chisq per gathered pixel of both peaks):
//   own widths (10): x1, y1, amplitude 1, |width 1|, x2, y2, amplitude 2, |width 2|, baseline, chisq
//   equal widths (9): x1, y1, amplitude 1, x2, y2, amplitude 2, |width|, baseline, chisq
#include <memory>

#include <QString>

class TImage;
class TPeakArray;

// A new array whose entries 2p and 2p + 1 are the two peaks of pair p and
// whose count is the number of pairs: each entry is paired with the first
// later free entry nearer than maxSeparation; a peak without a partner is
// dropped or, with unresolvedPeaks, paired with a guessed partner at
// (+dx, +dy) of 0.8 times its value.
std::unique_ptr<TPeakArray> PairPeaks(const TPeakArray& peaks, short maxSeparation, bool unresolvedPeaks, short dx,
                                      short dy);

// maxChiSquare is not consulted: a pair is accepted with chisq below 10 and
// both centres within 4 pixels of their starts. Null with the message "No
// double peaks were found" when nothing pairs, or with a size message; null
// without a message when no pair was fitted. The least-squares fits run on
// `threads` threads (0 = all cores) with the results of a one-thread run.
std::unique_ptr<TImage> FitDoublePeaks(const TImage* image, const TPeakArray* peaks, float maxChiSquare,
                                       short estimateNumPixelsAcross, short minNumberOfPixelsInPeak,
                                       short maxSeparation, int maxNumIterations, bool unresolvedPeaks, short dx,
                                       short dy, QString* message = nullptr, int threads = 0);
std::unique_ptr<TImage> FitDoublePeaksEqualSigma(const TImage* image, const TPeakArray* peaks, float maxChiSquare,
                                                 short estimateNumPixelsAcross, short minNumberOfPixelsInPeak,
                                                 short maxSeparation, int maxNumIterations, bool unresolvedPeaks,
                                                 short dx, short dy, QString* message = nullptr, int threads = 0);
