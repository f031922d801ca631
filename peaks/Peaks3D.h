#pragma once
// Peaks of volumes: the three-dimensional search by votes of plane searches
// along XY, XZ and YZ, the average peak motif of the volume's peaks in their
// sections, the selection filter of a 3D peak list and the real copy of a
// complex volume searched by its display mode.
#include <QString>

#include "core/TListArray.h"
#include "core/ValueTypes.h"

class TImage;
class TImage3D;
struct TPeak3D;

// threshold2 > threshold1 searches maxima, else minima, with values in
// [min, max] of the two; size is the peak distance in the volume's length
// unit. Leaves the volume's current 3D peak list alone, so that a search
// that finds nothing loses no peaks: storing the result (SetPeakList, which
// replaces the old list) is the caller's step. Null with a message when
// memory runs out.
TListArray<TPeak3D>* FindPeaks3D(TImage3D& volume, float threshold1, float threshold2, float size,
                                 QString* error = nullptr);
// A complex volume is searched as its real form (display mode); null when
// nothing is found; selection keeps the peaks inside the rectangle.
TListArray<TPeak3D>* FindPeaksWithThresholds(TImage3D& volume, float lower, float upper,
                                             const TDoubleRect* selection, QString* error = nullptr);
// Average of the square patches (side 2 (round(width / p) / 2) + 1) around
// the volume's peaks in their sections; null without a 3D peak list or a
// patch size below 1 pixel.
TImage* GetPeakMotif(TImage3D& volume, float width);
// Keeps the peaks whose (x, y) lie in rect (edges included), as fresh copies.
void KeepPeaks3DInSelection(TListArray<TPeak3D>& peaks, const TDoubleRect& rect);
// Keeps the volume's peaks whose section patch (the motif's size, centred
// on the rounded position) correlates with the motif, less its mean, by at
// least threshold: corr = sum(v m) / (|v| |m - mean|), the patch's own mean
// not removed. Peaks whose patch leaves the section are dropped. The kept
// copies replace the volume's list. A volume without peaks is left as it is
// (true). False with a message (volume unchanged) for an empty or flat motif.
bool ThresholdPeaksWithMotif(TImage3D& volume, const TImage& motif, float threshold, QString* error = nullptr);
