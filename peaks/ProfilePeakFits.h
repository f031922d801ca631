#pragma once
// Peaks of a one-row profile (a line plot) fitted one by one with a profile
// model: 0 Gaussian, 2 parabola, 3 cone, 4 cosine. A peak's x is its
// position along the profile.
//
// Result tables (real images, one row per accepted peak in list order; o the
// peak's rounded x, P the fitted position, chisq per sample used):
//   Gaussian (8): o, 0, P, 0, amplitude, |width|, baseline, chisq
//   parabola (8): o, 0, P, 0, top value, curvature, 0, chisq
//   cone (9): o, 0, P, 0, apex value, 1, 0, slope, chisq
//   cosine (9): o, 0, P, 0, (a3 - a2) / 2, pi / (2 a4), 0, -a3 - a2, chisq
#include <memory>

#include <QString>

class TImage;
class TPeakList;

// With two or more peaks the window is the smallest spacing of neighbouring
// peaks along x and 10 samples are gathered; with fewer, the arguments. A
// window of 3 or less or fewer than 10 samples: null with a message and
// *fitted untouched. *fitted receives copies of the accepted peaks moved to
// their fitted x (last fitted at the head); null table when none.
std::unique_ptr<TImage> FitPeaksOnProfile(const TImage* profile, const TPeakList* list,
                                          std::unique_ptr<TPeakList>* fitted, float maxChiSquare,
                                          short estimateNumPixelsAcross, short minNumberOfPixelsInPeak,
                                          int maxNumIterations, int modelType, QString* message = nullptr);
