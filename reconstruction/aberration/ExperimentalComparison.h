#pragma once
// The recorded image that the aberration-correction window puts beside the
// image its corrected wave would give: of the series' first imagesUsed
// images, the one whose starting focus is nearest to the image focus (the
// first of equal distances), taken from a stack or read from its numbered
// file, cut to the reconstruction area, moved by TImage::Shift with
// the record's shift of that image (which takes the measured shift out;
// cyclic, sub-pixel), divided by its mean (a mean of magnitude 0.001
// or less adds 1 instead) and cut to the working rectangle.
#include <QString>
#include <memory>

#include "core/ValueTypes.h"

class TImage;
class TImageStack;
struct TIERecord;

// The series position nearest in focus, or -1 when no image is used.
int NearestSeriesFocus(const TIERecord& record, float focus);

// Null with a message when there is no such image or it cannot be read.
// stack: the images to take it from (the caller's copy of the record's
// stack), or null to read the series file. working: the rectangle (image
// pixels after the area cut) to return, or null for the whole image.
std::unique_ptr<TImage> ExperimentalComparisonImage(const TIERecord& record, TImageStack* stack, float focus,
                                                    const TIntRect* working, QString* message);
