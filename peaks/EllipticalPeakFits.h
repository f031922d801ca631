#pragma once
// Every peak of a list fitted with an elliptical Gaussian
// a3 exp(-a4 dx^2 - 2 a5 dx dy - a6 dy^2) + a7 about the peak's pixel, over
// pixels taken along a spiral; the complex form fits the squared modulus as
// the sum of the squares of two such Gaussians (real and imaginary parts)
// about one centre. A peak is fitted only when its pixel lies more than the
// spiral's radius (20, or half the box for boxes of 41 and more) inside the
// image; the fit is accepted when its centre stayed within 8 pixels and its
// chi-square per pixel is below maxChiSquare.
//
// Result tables (real images, one row per accepted peak, fitting order):
//   real (10): x, y, fitted x, fitted y, amplitude, |a4|, |a5|, |a6|, baseline, chisq
//   complex (15): x, y, fitted x, fitted y, real amplitude, |a4|, |a5|, |a6|, real baseline,
//                 imaginary amplitude, |a9|, |a10|, |a11|, imaginary baseline, chisq
// *fitted receives copies of the accepted input peaks at their fitted
// positions (last fitted at the head). Null table when none was accepted.
#include <memory>

#include <QString>

class TImage;
class TPeakList;

std::unique_ptr<TImage> FitEllipticalGaussians(const TImage* image, const TPeakList* list,
                                               std::unique_ptr<TPeakList>* fitted, float maxChiSquare,
                                               short estimateNumPixelsAcross, short minNumberOfPixelsInPeak,
                                               int maxNumIterations, QString* message = nullptr, int threads = 0);
std::unique_ptr<TImage> FitComplexEllipticalGaussians(const TImage* image, const TPeakList* list,
                                                      std::unique_ptr<TPeakList>* fitted, float maxChiSquare,
                                                      short estimateNumPixelsAcross, short minNumberOfPixelsInPeak,
                                                      int maxNumIterations, QString* message = nullptr,
                                                      int threads = 0);
