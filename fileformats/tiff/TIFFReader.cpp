/*
 * Reads TIFF files into pixel data by two routes. ReadTIFFFile follows the chain of directories:
 * for each one the parser fills a TTIFFDirectory, ReadPage turns it into pixels and
 * ApplyResolution adds the scale, in that order because the scale may need the page size. Pages
 * that match the first are joined to its pixels as further frames. ReadAnyTIFFFile goes on to
 * ReadCompressedTIFFFile when the compression of the last directory is not 1, so that value has to
 * be reported even when a read fails.
 */
#include "fileformats/tiff/TIFFReader.h"
#include "fileformats/common/PixelTypes.h"
#include "fileformats/common/TFileReader.h"
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <cmath>

namespace {

constexpr int kMaxPages = 100000;
constexpr int kMaxEntries = 4096;

// What one directory says, with the values that hold when a tag is absent. ReadDirectory starts
// from a fresh one for each page, so nothing carries over from the page before.
struct TTIFFDirectory {
    std::uint32_t width = 0, height = 0;
    int bitsPerSample = 8, samplesPerPixel = 1, compression = 1, photometric = 1, sampleFormat = 1;
    std::vector<std::uint32_t> stripOffsets, stripByteCounts;
    std::uint32_t xNum = 0, xDen = 0, yNum = 0, yDen = 0;
    int resolutionUnit = 0;
    std::vector<TRGB16Color> colorMap;
    QString description;
};

class TTIFFParser {
public:
    TTIFFParser(TFileReader& r, bool big, const QString& path) : fR(r), fBig(big), fPath(path) {}
    bool ReadDirectory(std::uint32_t offset, TTIFFDirectory& d, std::uint32_t& next, QString& error);
    bool ReadPage(const TTIFFDirectory& d, TImageFileData& page, QString& error);

private:
    TFileReader& fR;
    bool fBig;
    QString fPath;

