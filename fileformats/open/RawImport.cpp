/*
 * Reads and writes bare pixel files and keeps the import settings for the run in one shared
 * object, which the raw opener and a MAL file's layout both update. ReadRawFile checks the
 * settings, seeks to the first wanted image, reads as many whole images as the file holds and
 * swaps them to host order. The size estimate and the byte-order test are separate helpers that
 * work on plain values.
 */
#include "fileformats/open/RawImport.h"
#include "fileformats/common/PixelTypes.h"
#include "fileformats/common/TFileReader.h"
#include "microscope/FocusSearchRecord.h"
#include "microscope/MALInputFile.h"
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

TRawImportDefaults& RawImportDefaults()
{
    static TRawImportDefaults d;
    return d;
}

void AdoptMALRawLayout(const TMALInput& input, const TFocusSearchRecord& record)
{
    // Only size, type, offset and byte order are taken over; the angle and the image range keep
    // their earlier values.
    if (!input.rawLayout)
        return;
    TRawImportSettings& raw = RawImportDefaults().settings;
    raw.width = record.imageWidth;
    raw.height = record.imageHeight;
    raw.pixelDataType = record.rawDataType;
    raw.byteOffset = record.rawHeaderOffset;
    raw.swapBytes = record.rawSwapBytes;
}

void EstimateRawImageSize(std::int64_t fileLength, std::int64_t byteOffset, int type, int depth, int& width,
                          int& height)
{
    // Cleared first, so each early return below leaves zero sizes.
    width = height = 0;
    const int bpp = PixelTypeBytes(type);
    const std::int64_t dataBytes = fileLength - byteOffset;
    if (bpp <= 0 || depth <= 0 || dataBytes <= 0)
        return;
    const std::int64_t pixels = dataBytes / bpp / depth;
    if (pixels <= 0)
        return;
    // A square root taken in double can be slightly off for large counts, so the two loops settle
    // w where w * w <= pixels < (w + 1) * (w + 1). For 12 pixels that gives width 3 and height 12
    // / 3 = 4.
    std::int64_t w = std::int64_t(std::sqrt(double(pixels)));
    while (w * w > pixels) --w;
    while ((w + 1) * (w + 1) <= pixels) ++w;
    w = std::min<std::int64_t>(w, INT32_MAX);
    width = int(w);
    height = int(std::min<std::int64_t>(pixels / w, INT32_MAX));
}

bool RawFirstValueImplausible(const char* frame, int type, bool swapBytes)
{
    char v[16];
    const int bpp = PixelTypeBytes(type);
    // A type without a known size cannot be judged and counts as plausible.
    if (bpp == 0)
        return false;
    std::memcpy(v, frame, size_t(bpp));
    // The swap works on the local copy; the caller's frame stays unchanged. The frame must hold at
    // least one pixel.
    if (swapBytes)
        SwapPixelBytes(v, 1, type);
    // Copied with memcpy because the bytes have no guaranteed alignment for the type.
    auto get = [&](auto x) { std::memcpy(&x, v, sizeof x); return x; };
    switch (type) {
    case 3: return get(std::int16_t()) < 0;
    // A hint, not proof: 200 is 0x00C8 and reads as 0xC800 = 51200 in the wrong order, which is
    // caught, but 100 becomes 0x6400 = 25600 and passes.
    case 4: return get(std::uint16_t()) > 32767;
    case 5: { const auto x = get(std::int32_t()); return x < 0 || x > 65535; }
    case 6: return get(std::uint32_t()) > 65535;
    // NaN is left out in the floating-point cases and never counts as a wrong byte order.
    case 7: { const float x = get(float()); return !std::isnan(x) && x > 100000.0f; }
    case 8: { const double x = get(double()); return !std::isnan(x) && x > 100000.0; }
    case 9: { const float x = get(float()); return !std::isnan(x) && (x < 0 || x > 65535.0f); }
    case 10: { const double x = get(double()); return !std::isnan(x) && (x < 0 || x > 65535.0); }
    default: return false;
    }
}

