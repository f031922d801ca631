#pragma once
// The scan-distortion correction as one call: scans (one matrix per image,
// one row per scan line) and their angles aligned, refined (at most 32
// iterations) and merged; and the two-image test stack made from a single
// image (the same field sampled twice with a drift that moves every row a
// little further right, the second time turned by 90 degrees).
#include <QString>
#include <memory>
#include <vector>

#include "analysis/scanmerge/ScanMergeMatrices.h"

class TImage;
struct TScanMergeProgress;

struct TScanMergeResult {
    std::vector<RealMatrix> scanLines;    // the scans as merged
    RealMatrix finalImage;
    std::vector<RealMatrix> signalArray;  // each image's own rendering
    std::vector<RealMatrix> densityArray; // each image's sample density
};

// False with a message for unusable scans; false with an empty message when
// stopped (nothing is kept).
bool RunScanMerge(const std::vector<RealMatrix>& scans, const std::vector<double>& angles, TScanMergeResult* result,
                  const TScanMergeProgress* progress, QString* message);

// The real parts of an image (or the first `rows` x `columns` of it), row by row.
RealMatrix ScanMatrixFromImage(const TImage& image);
// A new 32-bit float image of the matrix, named.
std::unique_ptr<TImage> ImageFromScanMatrix(const RealMatrix& m, const QString& name);

// N x N test images (N = 900 when both sides of the image exceed 900, else
// 512); positions beyond the image take its border values.
void MakeScanDistortionTestImages(const TImage& image, std::unique_ptr<TImage>* first, std::unique_ptr<TImage>* second);
