#pragma once
// Numbered file series read into one image stack.
#include <QString>
#include <cstdint>

class TImageStack;

// The description of a numbered series (the image-series dialog fills it).
struct TIERecord {
    QString folder;
    QString prefix;
    QString suffix;
    std::int16_t firstNumber = 1;
    std::int16_t numberRange = 1;
    std::int16_t step = 1;
    int numberWidthMode = 0; // 0 "%d", 1 "%02d", 2 "%03d"
    int fileKind = 5;        // 0 raw, 1 TIFF, 2 DM3, 3 DM4, 4 EBN, 5 MRC, 7 SER
    int rawWidth = 1024;
    int rawHeight = 1024;
    int rawDataType = 4;
    int rawHeaderOffset = 0;
    bool rawSwapBytes = false;
};

// File name of series member `number` (no folder).
QString SeriesFileName(const TIERecord& record, int number);

// Reads the series into a new stack without showing it; null when a file
// fails (after the log lines and the alert naming it).
TImageStack* ReadImageStackFromFiles(const TIERecord& record);
// Reads the series and shows the stack on its first image.
void CreateImageStackFromFiles(TIERecord& record);