    template <typename T>
    T Value(const unsigned char* b) const { return TFileReader::FromBytes<T>(b, fBig); }
    bool ReadTable(int type, std::uint32_t count, const unsigned char* field, std::vector<std::uint32_t>& out);
    bool ReadRational(std::uint32_t offset, std::uint32_t& num, std::uint32_t& den);
};

// Reads a table of SHORT or LONG numbers, widened to 32 bits. Up to 4 bytes lie in the entry's own
// field: two SHORTs do, while two LONGs (8 bytes) are read at the offset the field holds. A count
// of 0 gives an empty table and true; ReadPage refuses it later.
bool TTIFFParser::ReadTable(int type, std::uint32_t count, const unsigned char* field, std::vector<std::uint32_t>& out)
{
    const int size = type == 3 ? 2 : 4;
    if (type != 3 && type != 4)
        return false;
    // The count comes from the file; testing it before resize keeps a damaged one from asking for
    // gigabytes.
    if (std::int64_t(count) * size > fR.Size())
        return false;
    out.resize(count);
    if (std::int64_t(count) * size <= 4) {  // values stored in the entry itself
        for (std::uint32_t i = 0; i < count; ++i)
            out[i] = size == 2 ? Value<std::uint16_t>(field + 2 * i) : Value<std::uint32_t>(field);
        return true;
    }
    const std::int64_t back = fR.Pos();
    std::vector<unsigned char> raw(size_t(count) * size_t(size));
    if (!fR.Seek(Value<std::uint32_t>(field)) || !fR.Read(raw.data(), std::int64_t(raw.size()))) {
        fR.Seek(back);
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] = size == 2 ? Value<std::uint16_t>(raw.data() + 2 * i) : Value<std::uint32_t>(raw.data() + 4 * i);
    fR.Seek(back);
    return true;
}

// Reads numerator and denominator, 8 bytes at the offset. On failure both stay as they were; the
// caller then sets them to 0, which ApplyResolution takes as no scale.
bool TTIFFParser::ReadRational(std::uint32_t offset, std::uint32_t& num, std::uint32_t& den)
{
    const std::int64_t back = fR.Pos();
    unsigned char b[8];
    const bool ok = fR.Seek(offset) && fR.Read(b, 8);
    fR.Seek(back);
    if (!ok) return false;
    num = Value<std::uint32_t>(b);
    den = Value<std::uint32_t>(b + 4);
    return true;
}

// Collects the known tags of one directory and the offset of the next. False with a text in error
// is a damaged or refused directory; false with error untouched means compressed data. d keeps
// what was read before the failure, and ReadTIFFFile looks at its compression.
bool TTIFFParser::ReadDirectory(std::uint32_t offset, TTIFFDirectory& d, std::uint32_t& next, QString& error)
{
    d = TTIFFDirectory();
    std::uint16_t count = 0;
    if (!fR.Seek(offset) || !fR.ReadValue(count, fBig)) {
        error = QStringLiteral("Error reading number of entries");
        return false;
    }
    // Each entry takes 12 bytes and the next offset 4 more: 14 entries need 172 bytes after the
    // count.
    if (count > kMaxEntries || std::int64_t(count) * 12 + 4 > fR.Remaining()) {
        error = QStringLiteral("Error reading entries");
        return false;
    }
    std::vector<unsigned char> entries(size_t(count) * 12);
    if (!fR.Read(entries.data(), std::int64_t(entries.size()))) {
        error = QStringLiteral("Error reading entries");
        return false;
    }
    // Must be read here, while the position is just behind the entries; the tags below move it.
    if (!fR.ReadValue(next, fBig)) {
        error = QStringLiteral("Error reading next IFD");
        return false;
    }
    std::uint32_t mapOffset = 0, mapEntries = 0;
    bool badTable = false;
    for (int i = 0; i < count; ++i) {
        const unsigned char* e = entries.data() + 12 * i;
        const int tag = Value<std::uint16_t>(e);
        const int type = Value<std::uint16_t>(e + 2);
        const std::uint32_t n = Value<std::uint32_t>(e + 4);
        const unsigned char* field = e + 8;
        // A SHORT fills the first two bytes of the field. In a big-endian file the number 1 is
        // stored as 00 01 00 00, and reading all four bytes would give 65536.
        const std::uint32_t value = type == 3 ? Value<std::uint16_t>(field) : Value<std::uint32_t>(field);
        switch (tag) {
        case 256: d.width = value; break;
        case 257: d.height = value; break;
        case 258:
            // There is one value per sample, so an RGB page has three: 8, 8, 8. Three SHORTs do
            // not fit the field, which then holds an offset; if that read fails, the default of 8
            // bits stays.
            d.samplesPerPixel = int(std::min<std::uint32_t>(n, 64));
            if (type == 3 && n > 2) {  // several values: the first one at the offset
                const std::int64_t back = fR.Pos();
                unsigned char b[2];
                if (fR.Seek(Value<std::uint32_t>(field)) && fR.Read(b, 2))
                    d.bitsPerSample = Value<std::uint16_t>(b);
                fR.Seek(back);
            } else {
                d.bitsPerSample = int(value);
            }
            break;
        case 259: d.compression = int(value); break;
        case 262: d.photometric = int(value); break;
        case 270:
            if (type == 2 && n > 0 && n <= 65536) {
                std::vector<char> text(n);
                const std::int64_t back = fR.Pos();
                bool ok = n <= 4 ? (std::memcpy(text.data(), field, n), true)
                                 : (fR.Seek(Value<std::uint32_t>(field)) && fR.Read(text.data(), n));
                fR.Seek(back);
                if (ok) d.description = QString::fromLatin1(text.data(), int(strnlen(text.data(), n)));
            }
            break;
        // A bad table is only noted here and reported after the loop, so the other tags,
        // compression among them, are known when the read fails.
        case 273: badTable |= !ReadTable(type, n, field, d.stripOffsets); break;
        case 277: d.samplesPerPixel = int(value); break;
        case 279: badTable |= !ReadTable(type, n, field, d.stripByteCounts); break;
        case 282: if (!ReadRational(value, d.xNum, d.xDen)) d.xNum = d.xDen = 0; break;
        case 283: if (!ReadRational(value, d.yNum, d.yDen)) d.yNum = d.yDen = 0; break;
        case 296: d.resolutionUnit = int(value); break;
        case 320: mapOffset = value; mapEntries = n / 3; break;
        case 339: d.sampleFormat = int(value); d.samplesPerPixel = int(std::min<std::uint32_t>(n, 64)); break;
        default: break;
        }
    }
    if (badTable) {
        error = QStringLiteral("Error reading the strip tables");
        return false;
    }
    // Refused before the compression test, so a compressed CMYK page returns with a reason while a
    // compressed grey one returns without.
    switch (d.photometric) {
    case 2: break;
    case 4: error = QStringLiteral("Quorel does not support Transparency Mask Tiff Files"); return false;
    case 5: error = QStringLiteral("Quorel does not support CMYK Tiff Files"); return false;
    case 6: error = QStringLiteral("Quorel does not support YCbCr Tiff Files"); return false;
    case 8: error = QStringLiteral("Quorel does not support CIELab Tiff Files"); return false;
    default: break;
    }
    if (d.compression != 1)
        return false;
    // All reds come first, then all greens, then all blues: with 256 entries the greens start at
    // byte 512 and the blues at 1024. If the read fails the map stays empty and the page gets no
    // palette.
    if (d.photometric == 3 && mapEntries > 0 && mapEntries <= 65536) {
        std::vector<unsigned char> raw(size_t(mapEntries) * 6);
        const std::int64_t back = fR.Pos();
        if (fR.Seek(mapOffset) && fR.Read(raw.data(), std::int64_t(raw.size()))) {
            // Entry i stays file entry i: the writer stores the table in order
            // and every other reader takes it so; reversing it would show a
            // saved palette image reversed.
            d.colorMap.resize(mapEntries);
            for (std::uint32_t k = 0; k < mapEntries; ++k) {
                d.colorMap[k].red = Value<std::uint16_t>(raw.data() + 2 * k);
                d.colorMap[k].green = Value<std::uint16_t>(raw.data() + 2 * (mapEntries + k));
                d.colorMap[k].blue = Value<std::uint16_t>(raw.data() + 2 * (2 * mapEntries + k));
            }
        }
        fR.Seek(back);
    }
    return true;
}

// Pixel type of a page, 0 when the sample layout is not read here.
int PagePixelType(const TTIFFDirectory& d)
{
    // Colour becomes one weighted grey value per pixel, hence float; samples after the third, such
    // as alpha, are allowed and passed over.
    if (d.photometric == 2)
        return (d.bitsPerSample == 8 && d.samplesPerPixel >= 3) ? kPixelFloat32 : 0;
    const int bps = d.bitsPerSample;
    if (d.samplesPerPixel == 2 && d.sampleFormat == 3)
        return bps == 32 ? kPixelComplex32 : (bps == 64 ? kPixelComplex64 : 0);
    switch (d.sampleFormat) {
    case 1: case 4:
        return bps == 8 ? kPixelUInt8 : bps == 16 ? kPixelUInt16 : bps == 32 ? kPixelUInt32 : 0;
    case 2:
        return bps == 8 ? kPixelInt8 : bps == 16 ? kPixelInt16 : bps == 32 ? kPixelInt32 : 0;
    case 3:
        return bps == 32 ? kPixelFloat32 : bps == 64 ? kPixelFloat64 : 0;
    default:
        return 0;
    }
}

// Joins the strips into one buffer, then turns the samples into pixels in the host's byte order. d
// must come from a successful ReadDirectory, since compression is not looked at here. Scale and
// description are left to the caller.
bool TTIFFParser::ReadPage(const TTIFFDirectory& d, TImageFileData& page, QString& error)
{
    const int type = PagePixelType(d);
    if (type == 0 && d.samplesPerPixel == 2 && (d.sampleFormat < 1 || d.sampleFormat > 6)) {
        error = QStringLiteral("Error Setting the Image Data");
        return false;
    }
    if (type == 0) {
        error = QStringLiteral("Unsupported TIFF sample layout (%1 bits, %2 samples, format %3)")
                    .arg(d.bitsPerSample).arg(d.samplesPerPixel).arg(d.sampleFormat);
        return false;
    }
    if (d.stripOffsets.empty() || d.stripOffsets.size() != d.stripByteCounts.size()) {
        error = QStringLiteral("The TIFF page has no valid strip tables");
        return false;
    }
    const int spp = std::max(1, d.samplesPerPixel);
    const int bytesPerSample = d.bitsPerSample / 8;
    const std::int64_t needed = CheckedByteCount(d.width, d.height, spp, bytesPerSample);
    // Uncompressed pixels cannot take more bytes than the file has, so a wild width or height is
    // refused before the buffer is allocated.
    if (needed < 0 || needed > fR.Size()) {
        error = QStringLiteral("Invalid TIFF page size %1 x %2").arg(d.width).arg(d.height);
        return false;
    }
    TPixelBuffer raw(static_cast<size_t>(needed));
    std::int64_t filled = 0;
    for (size_t s = 0; s < d.stripOffsets.size() && filled < needed; ++s) {
        // Strips are laid end to end and the last is cut to what is still needed: with 100 bytes
        // needed and two strips of 64, the second gives 36.
        const std::int64_t n = std::min<std::int64_t>(d.stripByteCounts[s], needed - filled);
        if (!fR.Seek(d.stripOffsets[s]) || !fR.Read(raw.data() + filled, n)) {
            error = QStringLiteral("A strip of the TIFF page lies outside the file");
            return false;
        }
        filled += n;
    }
    if (filled < needed) {
        error = QStringLiteral("The strips of the TIFF page hold fewer bytes than its size needs");
        return false;
    }
    const std::int64_t pixels = std::int64_t(d.width) * d.height;
    page.width = int(d.width);
    page.height = int(d.height);
    page.pixelDataType = type;
    if (d.photometric == 2) {
        page.pixels.resize(size_t(pixels) * 4);
        const auto* u = reinterpret_cast<const unsigned char*>(raw.data());
        // The weights add up to 1: a pixel of red 100, green 200 and blue 50 becomes 30 + 118 +
        // 5.5 = 153.5. Single bytes have no order, so this branch can return before the swap.
        for (std::int64_t i = 0; i < pixels; ++i) {
            const unsigned char* p = u + i * spp;
            const float g = float(0.59 * p[1] + 0.3 * p[0] + 0.11 * p[2]);
            std::memcpy(page.pixels.data() + 4 * i, &g, 4);
        }
        return true;
    }
    const int bpp = PixelTypeBytes(type);
    // A complex pixel is two numbers, each swapped by itself; swapping the whole pixel would also
    // exchange its real and imaginary parts.
    const int sampleBytes = IsComplexPixelType(type) ? bpp / 2 : bpp;
    if (fBig)
        SwapWords(raw.data(), needed / sampleBytes, sampleBytes);
    // The two samples of a complex page already form one pixel, so they must not reach the loop
    // that keeps only the first sample.
    if (spp == 1 || IsComplexPixelType(type)) {
        page.pixels = std::move(raw);
    } else {
        // Several grey samples per pixel: keep the first of each.
        page.pixels.resize(size_t(pixels) * size_t(bpp));
        for (std::int64_t i = 0; i < pixels; ++i)
            std::memcpy(page.pixels.data() + i * bpp, raw.data() + i * bpp * spp, size_t(bpp));
    }
    // Photometric 0 stores white as 0, so the values are turned round: 0 becomes 255, or 65535 in
    // 16 bits. Other types keep their stored values.
    if (d.photometric == 0 && (type == kPixelUInt8 || type == kPixelUInt16)) {
        if (type == kPixelUInt8)
            for (auto& c : page.pixels) c = char(255 - static_cast<unsigned char>(c));
        else
            for (std::int64_t i = 0; i < pixels; ++i) {
                std::uint16_t v; std::memcpy(&v, page.pixels.data() + 2 * i, 2);
                v = std::uint16_t(65535 - v); std::memcpy(page.pixels.data() + 2 * i, &v, 2);
            }
    }
    if (!d.colorMap.empty()) {
        // The palette gets at most 128 colours. A map of 256 is thinned to entries 0, 2 and so on
        // up to 254; another size above 128 is cut after the first 128. The pixels keep their
        // stored indices.
        const size_t n = d.colorMap.size();
        if (n <= 128)
            page.palette = d.colorMap;
        else if (n == 256)
            for (size_t k = 0; k < 256; k += 2) page.palette.push_back(d.colorMap[k]);
        else
            page.palette.assign(d.colorMap.begin(), d.colorMap.begin() + 128);
    }
    return true;
}

// Turns pixels per unit of length into Angstrom per pixel, or into inverse Angstrom per pixel for
// unit 5. Other units, inches among them, leave the page uncalibrated, as does a zero numerator or
// denominator, which would end in a division by zero.
void ApplyResolution(const TTIFFDirectory& d, TImageFileData& page)
{
    if (d.resolutionUnit < 3 || d.resolutionUnit > 5 || d.xNum == 0 || d.xDen == 0 || d.yNum == 0 || d.yDen == 0)
        return;
    const double xr = double(float(d.xNum) / float(d.xDen));
    const double yr = double(float(d.yNum) / float(d.yDen));
    switch (d.resolutionUnit) {
    case 3:
        // A centimetre is 1e8 Angstrom, so 5e7 pixels per centimetre give 2 Angstrom per pixel.
        page.xScale = float(1e8 / xr); page.yScale = float(1e8 / yr);
        page.SetCalibrationUnit(kUnitAngstrom);
        break;
    case 4:
        page.xScale = float(1e4 / xr); page.yScale = float(1e4 / yr);
        page.SetCalibrationUnit(kUnitAngstrom);
        break;
    case 5:
        // 1e4 / xr is the pixel size in Angstrom; times the width it is the extent of the image,
        // whose inverse is the step. With xr 10000 and width 1000 that is 0.001 per Angstrom.
        page.xScale = float(1.0 / (page.width * (1e4 / xr)));
        page.yScale = float(1.0 / (page.height * (1e4 / yr)));
        page.SetCalibrationUnit(kUnitInverseAngstrom);
        page.reciprocalSpace = true;
        break;
    }
}

} // namespace

