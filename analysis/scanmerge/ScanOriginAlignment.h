#pragma once
// The first step of the scan merge: fills the record from the scan images
// and their scan angles, makes the merged grid 1.25 times the image (a
// multiple of 4 each way), lays every line of every image onto the grid by
// turning the image about the grid centre through its angle, renders each
// image, moves the lines of every later image by the shift that phase
// correlation of its (windowed) rendering with the first one measures, and
// marks the anchor: the grid cell of least deviation between the aligned
// renderings, searched among the cells every image covers well (the empty
// margin would otherwise win with zero deviation).
//
// Progress text: "\rShifting origins of image i by dx and dy pixels" (dx
// columns, dy rows down) per later image.
#include <QString>
#include <vector>

#include "analysis/scanmerge/ScanMergeMatrices.h"

struct TScanMergeData;
struct TScanMergeProgress;

// False with a message (the record untouched) for no images, an angle count
// that differs from the image count, images of different sizes, or images
// smaller than 2 x 2, or a value that is not a finite number; false without
// a message when stopped.
bool AlignScanOrigins(const std::vector<double>& angles, const std::vector<RealMatrix>& images,
                      TScanMergeData& data, const TScanMergeProgress* progress = nullptr,
                      QString* message = nullptr);

// The displacement (rows down, columns right) of `other` against
// `reference` by phase correlation of the two grids (single precision).
void MeasureScanShift(const RealMatrix& reference, const RealMatrix& other, int* rowsDown, int* columnsRight);
