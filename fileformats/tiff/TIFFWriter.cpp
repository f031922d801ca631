/*
 * Writes an image as an uncompressed TIFF with a single strip: signature, directory and resolution
 * values, then the colour map for kind 3, then the pixels. The offsets are worked out beforehand
 * from the kind, so EntryCount, TIFFDataOffset and the entries put by WriteTIFFHeader must change
 * together. Numbers are copied as they lie in memory under the mark "II", which holds on a
 * little-endian host. WriteTIFFFile runs the steps in order, and each must succeed before the
 * next.
 */
#include "fileformats/tiff/TIFFWriter.h"
#include "fileformats/common/PixelTypes.h"
#include "fileformats/common/TFileReader.h"
#include <QSaveFile>
#include <cmath>

namespace {

// Rounds to the nearest whole number and holds it in range. The negated test also sends NaN to 0,
// which the resolution code takes as not storable.
std::uint32_t RoundToU32(double v)
{
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return 4294967295u;
    return std::uint32_t(std::floor(v + 0.5));
}

void PutEntry(std::vector<unsigned char>& dir, int tag, int type, std::uint32_t count, std::uint32_t value)
{
    unsigned char e[12] = {};
    const std::uint16_t t = std::uint16_t(tag), ty = std::uint16_t(type);
    std::memcpy(e, &t, 2);
    std::memcpy(e + 2, &ty, 2);
    std::memcpy(e + 4, &count, 4);
    if (type == 3) {
        const std::uint16_t s = std::uint16_t(value);
        std::memcpy(e + 8, &s, 2);
    } else {
        std::memcpy(e + 8, &value, 4);
    }
    dir.insert(dir.end(), e, e + 12);
}

// Must equal the number of PutEntry calls WriteTIFFHeader makes for the kind: 12 in common, one
// more for the colour map of kind 3, two more for the sample tags of kinds 5 and 6. 0 marks an
// unknown kind.
int EntryCount(int kind)
{
    switch (kind) {
    case 1: case 2: return 12;
    case 3: return 13;
    case 5: case 6: return 14;
    default: return 0;
    }
}

} // namespace

// Adds up signature, entry count, entries, next offset, two rationals and, for kind 3, the colour
// map. Kind 1 gives 8 + 2 + 144 + 4 + 16 = 174, kind 3 gives 1722.
int TIFFDataOffset(int kind)
{
    const int n = EntryCount(kind);
    if (n == 0) return 0;
    return 8 + 2 + 12 * n + 4 + 16 + (kind == 3 ? 1536 : 0);
}

TTIFFResolution TIFFResolutionFromCalibration(int unit, double xScale, double yScale, int width, int height)
{
    TTIFFResolution r;
    if (!(std::isfinite(xScale) && std::isfinite(yScale) && xScale > 0 && yScale > 0))
        return r;
    if (unit == kUnitAngstrom || unit == kUnitNanometer) {
        const double f = unit == kUnitNanometer ? 10.0 : 1.0;
        const double xa = xScale * f, ya = yScale * f;  // Angstrom per pixel
        // Pixels per centimetre: a step of 0.5 nm is 5 Angstrom and gives 2e7.
        double xv = 1e8 / xa, yv = 1e8 / ya;
        r.unit = 3;
        if (xv >= 4294967295.0 || yv >= 4294967295.0) {
            // Pixels smaller than 0.023 A: per micrometre keeps the rational in range.
            xv = 1e4 / xa; yv = 1e4 / ya;
            r.unit = 4;
        }
        r.xNum = RoundToU32(float(xv)); r.yNum = RoundToU32(float(yv));
        r.xDen = r.yDen = 1;
        if (r.xNum == 0 || r.yNum == 0) r = TTIFFResolution();
        return r;
    }
    if (unit == kUnitInverseAngstrom || unit == kUnitInverseNanometer) {
        const double f = unit == kUnitInverseNanometer ? 10.0 : 1.0;
        // The inverse of what ApplyResolution computes: 1000 pixels of 0.001 per Angstrom span 1,
        // stored as 100000 over 10; read back, that is 10000 and again 0.001. The denominator of
        // 10 keeps one decimal.
        const float wx = float(width * xScale), hy = float(height * yScale);
        r.unit = 5;
        r.xNum = RoundToU32(float(1e5 / (f / double(wx))));
        r.yNum = RoundToU32(float(1e5 / (f / double(hy))));
        r.xDen = r.yDen = 10;
        if (r.xNum == 0 || r.yNum == 0) r = TTIFFResolution();
        return r;
    }
    return r;
}