// Reads directories until the next offset is 0. One that fails makes the whole file fail, even
// after good pages; a repeated offset or the page limit ends the walk but keeps what was read. out
// gets its content only after the walk, from the first page.
bool ReadTIFFFile(const QString& path, TImageFileData& out, QString& error, int* lastCompression,
                  QStringList* shownFirst)
{
    out.Clear();
    if (lastCompression) *lastCompression = 1;
    TFileReader r;
    QString why;
    if (!r.Open(path, why)) {
        error = QStringLiteral("Unable to open the file %1").arg(QFileInfo(path).fileName());
        return false;
    }
    unsigned char header[8];
    if (!r.Read(header, 8)) {
        error = FileMessage(path, QStringLiteral("Error Reading Tiff Header"));
        return false;
    }
    // Any mark other than the host's ("II") means the other order.
    const bool big = !(header[0] == 'I' && header[1] == 'I');
    TTIFFParser parser(r, big, path);
    std::uint32_t offset = TFileReader::FromBytes<std::uint32_t>(header + 4, big);
    if (offset == 0) {
        error = FileMessage(path, QStringLiteral("The TIFF file has no image directory"));
        return false;
    }
    QSet<std::uint32_t> seen;
    QStringList notes;
    std::vector<TImageFileData> pages;
    TTIFFDirectory dir;
    while (offset != 0) {
        if (seen.contains(offset) || int(seen.size()) >= kMaxPages) {
            notes << QStringLiteral("The chain of TIFF directories loops; the pages after it were left out");
            break;
        }
        seen.insert(offset);
        std::uint32_t next = 0;
        // ReadDirectory leaves this text alone for a compressed page, so it must be empty before
        // the call.
        why.clear();
        const bool ok = parser.ReadDirectory(offset, dir, next, why);
        // Set before the failure is handled, because ReadAnyTIFFFile chooses the second reader by
        // it. One compressed page among plain ones sends the whole file there.
        if (lastCompression) *lastCompression = dir.compression;
        if (!ok) {
            if (!why.isEmpty() && shownFirst)
                *shownFirst << FileMessage(path, why);
            if (dir.compression != 1) {
                error = FileMessage(path, why.isEmpty() ? QStringLiteral("Compressed TIFF file") : why);
                return false;
            }
            // With shownFirst the reason has been passed on already, so error carries only the
            // general line; without it both go into error.
            error = FileMessage(path, shownFirst || why.isEmpty()
                                          ? QStringLiteral("Error Reading Tiff Directory")
                                          : why + QStringLiteral("\nError Reading Tiff Directory"));
            return false;
        }
        if (dir.photometric == 2 && !notes.contains(QLatin1String(kTIFFRGBNote)))
            notes << QLatin1String(kTIFFRGBNote);
        TImageFileData page;
        if (!parser.ReadPage(dir, page, why)) {
            error = FileMessage(path, why);
            return false;
        }
        ApplyResolution(dir, page);
        if (!dir.description.isEmpty())
            page.metadata[QStringLiteral("ImageDescription")] = dir.description;
        pages.push_back(std::move(page));
        offset = next;
    }
    // pages is not empty here: the first offset was not 0, and the first pass of the loop either
    // stores a page or returns.
    TImageFileData& first = pages.front();
    out = std::move(first);
    out.notes = notes + out.notes;
        out.depth = 1;
    const std::int64_t frame = out.FrameBytes();
    for (size_t i = 1; i < pages.size(); ++i) {
        const TImageFileData& p = pages[i];
        if (p.width != out.width || p.height != out.height || p.pixelDataType != out.pixelDataType) {
            out.notes << QStringLiteral("Page %1 differs in size or type from the first page and was left out").arg(i + 1);
            continue;
        }
        // Frames lie one behind the other in a single buffer. Only pixels are taken from later
        // pages; scale, palette and description are those of the first.
        out.pixels.insert(out.pixels.end(), p.pixels.begin(), p.pixels.begin() + frame);
        ++out.depth;
    }
    out.filePath = path;
    out.name = QFileInfo(path).completeBaseName();
    out.info = QStringLiteral("Image: %1\nWidth=%2\nHeight=%3").arg(QFileInfo(path).fileName()).arg(out.width).arg(out.height);
    out.fileKind = 1;
    out.saveFormat = 2;
    return true;
}

