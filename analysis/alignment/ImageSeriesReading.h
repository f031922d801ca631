#pragma once
// Reading a numbered image series (or the frames of one multi-image file)
// and aligning it, without any window: the caller shows the result.
#include <QString>
#include <memory>
#include <vector>

#include "core/ValueTypes.h"

class TImage;
struct TIERecord;

// Writes one "%.4f\t%.4f\n" line per shift (line feeds only). False when
// the file cannot be written.
bool WriteImageShifts(const QString& path, const std::vector<FPoint>& shifts);

struct TAlignedImageSeries {
    std::vector<std::unique_ptr<TImage>> images; // empty when stopped or failed
    std::vector<FPoint> shifts;
};

// Reads the record's series (its stack, which is released afterwards, or
// its numbered files), calibrates every image with the record's sampling
// in Angstrom, aligns the series with the record's settings and, when asked,
// writes folder/base name + "_ImageShifts.txt". Logs its phases; an
// unreadable file is reported with an alert, a set stop flag is cleared and
// logged as "Canceled"; both give an empty result.
TAlignedImageSeries ReadAndAlignImageSeries(TIERecord* record);