bool WriteTIFFHeader(QIODevice& out, int kind, int width, int height, const TTIFFResolution& res)
{
    const int n = EntryCount(kind);
    if (n == 0 || width <= 0 || height <= 0)
        return false;
    const std::uint32_t w = std::uint32_t(width), h = std::uint32_t(height);
    // A rational does not fit an entry's field, so both follow the directory: with 12 entries they
    // lie at 158 and 166, and the data begins at 174.
    const std::uint32_t xr = 8 + 2 + 12 * n + 4, yr = xr + 8;
    const std::uint32_t dataOffset = std::uint32_t(TIFFDataOffset(kind));
    const int bytes = kind == 2 ? 2 : kind == 5 ? 4 : kind == 6 ? 8 : 1;
    const std::uint64_t stripBytes64 = std::uint64_t(w) * h * bytes;
    if (stripBytes64 + dataOffset > 0xFFFFFFFFull)
        return false;  // beyond what 32-bit TIFF offsets reach
    const std::uint32_t stripBytes = std::uint32_t(stripBytes64);
    std::vector<unsigned char> buf;
    const unsigned char sig[8] = {'I', 'I', 42, 0, 8, 0, 0, 0};
    buf.insert(buf.end(), sig, sig + 8);
    const std::uint16_t count = std::uint16_t(n);
    buf.push_back(count & 0xFF);
    buf.push_back(count >> 8);
    PutEntry(buf, 254, 4, 1, 0);
    PutEntry(buf, 256, 4, 1, w);
    PutEntry(buf, 257, 4, 1, h);
    if (kind == 6) {
        // Two SHORT values 32, 32 packed into the value field.
        PutEntry(buf, 258, 4, 1, 32u | (32u << 16));
        // The entry was put as LONG so that PutEntry copies all four bytes. Its type starts 2
        // bytes into the 12, which is 10 from the end of the buffer.
        buf[buf.size() - 10] = 3;  // field type SHORT
    } else {
        PutEntry(buf, 258, 3, 1, kind == 2 ? 16 : kind == 5 ? 32 : 8);
    }
    PutEntry(buf, 259, 3, 1, 1);
    PutEntry(buf, 262, 3, 1, kind == 3 ? 3 : 1);
    if (kind == 5 || kind == 6) {
        PutEntry(buf, 339, 3, 1, 3);
        PutEntry(buf, 277, 3, 1, kind == 6 ? 2 : 1);
    }
    PutEntry(buf, 273, 4, 1, dataOffset);
    PutEntry(buf, 278, 4, 1, h);
    PutEntry(buf, 279, 4, 1, stripBytes);
    PutEntry(buf, 282, 5, 1, xr);
    PutEntry(buf, 283, 5, 1, yr);
    PutEntry(buf, 296, 3, 1, std::uint32_t(res.unit));
    if (kind == 3)
        PutEntry(buf, 320, 3, 768, yr + 8);
    // The leading 0 is the offset of the next directory and ends the chain; the two rationals
    // follow at xr and yr.
    const std::uint32_t tail[5] = {0, res.xNum, res.xDen, res.yNum, res.yDen};
    const auto* t = reinterpret_cast<const unsigned char*>(tail);
    buf.insert(buf.end(), t, t + sizeof tail);
    return out.write(reinterpret_cast<const char*>(buf.data()), qint64(buf.size())) == qint64(buf.size());
}

// Writes 768 numbers whatever the size of the table, because the data offset counts on 1536 bytes.
// Missing colours become black, and those past 256 are dropped.
bool WriteTIFFColorMap(QIODevice& out, const std::vector<TRGB16Color>& table)
{
    std::vector<std::uint16_t> map(768, 0);
    for (size_t i = 0; i < std::min<size_t>(256, table.size()); ++i) {
        map[i] = table[i].red;
        map[256 + i] = table[i].green;
        map[512 + i] = table[i].blue;
    }
    return out.write(reinterpret_cast<const char*>(map.data()), 1536) == 1536;
}

bool WriteTIFFFile(const QString& path, const TImageFileData& data, int kind, QString& error)
{
    const std::int64_t n = CheckedByteCount(data.width, data.height, 1, 1);
    // ConvertPixels is asked for n pixels, so the buffer must hold that many. n covers one frame:
    // of a stack only the first is written.
    if (n < 0 || !IsKnownPixelType(data.pixelDataType)
        || std::int64_t(data.pixels.size()) < n * data.BytesPerPixel()) {
        error = FileMessage(path, QStringLiteral("No valid image data to write"));
        return false;
    }
    int sampleType = 0;
    switch (kind) {
    case 1: case 3: sampleType = kPixelUInt8; break;
    case 2: sampleType = kPixelUInt16; break;
    case 5: sampleType = kPixelFloat32; break;
    case 6: sampleType = kPixelComplex32; break;
    default:
        error = FileMessage(path, QStringLiteral("Unknown TIFF kind %1").arg(kind));
        return false;
    }
    std::vector<char> px;
    ConvertPixels(data.pixels.data(), n, data.pixelDataType, sampleType, px);
    const TTIFFResolution res = TIFFResolutionFromCalibration(data.calibrationUnit, data.xScale, data.yScale,
                                                              data.width, data.height);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        error = FileMessage(path, QStringLiteral("Unable to create the file: %1").arg(f.errorString()));
        return false;
    }
    bool ok = WriteTIFFHeader(f, kind, data.width, data.height, res);
    if (ok && kind == 3)
        ok = WriteTIFFColorMap(f, data.palette);
    // QSaveFile replaces the target only in commit, which is reached after every write has
    // succeeded; a failed write leaves an existing file as it was.
    ok = ok && f.write(px.data(), qint64(px.size())) == qint64(px.size()) && f.commit();
    if (!ok) {
        error = FileMessage(path, QStringLiteral("Error writing the file: %1").arg(f.errorString()));
        return false;
    }
    return true;
}
