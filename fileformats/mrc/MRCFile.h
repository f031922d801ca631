#pragma once
// Reading and writing MRC images, stacks and volumes as plain pixel blocks.
#include "fileformats/common/TImageFileData.h"
#include "stack/TMRCHeader.h"

struct TMRCReadOptions {
    int firstSection = 0;    // sections to read: first and count (-1: to the end)
    int sectionCount = -1;
    bool headerOnly = false;  // fill sizes and calibration, read no pixels
};

// Reads sections of an MRC file. Mode 3 (int16 pairs) becomes complex float32.
// metadata: "mode", "sections", "dataOffset", "swapped", and "stemSeries" /
// "wavelength" for STEM-series labels. Cell lengths of 0 leave pixel units.
bool ReadMRCFile(const QString& path, TImageFileData& out, QString& error, const TMRCReadOptions& options = {});
// The same with the header already read (file-backed stacks reading one frame).
bool ReadMRCSections(const QString& path, const TMRCHeader& header, int first, int count,
                     TPixelBuffer& pixels, int& pixelDataType, QString& error);

struct TMRCWriteOptions {
    bool volume = false;       // zlen is the physical depth instead of 1.0
    bool stemSeries = false;   // adds the scattering-angle labels
    double wavelength = 0.0;   // Angstrom, for the labels
    bool wholeStack = false;   // statistics 0 except rms of the first frame
};

// The header for data about to be written (mode 2 or 4, cell in Angstrom).
TMRCHeader MakeMRCHeader(const TImageFileData& data, const TMRCWriteOptions& options = {});
// Writes every frame as float32 (mode 2) or complex float32 (mode 4).
bool WriteMRCFile(const QString& path, const TImageFileData& data, QString& error,
                  const TMRCWriteOptions& options = {});
