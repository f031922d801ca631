/*
 * Reads a SER series into one image whose frames are the elements of the file. The header leads to
 * two offset tables, and each valid element is then sought through its data offset, checked,
 * appended to the pixel buffer and given its own calibration. The first element read fixes size,
 * pixel type and unit, and later ones that differ are left out with a note. Header errors fail the
 * whole read, while a file that ends early keeps the frames already read.
 */
#include "fileformats/ser/SERFile.h"
#include "fileformats/common/PixelTypes.h"
#include "fileformats/common/TFileReader.h"
#include "fileformats/ser/SERMetadata.h"
#include <QFileInfo>

#include <algorithm>
#include <cmath>

// Must cover the same types as SERTypeBytes: ReadSERFile rejects a type without a byte size before
// asking here, so it never reaches the default.
int SERDataTypeToPixelType(int t)
{
    switch (t) {
    case 1: return 2;
    case 2: return 4;
    case 3: return 6;
    case 4: return 1;
    case 5: return 3;
    case 6: return 5;
    case 7: return 7;
    case 8: return 8;
    default: return 7;
    }
}

namespace {

// Whether the steps of a two-dimensional element are reciprocal metres: the
// metadata file's mode when it names one, else their size (a step of 0, no
// calibration, says nothing); a note says why.
bool ReciprocalSteps(const QString& path, double dx, double dy, QStringList& notes)
{
    const QString emi = SERMetadataFilePath(path);
    QString mode;
    const TSERSpace space = SERMetadataSpace(emi, &mode);
    if (space == TSERSpace::Reciprocal) {
        notes << QStringLiteral("The pixel size is in 1/nm: %1 names the diffraction mode \"%2\"")
                     .arg(QFileInfo(emi).fileName(), mode);
        return true;
    }
    if (space == TSERSpace::Real)
        return false;
    // The magnitude is tested, so a negative step counts too, and the larger of the two axes
    // decides for both.
    if (std::max(std::fabs(dx), std::fabs(dy)) > kSERLargestRealStep) {
        notes << QStringLiteral("The pixel size is in 1/nm: a step of %1 per pixel is no image's in metres, so it is "
                                "a diffraction pattern's in reciprocal metres")
                     .arg(std::max(std::fabs(dx), std::fabs(dy)), 0, 'g', 6);
        return true;
    }
    return false;
}

// Bytes of a stored value of a SER element type (complex types 11 and 12 are not read).
int SERTypeBytes(int t)
{
    switch (t) {
    case 1: case 4: return 1;
    case 2: case 5: return 2;
    case 3: case 6: case 7: return 4;
    case 8: return 8;
    default: return 0;
    }
}
}

