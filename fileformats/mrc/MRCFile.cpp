/*
 * Moves MRC pixel data between files and plain memory blocks. Reading checks the header against
 * the file size and the wanted sections against the header, reads the pixels in one block, swaps
 * bytes where the file has the other byte order, and turns cell lengths into a scale per pixel.
 * Writing converts pixels to float32 or complex float32, builds the header from sizes, scale and
 * first-frame statistics, and sends both through one QSaveFile. Failures come back as false with a
 * text in error; nothing is shown here.
 */
#include "fileformats/mrc/MRCFile.h"
#include "fileformats/common/PixelTypes.h"
#include "fileformats/common/TFileReader.h"
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

namespace {

// Converts raw stored values (already in host order) of one MRC mode.
void ConvertMode3(const TPixelBuffer& raw, TPixelBuffer& out, std::int64_t values)
{
    // One stored value is a pair of int16, 4 bytes, and becomes two floats, 8 bytes. The loop
    // therefore runs over 2 * values single numbers.
    out.resize(size_t(values) * 8);
    for (std::int64_t i = 0; i < 2 * values; ++i) {
        std::int16_t s;
        std::memcpy(&s, raw.data() + 2 * i, 2);
        const float f = s;
        std::memcpy(out.data() + 4 * i, &f, 4);
    }
}

} // namespace

bool ReadMRCSections(const QString& path, const TMRCHeader& header, int first, int count,
                     TPixelBuffer& pixels, int& pixelDataType, QString& error)
{
    TFileReader r;
    QString why;
    if (!r.Open(path, why)) {
        error = FileMessage(path, QStringLiteral("Unable to open the file: %1").arg(why));
        return false;
    }
    if (!header.Validate(r.Size(), why)) {
        error = FileMessage(path, why);
        return false;
    }
    // The sum is taken in 64 bits so that a large first and count cannot overflow and slip past
    // the test. A count of 0 is accepted and reads no pixels.
    if (first < 0 || count < 0 || std::int64_t(first) + count > header.nz()) {
        error = FileMessage(path, QStringLiteral("Section range %1..%2 outside the %3 sections of the file")
                                      .arg(first).arg(first + count - 1).arg(header.nz()));
        return false;
    }
    const std::int64_t section = header.SectionBytes();
    const std::int64_t values = std::int64_t(header.nx()) * header.ny() * count;
    const int mode = header.mode();
    pixelDataType = TMRCHeader::ModePixelType(mode);
    TPixelBuffer raw;
    // Mode 3 needs a second buffer because its pixels grow on conversion; other modes are read
    // straight into the caller's buffer.
    TPixelBuffer& target = mode == 3 ? raw : pixels;
    target.resize(size_t(section * count));
    if (!r.Seek(header.DataOffset() + section * first) || !r.Read(target.data(), section * count)) {
        error = FileMessage(path, QStringLiteral("Error reading the MRC data"));
        return false;
    }
    // Complex values are swapped by component, not as a whole: mode 4 is 2 * values words of 4
    // bytes. Swapping its 8 bytes together would also exchange the real and imaginary parts. For
    // mode 3 this has to happen before the conversion to float.
    if (header.swapped)
        SwapWords(target.data(), mode == 3 ? 2 * values : (mode == 4 ? 2 * values : values),
                  mode == 3 ? 2 : (mode == 4 ? 4 : TMRCHeader::ModeBytes(mode)));
    if (mode == 3)
        ConvertMode3(raw, pixels, values);
    return true;
}

bool ReadMRCFile(const QString& path, TImageFileData& out, QString& error, const TMRCReadOptions& options)
{
    out.Clear();
    TMRCHeader h;
    QString why;
    QFileInfo fi(path);
    if (!h.Read(path, why)) {
        error = why.startsWith(QStringLiteral("Unable")) ? why : FileMessage(path, QStringLiteral("Error reading MRC Header"));
        return false;
    }
    if (!h.Validate(fi.size(), why)) {
        error = FileMessage(path, why);
        return false;
    }
    int first = options.firstSection;
    // A negative count means up to the end: with 10 sections and first 4 it becomes 6. Unlike
    // ReadMRCSections, an empty range is refused here.
    int count = options.sectionCount < 0 ? h.nz() - first : options.sectionCount;
    if (first < 0 || first >= h.nz() || count <= 0 || std::int64_t(first) + count > h.nz()) {
        error = FileMessage(path, QStringLiteral("No such section in the MRC file"));
        return false;
    }
    out.width = h.nx();
    out.height = h.ny();
    out.depth = count;
    out.pixelDataType = TMRCHeader::ModePixelType(h.mode());
    if (!options.headerOnly
        && !ReadMRCSections(path, h, first, count, out.pixels, out.pixelDataType, error)) {
        out.Clear();
        return false;
    }
    // Cell lengths are Angstrom; a missing cell leaves pixel units.
    const float xl = h.xlen(), yl = h.ylen();
    // Both lengths must be usable or neither is applied. A cell 512 wide over 256 pixels gives a
    // scale of 2 Angstrom per pixel.
    if (std::isfinite(xl) && std::isfinite(yl) && xl > 0 && yl > 0) {
        out.xScale = double(xl) / out.width;
        out.yScale = double(yl) / out.height;
        out.SetCalibrationUnit(kUnitAngstrom);
    }
    const float zl = h.zlen();
    // Divided by the sections in the file, not by those read, so reading part of a volume keeps
    // the same spacing.
    if (std::isfinite(zl) && zl > 0)
        out.zScale = double(zl) / h.nz();
    double wavelength = 0.0;
    if (h.IsSTEMSeries(&wavelength)) {
        out.metadata[QStringLiteral("stemSeries")] = QStringLiteral("1");
        out.metadata[QStringLiteral("wavelength")] = QString::number(wavelength, 'g', 9);
        // For a STEM series the length spans the steps between sections: 30 over 4 sections gives
        // 10, not 7.5. A single section has no step, and the test also avoids dividing by zero.
        if (h.nz() > 1 && std::isfinite(zl))
            out.zScale = double(zl) / (h.nz() - 1);
    }
    out.metadata[QStringLiteral("mode")] = QString::number(h.mode());
    out.metadata[QStringLiteral("sections")] = QString::number(h.nz());
    out.metadata[QStringLiteral("dataOffset")] = QString::number(h.DataOffset());
    out.metadata[QStringLiteral("swapped")] = h.swapped ? QStringLiteral("1") : QStringLiteral("0");
    out.filePath = path;
    out.name = fi.completeBaseName();
    out.info = QStringLiteral("Image: %1\nWidth=%2\nHeight=%3").arg(out.name).arg(out.width).arg(out.height);
    out.fileKind = 5;
    out.saveFormat = 7;
    return true;
}

