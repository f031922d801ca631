/*
 * Holds each palette twice, as 8-bit colours for the picture and 16-bit entries, and converts
 * whichever form it is given into the other.
 */
#include "image/TImageColorTable.h"

#include <algorithm>

TImageColorTable::TImageColorTable(const TRGB16Color* entries, int count) : fCount(std::int16_t(count))
{
    if (count < 1 || count > 256 || !entries)
        return;
    fColors = QList<QRgb>(256, 0u);
    for (int i = 0; i < count; ++i) {
        const TRGB16Color& e = entries[i];
        // Integer division truncates: 65535 gives 255, 32768 gives 127.
        fColors[i] = qRgb(int(e.red * 255u / 65535u), int(e.green * 255u / 65535u), int(e.blue * 255u / 65535u));
        fEntries[i] = e;
    }
}

TImageColorTable::TImageColorTable(const TImageColorTable& other) : fCount(other.fCount)
{
    std::copy(other.fEntries, other.fEntries + 256, fEntries);
    // A copy keeps only the counted colours: 256 colours with a count of 10 become 10, and a
    // negative count leaves none.
    const int n = std::clamp(int(other.fCount), 0, int(other.fColors.size()));
    fColors = other.fColors.mid(0, n);
}

TImageColorTable::TImageColorTable(const QList<QRgb>& colours)
    : fColors(colours), fCount(std::int16_t(std::min<qsizetype>(colours.size(), 32767)))
{
    const int n = std::min<int>(int(colours.size()), 256);
    for (int i = 0; i < n; ++i) {
        const QRgb c = colours[i];
        fEntries[i] = {std::uint16_t(qRed(c) * 255), std::uint16_t(qGreen(c) * 255), std::uint16_t(qBlue(c) * 255)};
    }
}