bool ReadRawFile(const QString& path, const TRawImportSettings& s, TImageFileData& out, QString& error)
{
    out.Clear();
    const int bpp = PixelTypeBytes(s.pixelDataType);
    const std::int64_t frame = CheckedByteCount(s.width, s.height, 1, bpp);
    if (frame < 0) {
        error = FileMessage(path, QStringLiteral("Invalid raw image settings: %1 x %2, data type %3")
                                      .arg(s.width).arg(s.height).arg(s.pixelDataType));
        return false;
    }
    // With images counted from 1, a start below 1 would give a negative position in the file.
    if (s.readFrom < 1 || s.readTo < s.readFrom || s.byteOffset < 0) {
        error = FileMessage(path, QStringLiteral("Invalid range of images %1 to %2").arg(s.readFrom).arg(s.readTo));
        return false;
    }
    TFileReader r;
    QString why;
    if (!r.Open(path, why)) {
        error = FileMessage(path, QStringLiteral("Unable to open file: %1").arg(why));
        return false;
    }
    std::int64_t start = 0;
    // Image 3 of 1024 x 1024 two-byte pixels after a 512-byte header starts at 2 * 2,097,152 + 512
    // = 4,194,816. An overflow of either operation is reported like a failed seek.
    if (__builtin_mul_overflow(std::int64_t(s.readFrom - 1), frame, &start)
        || __builtin_add_overflow(start, s.byteOffset, &start) || !r.Seek(start)) {
        error = QString::fromLatin1(kRawPositionError);
        return false;
    }
    const std::int64_t wanted = std::int64_t(s.readTo) - s.readFrom + 1;
    // Counts whole images from the start position: with room for 3.5 images, a request for 1 to 10
    // reads 3 and adds the note.
    const std::int64_t available = r.Remaining() / frame;
    if (available < 1) {
        error = QString::fromLatin1(kRawShortRead);
        return false;
    }
    const std::int64_t frames = std::min(wanted, available);
    if (frames < wanted)
        out.notes << QStringLiteral("The file holds only %1 of the %2 images asked for").arg(frames).arg(wanted);
    out.pixels.resize(size_t(frames * frame));
    if (!r.Read(out.pixels.data(), frames * frame)) {
        // Drops the note as well, so a failed read leaves no partial result.
        out.Clear();
        error = QString::fromLatin1(kRawShortRead);
        return false;
    }
    if (s.swapBytes)
        SwapPixelBytes(out.pixels.data(), frames * s.width * std::int64_t(s.height), s.pixelDataType);
    out.width = s.width;
    out.height = s.height;
    out.depth = int(frames);
    // Follows the request, not the count read: asking for 1 to 10 and finding one image still
    // gives a stack, with a single frame.
    out.stackOfFrames = s.readTo > s.readFrom;
    out.pixelDataType = s.pixelDataType;
    out.filePath = path;
    out.name = QFileInfo(path).completeBaseName();
    out.info = QStringLiteral("Image: %1\nWidth=%2\nHeight=%3").arg(out.name).arg(s.width).arg(s.height);
    out.cellAngle = s.angle;
    return true;
}

bool WriteRawFile(const QString& path, const TImageFileData& data, QString& error)
{
    // The buffer may be longer than the sizes need; only the computed bytes are written.
    const std::int64_t bytes = CheckedByteCount(data.width, data.height, data.depth, data.BytesPerPixel());
    if (bytes < 0 || std::int64_t(data.pixels.size()) < bytes) {
        error = FileMessage(path, QStringLiteral("No valid image data to write"));
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data.pixels.data(), bytes) != bytes || !f.commit()) {
        error = FileMessage(path, QStringLiteral("Error writing the file: %1").arg(f.errorString()));
        return false;
    }
    return true;
}
