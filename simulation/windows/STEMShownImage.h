#pragma once
// A scanning result as the user sees it: calibrated in Angstrom, oversampled
// when asked, and for area scans resampled to equal x and y sampling (first
// onto a rectangular grid when the cell is oblique and that is asked for).
#include <memory>

#include <QString>

struct TSTEMResultImage;
class TImage;

// Null with a message when the resampling failed.
std::unique_ptr<TImage> MakeSTEMShownImage(const TSTEMResultImage& shown, QString& error);