namespace {

// Copies row by row, because QImage pads each line to a multiple of 4 bytes while the pixel buffer
// has no gaps: a line of 5 grey bytes takes 8 there and 5 here. A null image, the sign of a failed
// read, gives false.
bool QImageToData(const QImage& image, TImageFileData& d)
{
    if (image.isNull())
        return false;
    d.width = image.width();
    d.height = image.height();
    const std::int64_t n = std::int64_t(d.width) * d.height;
    // Tested before the general grey case, which converts to 8 bits and would lose the low byte of
    // each sample.
    if (image.format() == QImage::Format_Grayscale16) {
        d.pixelDataType = kPixelUInt16;
        d.pixels.resize(size_t(n) * 2);
        for (int y = 0; y < d.height; ++y)
            std::memcpy(d.pixels.data() + std::int64_t(y) * d.width * 2, image.constScanLine(y), size_t(d.width) * 2);
    } else if (image.isGrayscale()) {
        const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
        d.pixelDataType = kPixelUInt8;
        d.pixels.resize(size_t(n));
        for (int y = 0; y < d.height; ++y)
            std::memcpy(d.pixels.data() + std::int64_t(y) * d.width, g.constScanLine(y), size_t(d.width));
    } else {
        const QImage c = image.convertToFormat(QImage::Format_RGB32);
        d.pixelDataType = kPixelFloat32;
        d.pixels.resize(size_t(n) * 4);
        for (int y = 0; y < d.height; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(c.constScanLine(y));
            for (int x = 0; x < d.width; ++x) {
                const float g = float(0.59 * qGreen(line[x]) + 0.3 * qRed(line[x]) + 0.11 * qBlue(line[x]));
                std::memcpy(d.pixels.data() + (std::int64_t(y) * d.width + x) * 4, &g, 4);
            }
        }
    }
    return true;
}

} // namespace

