#pragma once
// A numbered image series with its reading, alignment and reconstruction
// settings: what the series readers, the stack builder and the alignment
// read. The record owns a stack it holds.
#include <QString>
#include <cstdint>
#include <memory>

class TImageStack;

struct TIERecord {
    QString folder;         // absolute folder of the series
    QString firstFile;      // path of the first file
    QString baseName;       // file name before the number
    QString suffix;         // after the number, extension included
    int digitCode = 0;      // 0 "%d", 1 "%02d", 2 "%03d"
    std::int16_t firstNumber = 1;
    std::int16_t increment = 1;
    std::int16_t numImages = 0;
    std::int16_t numberRange = 1; // the stack builder reads numbers below first + range
    int width = 0;
    int height = 0;
    int fileKind = 1;       // 0 raw, 1 TIFF, 2 DM3, 3 DM4, 4 EBN, 5 MRC, 7 SER
    int rawDataType = 7;    // raw import settings
    int rawHeaderOffset = 0;
    bool rawSwapBytes = false;
    std::unique_ptr<TImageStack> stack; // frames of one multi-image file
    float sampling = 1.0f;  // Angstrom per pixel
    float voltage = 300.0f; // kV
    float focusStep = 0.0f; // Angstrom
    bool useFocusShift = false; // the focus changes by focusStep from image to image
    int method = 0;         // 0 cross-correlation, 1 phase correlation
    float phaseCorrelationCutoff = 0.5f;
    bool exportImageShifts = false;
    bool integerPixelShifts = false;

    TIERecord();
    ~TIERecord();
    // Copies every setting; the stack is not shared and stays behind.
    TIERecord(const TIERecord& other);
    TIERecord& operator=(const TIERecord& other);
};

// The program's own record, kept for the whole run; the alignment commands
// work on copies of it.
TIERecord& ApplicationIERecord();

// File name of series member `number` (no folder): base name, the number
// (digit code 0 plain, 1 two, 2 three digits) and the suffix, joined by a
// dot unless the suffix starts with one.
QString SeriesFileName(const TIERecord& record, int number);
