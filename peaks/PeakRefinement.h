#pragma once
// Moving the peaks of a list or an array onto pixel maxima and refining
// them by a parabola through each pixel and its neighbours. values are the
// real values the peaks were found in (the displayed part of a complex
// image); a one-row array is a profile, where only x moves and a peak's
// value is its height on the curve.
//
// Only peaks whose 3 x 3 neighbourhood (3 samples on a profile) lies inside
// the values are touched. A parabola through three equal values has no
// vertex: that axis keeps the pixel position. A refined position more than
// one pixel from where the peak started returns the peak to its start.
class TArray;
class TPeakArray;
class TPeakList;

void SnapPeaksToPixelMaxima(TPeakList& list, const TArray& values);
void ParabolicFitPeaks(TPeakList& list, const TArray& values);
// The array forms start the search from the peak's own rounded pixel and
// keep a refined position wherever it lands.
void SnapPeaksToPixelMaxima(TPeakArray& array, const TArray& values);
void ParabolicFitPeaks(TPeakArray& array, const TArray& values);