TMRCHeader MakeMRCHeader(const TImageFileData& data, const TMRCWriteOptions& options)
{
    TMRCHeader h;
    const bool complex = IsComplexPixelType(data.pixelDataType);
    h.SetSizes(data.width, data.height, data.depth);
    h.SetInt(3, complex ? 4 : 2);
    // The cell is stored in Angstrom: 100 pixels of 0.5 nm give 500. The depth of a STEM series is
    // left unconverted.
    const double unitFactor = data.calibrationUnit == kUnitNanometer ? 10.0 : 1.0;
    const double zlen = options.volume
        ? data.depth * data.zScale * (options.stemSeries ? 1.0 : unitFactor)
        : 1.0;
    h.SetCell(float(data.width * data.xScale * unitFactor), float(data.height * data.yScale * unitFactor),
              float(zlen));
    // Statistics of the first frame (real part of complex data).
    const std::int64_t n = data.PixelsPerFrame();
    // An empty or too short pixel block, or a volume, gets no statistics, which also keeps f[0]
    // below valid.
    if (n > 0 && std::int64_t(data.pixels.size()) >= n * data.BytesPerPixel() && !options.volume) {
        const std::vector<float> f = PixelsToFloat(data.pixels.data(), n, data.pixelDataType);
        const int stride = complex ? 2 : 1;
        double mn = f[0], mx = f[0], sum = 0, sum2 = 0;
        for (std::int64_t i = 0; i < n; ++i) {
            const double v = f[size_t(i * stride)];
            mn = std::min(mn, v); mx = std::max(mx, v); sum += v; sum2 += v * v;
        }
        const double mean = sum / n;
        // This is the deviation from the mean: values 1 and 3 give a mean square of 5, less 4, so
        // 1. Rounding can push the difference slightly below zero for a flat image, and the square
        // root would then be NaN.
        const double rms = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
        if (options.wholeStack)
            h.SetStatistics(0, 0, 0, float(rms));
        else
            h.SetStatistics(float(mn), float(mx), float(mean), float(rms));
    }
    if (options.stemSeries)
        h.SetSTEMSeries(options.wavelength);
    return h;
}

bool WriteMRCFile(const QString& path, const TImageFileData& data, QString& error, const TMRCWriteOptions& options)
{
    const std::int64_t values = CheckedByteCount(data.width, data.height, data.depth, 1);
    if (values < 0 || !IsKnownPixelType(data.pixelDataType)
        || std::int64_t(data.pixels.size()) < values * data.BytesPerPixel()) {
        error = FileMessage(path, QStringLiteral("No valid image data to write"));
        return false;
    }
    const int target = IsComplexPixelType(data.pixelDataType) ? kPixelComplex32 : kPixelFloat32;
    std::vector<char> converted;
    const char* src = data.pixels.data();
    if (data.pixelDataType != target) {
        ConvertPixels(data.pixels.data(), values, data.pixelDataType, target, converted);
        src = converted.data();
    }
    const TMRCHeader h = MakeMRCHeader(data, options);
    // QSaveFile writes to a temporary file and replaces the target on commit, so an early return
    // leaves an existing file as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        error = FileMessage(path, QStringLiteral("Unable to create the file: %1").arg(f.errorString()));
        return false;
    }
    const std::int64_t bytes = values * PixelTypeBytes(target);
    // The tests stop at the first failure, so commit is reached only when the 1024 header bytes
    // and all the pixels were accepted.
    if (f.write(reinterpret_cast<const char*>(h.FileBytes()), 1024) != 1024 || f.write(src, bytes) != bytes
        || !f.commit()) {
        error = FileMessage(path, QStringLiteral("Error writing the file: %1").arg(f.errorString()));
        return false;
    }
    return true;
}
