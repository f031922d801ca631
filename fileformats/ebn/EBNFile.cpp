/*
 * Reads and writes unsigned 16-bit images behind a short header. Reading takes the header fields
 * in file order, proves from them that the pixel block lies inside the file, and only then
 * allocates and reads it. Writing converts the source pixels first and then sends header and
 * pixels out together. Both return false with a message in error when they fail.
 */
#include "fileformats/ebn/EBNFile.h"
#include "fileformats/common/PixelTypes.h"
#include "fileformats/common/TFileReader.h"
#include <QFileInfo>
#include <QSaveFile>

bool ReadEBNFile(const QString& path, TImageFileData& out, QString& error)
{
    out.Clear();
    TFileReader r;
    QString why;
    if (!r.Open(path, why)) {
        error = FileMessage(path, QStringLiteral("Unable to open file: %1").arg(why));
        return false;
    }
    std::int16_t code = 0;
    std::int32_t w = 0, h = 0, o = 0;
    if (!r.ReadLE(code) || !r.ReadLE(w) || !r.ReadLE(h) || !r.ReadLE(o)) {
        error = QStringLiteral("File does not contain sufficient data. Is this really a .ebn file?");
        return false;
    }
    // 64-bit sizes: negative or huge header values must not pass.
    const std::int64_t bytes = CheckedByteCount(w, h, 1, 2);
    // Testing against the file size before the resize keeps a damaged header from asking for a
    // huge buffer.
    if (bytes < 0 || bytes > r.Size()) {
        error = QStringLiteral("File does not contain sufficient data. Is this really a .ebn file?");
        return false;
    }
    if (o < 0 || o > r.Size()) {
        error = QStringLiteral("Specified Data offset is past the end of the file. Is this really a .ebn file?");
        return false;
    }
    // Both terms are at most the file size here, so the sum cannot overflow. For 512 x 400 pixels
    // at offset 14, 409600 + 14 bytes must be present.
    if (bytes + o > r.Size()) {
        error = QStringLiteral("Requested to read past the end of the file. Is this really a .ebn file?");
        return false;
    }
    out.pixels.resize(size_t(bytes));
    if (!r.Seek(o) || !r.Read(out.pixels.data(), bytes)) {
        out.Clear();
        error = FileMessage(path, QStringLiteral("Error reading the file"));
        return false;
    }
    out.width = w;
    out.height = h;
    out.pixelDataType = kPixelUInt16;
    out.filePath = path;
    out.name = QFileInfo(path).completeBaseName();
    out.info = QStringLiteral("Image: %1\nWidth=%2\nHeight=%3").arg(out.name).arg(w).arg(h);
    out.fileKind = 4;
    out.saveFormat = 2;
    return true;
}

bool WriteEBNFile(const QString& path, const TImageFileData& data, QString& error)
{
    // With one byte per pixel, n is the pixel count; the source type's own size is applied below.
    const std::int64_t n = CheckedByteCount(data.width, data.height, 1, 1);
    if (n < 0 || !IsKnownPixelType(data.pixelDataType)
        || std::int64_t(data.pixels.size()) < n * data.BytesPerPixel()) {
        error = FileMessage(path, QStringLiteral("No valid image data to write"));
        return false;
    }
    std::vector<char> px;
    ConvertPixels(data.pixels.data(), n, data.pixelDataType, kPixelUInt16, px);
    char header[14];
    const std::int16_t code = IsComplexPixelType(data.pixelDataType) ? 2 : 5;
    const std::int32_t w = data.width, h = data.height, o = 14;
    // Copied field by field: a plain struct would be padded after the 2-byte code.
    std::memcpy(header, &code, 2);
    std::memcpy(header + 2, &w, 4);
    std::memcpy(header + 6, &h, 4);
    std::memcpy(header + 10, &o, 4);
    // QSaveFile replaces the target at commit, so a failed write leaves an earlier file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(header, 14) != 14
        || f.write(px.data(), qint64(px.size())) != qint64(px.size()) || !f.commit()) {
        error = FileMessage(path, QStringLiteral("Error writing the file: %1").arg(f.errorString()));
        return false;
    }
    return true;
}