// Decodes page by page through QImageReader. A page that cannot be decoded is skipped, and where
// TIFF is supported the read fails only when no page was decoded. No scale is set, since
// QImageToData fills just size, type and pixels.
bool ReadCompressedTIFFFile(const QString& path, TImageFileData& out, QString& error)
{
    out.Clear();
    bool supported = false;
    for (const QByteArray& m : QImageReader::supportedMimeTypes())
        supported |= m.toLower().contains("tiff");
    if (!supported) {
        error = FileMessage(path, QStringLiteral("Quorel does not support compressed Tiff Images"));
        return false;
    }
    QImageReader reader(path);
    reader.setAllocationLimit(2048);  // MiB; refuses absurd sizes from a damaged header
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            continue;
        TImageFileData page;
        if (!QImageToData(reader.read(), page))
            continue;
        // Empty pixels mean that no page was kept yet, so the first one that decodes sets size and
        // type, whatever its number.
        if (out.pixels.empty()) {
            out = std::move(page);
        } else if (page.width == out.width && page.height == out.height && page.pixelDataType == out.pixelDataType) {
            out.pixels.insert(out.pixels.end(), page.pixels.begin(), page.pixels.end());
            ++out.depth;
        } else {
            out.notes << QStringLiteral("Page %1 differs in size or type from the first page and was left out").arg(i + 1);
        }
    }
    if (out.pixels.empty()) {
        out.Clear();
        error = FileMessage(path, QStringLiteral("Error Craeting QImage from Compressed TIFF File"));
        return false;
    }
    out.filePath = path;
    out.name = QFileInfo(path).completeBaseName();
    out.info = QStringLiteral("Image: %1\nWidth=%2\nHeight=%3").arg(QFileInfo(path).fileName()).arg(out.width).arg(out.height);
    out.fileKind = 1;
    out.saveFormat = 2;
    return true;
}

bool ReadAnyTIFFFile(const QString& path, TImageFileData& out, QString& error, QStringList* shownFirst)
{
    int compression = 1;
    if (ReadTIFFFile(path, out, error, &compression, shownFirst))
        return true;
    if (compression == 1)
        return false;
    QString second;
    // This call clears out before it reads. error still holds the first reader's text and is
    // emptied so that success leaves none.
    if (ReadCompressedTIFFFile(path, out, second)) {
        error.clear();
        return true;
    }
    error = second;
    return false;
}
