#pragma once
// Ring-shaped intensities fitted about the peaks of an array with the donut
// model: a paraboloid a3 dx^2 + a5 dy^2 + a4 with a Gaussian dip
// a6 exp(-r^2 / a7^2) at its centre.
//
// Result table (real image, width 10, one row per accepted ring; K = box / 2):
//   x, y, x + a1 - K, y + a2 - K, top a4, x curvature a3, y curvature a5, dip a6, dip width a7, chisq
#include <memory>

#include <QString>

class TImage;
class TPeakArray;

// A box below 10 pixels: null with "Peak Size is too small". Peaks whose box
// leaves the image, failed and rejected fits leave no row. The fits run on
// `threads` threads (0 = all cores) with the results of a one-thread run.
std::unique_ptr<TImage> FitDonuts(const TImage* image, const TPeakArray* peaks, float maxChiSquare,
                                  short estimateNumPixelsAcross, int maxNumIterations, QString* message = nullptr,
                                  int threads = 0);
