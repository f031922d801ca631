#pragma once
// A scanning result as the user sees it: calibrated in Angstrom, oversampled
// when asked, and for area scans resampled to equal x and y sampling (first
// onto a rectangular grid when the cell is oblique and that is asked for).
#include <functional>
#include <memory>

#include <QString>

struct TSTEMResultImage;
class TImage;

// Null with a message when the resampling failed. `step`, when given, hears
// each step's progress text as the step starts.
std::unique_ptr<TImage> MakeSTEMShownImage(const TSTEMResultImage& shown, QString& error,
                                           const std::function<void(const char* text)>& step = {});
