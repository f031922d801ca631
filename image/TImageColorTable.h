#pragma once
// The colours of an image's display picture: a list of opaque RGB values
// for the picture and the same colours as 16-bit entries for the surface plot.
#include <QList>
#include <QRgb>
#include <cstdint>

#include "core/ValueTypes.h"

class TImageColorTable {
public:
    // From up to 256 16-bit entries: 256 colours (unused ones 0); a count
    // outside 1..256 leaves both lists unfilled (the count is still kept).
    TImageColorTable(const TRGB16Color* entries, int count);
    TImageColorTable(const TImageColorTable& other);
    // From 8-bit colours: 16-bit channel = 8-bit channel x 255.
    explicit TImageColorTable(const QList<QRgb>& colours);
    TImageColorTable& operator=(const TImageColorTable& other) = default;

    const QList<QRgb>& Colors() const { return fColors; }
    QList<QRgb>& Colors() { return fColors; }
    const TRGB16Color* Entries() const { return fEntries; }
    TRGB16Color* Entries() { return fEntries; }
    int Count() const { return fCount; }
    void SetCount(int n) { fCount = std::int16_t(n); }

private:
    QList<QRgb> fColors;
    TRGB16Color fEntries[256] = {};
    std::int16_t fCount = 0;
};