// Returns true for a cut series too, as long as one element was read; the caller learns of the gap
// from the notes and the "incomplete" metadata entry. On false, out has been cleared and error
// holds the reason.
bool ReadSERFile(const QString& path, TImageFileData& out, QString& error)
{
    out.Clear();
    TFileReader r;
    QString why;
    if (!r.Open(path, why)) {
        error = FileMessage(path, QStringLiteral("Failed to open the file: %1").arg(why));
        return false;
    }
    const QString base = QFileInfo(path).completeBaseName();
    auto fail = [&](const QString& reason) {
        out.Clear();
        error = FileMessage(path, reason);
        return false;
    };
    std::uint16_t order = 0;
    if (!r.ReadLE(order))
        return fail(QStringLiteral("Error: Trying to read past the end of the file"));
    // Both bytes of 0x4949 are equal, so the mark reads the same in either byte order; every other
    // value selects big-endian.
    const bool big = order != 0x4949;
    std::int16_t seriesId = 0, version = 0;
    std::int32_t dataType = 0, tagType = 0, entries = 0, valid = 0, dims = 0;
    std::int64_t tableOffset = 0;
    bool ok = r.ReadValue(seriesId, big) && r.ReadValue(version, big) && r.ReadValue(dataType, big)
        && r.ReadValue(tagType, big) && r.ReadValue(entries, big) && r.ReadValue(valid, big);
    const bool wide = version >= 0x0220;
    // Versions from 0x0220 store a 64-bit table offset. Older ones store 32 bits, taken as
    // unsigned so that an offset of 2 GB or more does not turn negative.
    if (ok) {
        if (wide) ok = r.ReadValue(tableOffset, big);
        else { std::int32_t o = 0; ok = r.ReadValue(o, big); tableOffset = std::uint32_t(o); }
    }
    ok = ok && r.ReadValue(dims, big);
    if (!ok)
        return fail(QStringLiteral("Error: Trying to read past the end of the file"));
    // Each entry needs a data and a tag offset, together 16 bytes when wide and 8 when not. 1000
    // wide entries thus need 16000 bytes, and a count the file cannot hold is refused before the
    // tables are allocated.
    if (entries < 0 || valid < 0 || valid > entries || std::int64_t(entries) * (wide ? 16 : 8) > r.Size())
        return fail(QStringLiteral("Invalid element counts in the SER header (%1 valid of %2)").arg(valid).arg(entries));
    if (dataType != 0x4120 && dataType != 0x4122)
        return fail(QStringLiteral("Unknown SER data type 0x%1").arg(dataType, 0, 16));
    // Dimension array: walked, not used.
    if (dims < 0 || dims > 64)
        return fail(QStringLiteral("Invalid number of dimensions %1").arg(dims));
    // The tables are reached by an absolute offset, so this walk only shows that the header is
    // whole. Each dimension ends in two length-prefixed blocks, and len is reused for both.
    for (int d = 0; d < dims; ++d) {
        std::int32_t size = 0, element = 0, len = 0;
        double off = 0, delta = 0;
        if (!r.ReadValue(size, big) || !r.ReadValue(off, big) || !r.ReadValue(delta, big) || !r.ReadValue(element, big)
            || !r.ReadValue(len, big) || !r.Skip(len) || !r.ReadValue(len, big) || !r.Skip(len))
            return fail(QStringLiteral("Error: Trying to read past the end of the file"));
    }
    std::vector<std::int64_t> dataPos(static_cast<size_t>(entries)), tagPos(static_cast<size_t>(entries));
    if (!r.Seek(tableOffset))
        return fail(QStringLiteral("The offset tables lie past the end of the file"));
    // All entries are read, not just the valid ones, because the tag offsets start only after the
    // last data offset.
    for (auto* table : {&dataPos, &tagPos})
        for (auto& p : *table) {
            if (wide) ok = r.ReadValue(p, big);
            else { std::uint32_t v = 0; ok = r.ReadValue(v, big); p = v; }
            if (!ok)
                return fail(QStringLiteral("Error: Trying to read past the end of the file"));
        }
    static const QString pastEnd = QStringLiteral("Error: Trying to read past the end of the file");
    int elementsRead = 0;
    bool reciprocal = false;  // diffraction steps, told by the first element
    bool truncated = false;  // the file ends before the last valid element
    for (int e = 0; e < valid; ++e) {
        if (dataPos[size_t(e)] == 0)
            continue;
        // An element out of reach does not end the loop: offsets need not ascend, so a later one
        // may still lie inside the file.
        if (!r.Seek(dataPos[size_t(e)])) {
            out.notes << pastEnd << QStringLiteral("Element %1 lies past the end of the file").arg(e + 1);
            truncated = true;
            continue;
        }
        std::int32_t w = 0, h = 1;
        std::int16_t type = 0;
        double xDelta = 1, yDelta = 1, offset = 0;
        std::int32_t calElement = 0;
        if (dataType == 0x4120) {
            if (!r.ReadValue(offset, big) || !r.ReadValue(xDelta, big) || !r.ReadValue(calElement, big)
                || !r.ReadValue(type, big) || !r.ReadValue(w, big)) {
                out.notes << pastEnd;
                truncated = true;
                break;
            }
            if (w <= 0)
                return fail(QStringLiteral("Invalid Image Dimension - (%1,1)").arg(w));
        } else {
            // Origins and calibration elements are read just to reach the type and size behind
            // them.
            double xo = 0, yo = 0;
            std::int32_t xe = 0, ye = 0;
            if (!r.ReadValue(xo, big) || !r.ReadValue(xDelta, big) || !r.ReadValue(xe, big) || !r.ReadValue(yo, big)
                || !r.ReadValue(yDelta, big) || !r.ReadValue(ye, big) || !r.ReadValue(type, big)
                || !r.ReadValue(w, big) || !r.ReadValue(h, big)) {
                out.notes << pastEnd;
                truncated = true;
                break;
            }
            if (w <= 0 || h <= 0)
                continue;
        }
        const int bytes = SERTypeBytes(type);
        if (bytes == 0)
            return fail(QStringLiteral("Unsupported SER element data type %1").arg(type));
        const std::int64_t n = CheckedByteCount(w, h, 1, bytes);
        // Tested before the buffer grows, so a damaged size cannot demand more memory than the
        // file has bytes left. 2048 x 2048 values of 2 bytes need 8388608.
        if (n < 0 || n > r.Remaining()) {
            out.notes << pastEnd;
            truncated = true;
            break;
        }
        const int pixelType = SERDataTypeToPixelType(type);
        // elementsRead rises only once the pixels are in, so this is the first usable element,
        // which need not be e = 0.
        if (elementsRead == 0) {
            out.width = w;
            out.height = h;
            out.depth = 0;
            out.pixelDataType = pixelType;
            out.spectrum = dataType == 0x4120;
        } else if (w != out.width || h != out.height || pixelType != out.pixelDataType) {
            out.notes << QStringLiteral("Element %1 differs in size or type and was left out").arg(e + 1);
            continue;
        }
        // Each element is calibrated from its own block; the unit is the first one's.
        TImageFileData::TFrameCalibration c;
        if (dataType == 0x4120) {
            c.xScale = xDelta;
            // Moves the calibrated point back to channel 0: offset 100 at element 10 with a step
            // of 0.5 gives an origin of 95.
            c.xOrigin = offset - calElement * xDelta;
            if (elementsRead == 0)
                out.SetCalibrationUnit(kUnitElectronVolt);
        } else {
            const double dx = xDelta == 0 ? 1.0 : xDelta, dy = yDelta == 0 ? 1.0 : yDelta;
            // Takes the raw steps, because the 1.0 put in for a missing step would be judged as a
            // measured size.
            if (elementsRead == 0)
                reciprocal = ReciprocalSteps(path, xDelta, yDelta, out.notes);
            // A step of 2e-10 m becomes 0.2 nm; 2e7 per metre becomes 0.02 1/nm.
            const double factor = reciprocal ? 1e-9 : 1e9;  // reciprocal metres to 1/nm, metres to nm
            c.xScale = dx * factor;
            c.yScale = dy * factor;
            if (elementsRead == 0)
                out.SetCalibrationUnit(reciprocal ? kUnitInverseNanometer : kUnitNanometer);
        }
        const size_t at = out.pixels.size();
        out.pixels.resize(at + size_t(n));
        if (!r.Read(out.pixels.data() + at, n)) {
            // Drops the half-filled frame, so that the buffer holds whole frames only and stays in
            // step with depth and frameCalibrations.
            out.pixels.resize(at);
            out.notes << pastEnd;
            truncated = true;
            break;
        }
        if (big)
            SwapPixelBytes(out.pixels.data() + at, std::int64_t(w) * h, pixelType);
        if (elementsRead == 0) {
            out.xScale = c.xScale;
            out.yScale = c.yScale;
            out.xOrigin = c.xOrigin;
        }
        out.frameCalibrations.push_back(c);
        ++out.depth;
        ++elementsRead;
    }
    if (elementsRead == 0)
        return fail(truncated ? pastEnd : QStringLiteral("The SER file holds no readable element"));
    // Type 0x4142 carries a position after the time. A tag that cannot be read only adds a note;
    // it neither drops frames nor marks the series incomplete.
    if (tagType == 0x4152 || tagType == 0x4142) {
        // The tags are not kept; reading them checks the tag table.
        for (int e = 0; e < valid; ++e) {
            std::int16_t type = 0;
            std::int32_t time = 0;
            double x = 0, y = 0;
            if (!r.Seek(tagPos[size_t(e)]) || !r.ReadValue(type, big) || !r.ReadValue(time, big)
                || (tagType == 0x4142 && (!r.ReadValue(x, big) || !r.ReadValue(y, big))))
                out.notes << pastEnd;
        }
    } else {
        out.notes << QStringLiteral("Unknown time tag type %1 in %2").arg(tagType).arg(base);
    }
    out.notes << QStringLiteral("Total elements read: %1 in %2").arg(elementsRead).arg(base);
    out.filePath = path;
    out.name = base;
    out.info = QStringLiteral("Image: %1\nWidth=%2\nHeight=%3").arg(base).arg(out.width).arg(out.height);
    out.fileKind = 7;
    out.saveFormat = 2;
    out.metadata[QStringLiteral("elements")] = QString::number(elementsRead);
    // With 10 valid elements of one size and a cut inside the seventh, the entry reads "6 of 10".
    if (truncated) {
        // The elements before the cut are whole; the caller must say the series is short.
        out.metadata[QStringLiteral("incomplete")] = QStringLiteral("%1 of %2").arg(elementsRead).arg(valid);
        out.notes << QStringLiteral("The file ends early: the series is incomplete, %1 of %2 frames read")
                         .arg(elementsRead).arg(valid);
    }
    return true;
}
