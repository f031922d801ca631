#pragma once
// Numbered file series read into one image stack.
#include <QString>
#include <cstdint>

#include "fileformats/open/TIERecord.h"

class TImage;
class TImageStack;

// One file of the series by the record's file kind (raw files with its raw
// settings); null for an unknown kind or when the reader fails. The caller
// frees the result with DeleteOpenedImage.
TImage* ReadSeriesFile(const TIERecord& record, const QString& path);
// Reads the series into a new stack without showing it; null when a file
// fails (after the log lines and the alert naming it).
TImageStack* ReadImageStackFromFiles(const TIERecord& record);
// Reads the series and shows the stack on its first image.
void CreateImageStackFromFiles(TIERecord& record);
