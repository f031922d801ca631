#pragma once
// The file readers and the image object each declare their own pixel-type
// and unit enumerations (with the same numbers), so the two never meet in one
// source file: this header carries a read file across with plain ints.
#include "core/ValueTypes.h"
#include <QString>
#include <memory>
#include <vector>

struct TImageFileContents {
    int width = 0;
    int height = 0;
    int depth = 1;
    int pixelType = 7;      // the readers' codes 1-10 (float32 = 7)
    const void* pixels = nullptr; // first frame, host order, x fastest
    double xScale = 1.0;
    double yScale = 1.0;
    int calibrationUnit = 0;
    QString xUnit, yUnit;
    QString name;
    QString filePath;
    int fileKind = 0;
    int saveFormat = 2;
    bool spectrum = false;
    int complexLayout = 0;  // 0 full plane, 1 packed half plane, 2 half plane of width/2 + 1
    bool reciprocalSpace = false;
    std::vector<TRGB16Color> palette;
    std::shared_ptr<void> storage; // keeps `pixels` alive
};

// Reads any image file the suffix names (not raw or HDF5); false with a
// message when the file cannot be read or its sizes cannot be held.
bool ReadImageFileContents(const QString& path, TImageFileContents& out, QString& error);
