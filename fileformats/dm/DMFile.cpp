#include "fileformats/dm/DMFile.h"
#include "fileformats/common/PixelTypes.h"
#include "fileformats/common/TFileReader.h"
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <new>

int DMDataTypeToPixelType(int t, int* bytes)
{
    int b = 0, p = 0;
    switch (t) {
    case 1: b = 2; p = 3; break;
    case 2: b = 4; p = 7; break;
    case 3: case 5: case 27: b = 8; p = 9; break;
    case 6: case 14: b = 1; p = 2; break;
    case 7: b = 4; p = 5; break;
    case 9: b = 1; p = 1; break;
    case 10: b = 2; p = 4; break;
    case 11: b = 4; p = 6; break;
    case 12: b = 8; p = 8; break;
    case 13: b = 16; p = 10; break;
    default: break;
    }
    if (bytes) *bytes = b;
    return p;
}

namespace {

constexpr int kMaxDepth = 64;
constexpr int kMaxStructFields = 100;

struct TDMTag {
    enum Kind { Number, Text, Array, Struct } kind = Number;
    double number = 0.0;
    QString text;
    std::int64_t offset = 0, size = 0;
    int elementType = 0;
};

class TDMParser {
public:
    TDMParser(TFileReader& r, int version, bool littleValues, QStringList* lines)
        : fR(r), fV(version), fLittle(littleValues), fLines(lines) {}
    bool ReadGroup(const QString& path, int depth);
    QHash<QString, TDMTag> tags;
    QStringList order;  // image-list entries in file order
    QString error;
    QStringList notes;  // told to the user; reading went on

private:
    TFileReader& fR;
    int fV;
    bool fLittle;
    QStringList* fLines;
    std::int64_t fLast64 = 0;  // the last 64-bit integer read, exactly

    bool ReadCount(std::int64_t& v)
    {
        if (fV == 4) return fR.ReadBE(v);
        std::int32_t c = 0;
        if (!fR.ReadBE(c)) return false;
        v = c;
        return true;
    }
    bool Fail(const QString& why) { if (error.isEmpty()) error = why; return false; }
    static int ElementSize(int code, int version)
    {
        switch (code) {
        case 2: case 4: return 2;
        case 3: case 5: case 6: return 4;
        case 7: return 8;
        case 8: case 9: case 10: return 1;
        case 11: case 12: return version == 4 ? 8 : -1;
        default: return -1;
        }
    }
    bool ReadSimple(int code, double& v);
    QString SimpleValueText(int code, double v) const;
    bool ReadEntry(const QString& path, int index, int depth);
    bool ReadData(const QString& name, std::int64_t end);
    // `textAllowed`: a short array of 16-bit values is a tag's text.
    bool ReadArrayData(const QString& name, int elementType, std::int64_t count, std::int64_t elementBytes,
                       bool textAllowed);
    // `element`: the index of the struct's 15 among the type words.
    bool DumpStructArrayFields(const QString& name, const std::vector<std::int64_t>& w, std::int64_t element,
                               std::int64_t fields, std::int64_t start);
    void Record(const QString& name, const TDMTag& tag, const QString& value)
    {
        tags.insert(name, tag);
        if (fLines) fLines->append(QStringLiteral(".%1 = %2").arg(name, value));
    }
};

// The dump's text of the simple value just read: integers in full (a 64-bit
// value exactly, never in exponent form), floating-point values with six decimals.
QString TDMParser::SimpleValueText(int code, double v) const
{
    switch (code) {
    case 6: case 7: return QString::asprintf("%f", v);
    case 9: case 10: return QString(QChar(std::uint8_t(v)));
    case 11: return QString::number(fLast64);
    case 12: return QString::number(std::uint64_t(fLast64));
    default: return QString::number(std::int64_t(v));
    }
}

bool TDMParser::ReadSimple(int code, double& v)
{
    const int n = ElementSize(code, fV);
    unsigned char b[8];
    if (n <= 0 || !fR.Read(b, n))
        return false;
    const bool big = !fLittle;
    switch (code) {
    case 2: v = TFileReader::FromBytes<std::int16_t>(b, big); break;
    case 3: case 5: v = TFileReader::FromBytes<std::int32_t>(b, big); break;
    case 4: v = TFileReader::FromBytes<std::uint16_t>(b, big); break;
    case 6: v = TFileReader::FromBytes<float>(b, big); break;
    case 7: v = TFileReader::FromBytes<double>(b, big); break;
    case 8: case 9: case 10: v = b[0]; break;
    case 11: fLast64 = TFileReader::FromBytes<std::int64_t>(b, big); v = double(fLast64); break;
    case 12: fLast64 = std::int64_t(TFileReader::FromBytes<std::uint64_t>(b, big)); v = double(std::uint64_t(fLast64)); break;
    default: return false;
    }
    return true;
}

bool TDMParser::ReadGroup(const QString& path, int depth)
{
    if (depth > kMaxDepth)
        return Fail(QStringLiteral("The tags are nested too deeply"));
    unsigned char flags[2];
    std::int64_t count = 0;
    if (!fR.Read(flags, 2) || !ReadCount(count))
        return Fail(QStringLiteral("The tag tree ends early"));
    if (count <= 0)
        return true;
    if (count > fR.Remaining() / 3)  // every entry takes at least 3 bytes
        return Fail(QStringLiteral("Invalid number of tags %1").arg(count));
    for (std::int64_t i = 0; i < count; ++i)
        if (!ReadEntry(path, int(std::min<std::int64_t>(i + 1, INT32_MAX)), depth))
            return false;
    return true;
}

bool TDMParser::ReadEntry(const QString& path, int index, int depth)
{
    std::uint8_t kind = 0;
    std::uint16_t nameLength = 0;
    if (!fR.ReadBE(kind))
        return Fail(QStringLiteral("The tag tree ends early"));
    if (fV == 4 && kind == 0)
        return true;
    if (!fR.ReadBE(nameLength))
        return Fail(QStringLiteral("The tag tree ends early"));
    QString name;
    if (nameLength == 0) {
        name = QString::number(index);
    } else if (nameLength >= 256) {
        if (!fR.Skip(nameLength)) return Fail(QStringLiteral("The tag tree ends early"));
        name = QStringLiteral("Moving ahead %1").arg(nameLength);
    } else {
        char buf[256];
        if (!fR.Read(buf, nameLength)) return Fail(QStringLiteral("The tag tree ends early"));
        QByteArray b(buf, nameLength);
        b.replace('\0', "");
        name = QString::fromLatin1(b);
    }
    const QString full = path.isEmpty() ? name : path + QLatin1Char('.') + name;
    std::int64_t end = -1;
    if (fV == 4) {
        std::int64_t size = 0;
        if (!fR.ReadBE(size)) return Fail(QStringLiteral("The tag tree ends early"));
        if (size <= 0) return true;
        if (size > fR.Remaining()) return Fail(QStringLiteral("A tag runs past the end of the file"));
        end = fR.Pos() + size;
    }
    bool ok = true;
    if (kind == 21) {
        ok = ReadData(full, end);
    } else if (kind == 20 || fV == 3) {
        if (path == QLatin1String("ImageList"))
            order << full;
        ok = ReadGroup(full, depth + 1);
    }
    // A version-4 tag states its size: step over whatever it held.
    if (ok && end >= 0 && fR.Pos() != end && !fR.Seek(end))
        return Fail(QStringLiteral("A tag runs past the end of the file"));
    return ok;
}

bool TDMParser::ReadArrayData(const QString& name, int elementType, std::int64_t count, std::int64_t elementBytes,
                              bool textAllowed)
{
    std::int64_t bytes = 0;
    if (count < 0 || elementBytes <= 0 || __builtin_mul_overflow(count, elementBytes, &bytes) || bytes > fR.Remaining())
        return Fail(QStringLiteral("An array of tag %1 runs past the end of the file").arg(name));
    TDMTag tag;
    if (textAllowed && elementType == 4 && bytes < 256) {
        // Short 16-bit arrays are text.
        std::vector<char16_t> t(static_cast<size_t>(count));
        if (!fR.Read(t.data(), bytes)) return Fail(QStringLiteral("The tag tree ends early"));
        if (!fLittle) for (auto& c : t) c = char16_t(__builtin_bswap16(std::uint16_t(c)));
        tag.kind = TDMTag::Text;
        tag.text = QString::fromUtf16(t.data(), qsizetype(t.size()));
        tag.text.remove(QChar(0));
        Record(name, tag, tag.text);
        return true;
    }
    tag.kind = TDMTag::Array;
    tag.offset = fR.Pos();
    tag.size = bytes;
    tag.elementType = elementType;
    if (fLines) {
        fLines->append(QStringLiteral(".%1.Size = %2").arg(name).arg(bytes));
        fLines->append(QStringLiteral(".%1.Offset = %2").arg(name).arg(tag.offset));
    }
    Record(name, tag, QStringLiteral("Array data unread. Encoded type = %1").arg(elementType));
    return fR.Skip(bytes);
}

// The dump of a version 4 array of structs records each field in turn as an
// array of its own: size, offset, and the text of a short 16-bit field or
// the note that it was not read.
bool TDMParser::DumpStructArrayFields(const QString& name, const std::vector<std::int64_t>& w, std::int64_t element,
                                      std::int64_t fields, std::int64_t start)
{
    const std::int64_t count = w.back(), end = fR.Pos();
    std::int64_t at = start;
    for (std::int64_t f = 0; f < fields; ++f) {
        const int type = int(w[size_t(element + 4 + 2 * f)]);
        const std::int64_t bytes = count * ElementSize(type, fV);
        fLines->append(QStringLiteral(".%1.Size = %2").arg(name).arg(bytes));
        fLines->append(QStringLiteral(".%1.Offset = %2").arg(name).arg(at));
        QString value = QStringLiteral("Array data unread. Encoded type = %1").arg(type);
        if (type == 4 && bytes < 256) {
            std::vector<char16_t> t(static_cast<size_t>(count));
            if (!fR.Seek(at) || !fR.Read(t.data(), bytes)) return Fail(QStringLiteral("The tag tree ends early"));
            if (!fLittle) for (auto& c : t) c = char16_t(__builtin_bswap16(std::uint16_t(c)));
            value = QString::fromUtf16(t.data(), qsizetype(t.size()));
            value.remove(QChar(0));
        }
        fLines->append(QStringLiteral(".%1 = %2").arg(name, value));
        at += bytes;
    }
    return fR.Seek(end);
}

bool TDMParser::ReadData(const QString& name, std::int64_t end)
{
    char delimiter[4];
    std::int64_t words = 0;
    if (!fR.Read(delimiter, 4) || !ReadCount(words))
        return Fail(QStringLiteral("The tag tree ends early"));
    // Zero bytes do not count; another delimiter is told, and the tag read all the same.
    QByteArray mark(delimiter, 4);
    mark.replace('\0', QByteArray());
    if (mark != "%%%%" && !notes.contains(QLatin1String(kDMBadDelimiterNote)))
        notes << QLatin1String(kDMBadDelimiterNote);
    if (words <= 0 || words > 1 + fR.Remaining() / 4)
        return Fail(QStringLiteral("Invalid type description of tag %1").arg(name));
    std::vector<std::int64_t> w;
    if (fV == 4) {
        w.resize(size_t(words));
        for (auto& x : w) if (!fR.ReadBE(x)) return Fail(QStringLiteral("The tag tree ends early"));
    } else {
        // Version 3 gives the same words as 32-bit integers.
        w.resize(size_t(words));
        for (auto& x : w) { std::int32_t v = 0; if (!fR.ReadBE(v)) return Fail(QStringLiteral("The tag tree ends early")); x = v; }
    }
    const std::int64_t code = w[0];
    TDMTag tag;
    if (code >= 2 && code <= 12 && words == 1) {
        double v = 0;
        if (!ReadSimple(int(code), v)) {
            if (end >= 0) return true;  // unreadable type: the tag size steps over it
            return Fail(QStringLiteral("Unknown tag type %1 in %2").arg(code).arg(name));
        }
        tag.number = v;
        Record(name, tag, SimpleValueText(int(code), v));
        return true;
    }
    if (code == 18 && words >= 2) {  // string: its length in bytes, zero bytes dropped
        const std::int64_t len = w[1];
        if (len < 0 || len > fR.Remaining())
            return Fail(QStringLiteral("A string of tag %1 runs past the end of the file").arg(name));
        QByteArray bytes(qsizetype(len), '\0');
        if (!fR.Read(bytes.data(), len)) return Fail(QStringLiteral("The tag tree ends early"));
        bytes.replace('\0', QByteArray());
        tag.kind = TDMTag::Text;
        tag.text = QString::fromLatin1(bytes);
        Record(name, tag, tag.text);
        return true;
    }
    if (code == 15) {
        // struct: [15, nameLength, fields, (fieldName, type) x fields]
        if (words < 3) return Fail(QStringLiteral("Invalid struct in tag %1").arg(name));
        const std::int64_t fields = w[2];
        if (fields < 0 || fields > kMaxStructFields || words < 3 + 2 * fields)
            return Fail(QStringLiteral("Too many fields in the structure"));
        tag.kind = TDMTag::Struct;
        QStringList parts;
        for (std::int64_t f = 0; f < fields; ++f) {
            const int fieldType = int(w[size_t(4 + 2 * f)]);
            double v = 0;
            if (!ReadSimple(fieldType, v)) {
                if (end >= 0)
                    break;  // the fields after it cannot be placed; the tag size steps over them
                return Fail(QStringLiteral("Invalid struct field in tag %1").arg(name));
            }
            if (f == 0) tag.number = v;
            if (fV == 4)
                Record(name, tag, SimpleValueText(fieldType, v));  // one line per field
            else
                // A struct line gives every 8-bit field as a character, code 8 too.
                parts << (fieldType == 8 ? QString(QChar(std::uint8_t(v))) : SimpleValueText(fieldType, v)) +
                             QLatin1Char(' ');
        }
        if (fV == 4)
            tags.insert(name, tag);
        else
            Record(name, tag, parts.join(QString()));  // each value followed by a space
        return true;
    }
    if (code == 20 && words >= 3) {
        // An element that is an array itself is described the same way after
        // its own 20: the innermost description sizes the data.
        std::int64_t at = 1;
        while (at < words - 1 && w[size_t(at)] == 20)
            ++at;
        if (at + 1 >= words)
            return Fail(QStringLiteral("Invalid type description of tag %1").arg(name));
        const std::int64_t elementType = w[size_t(at)];
        if (elementType == 15) {
            // array of structs: [20, 15, nameLength, fields, (name, type) x fields, count]
            if (words < at + 4)
                return Fail(QStringLiteral("Invalid array of structs in tag %1").arg(name));
            const std::int64_t fields = w[size_t(at + 2)];
            if (fields < 0 || fields > kMaxStructFields || words < at + 3 + 2 * fields + 1)
                return Fail(QStringLiteral("Too many fields in the structure"));
            std::int64_t bytes = 0;
            for (std::int64_t f = 0; f < fields; ++f) {
                const int s = ElementSize(int(w[size_t(at + 4 + 2 * f)]), fV);
                if (s <= 0) return Fail(QStringLiteral("Invalid struct field in tag %1").arg(name));
                bytes += s;
            }
            // One block: the fields lie interleaved element by element, and
            // complex pixels are stored this way.
            if (fV != 4 || !fLines)
                return ReadArrayData(name, 15, w.back(), bytes, false);
            QStringList* lines = fLines;
            fLines = nullptr;
            const std::int64_t start = fR.Pos();
            const bool read = ReadArrayData(name, 15, w.back(), bytes, false);
            fLines = lines;
            return read && DumpStructArrayFields(name, w, at, fields, start);
        }
        const int s = ElementSize(int(elementType), fV);
        if (s <= 0) return Fail(QStringLiteral("Invalid array element type %1 in tag %2").arg(elementType).arg(name));
        // Pixel arrays are never text, however small (a 2 x 2 uint16 image is 8 bytes).
        const bool pixels = name == QLatin1String("ImageData.Data") || name.endsWith(QLatin1String(".ImageData.Data"));
        // Nor are arrays of arrays.
        return ReadArrayData(name, int(elementType), w[size_t(at + 1)], s, !pixels && at == 1);
    }
    if (end >= 0)
        return true;  // version 4: the tag size steps over unknown types
    return Fail(QStringLiteral("Unknown tag type %1 in %2").arg(code).arg(name));
}

// Unit text of a calibration: unit code and the factor the scale takes.
bool DMUnit(const QString& u, int& code, double& factor)
{
    const QString s = u.trimmed();
    factor = 1.0;
    auto isAngstrom = [](QChar c) { return c == QChar(0x00C5) || c == QChar(0x212B); };
    auto isMicro = [](QChar c) { return c == QChar(0x00B5) || c == QChar(0x03BC); };
    if (s == QLatin1String("pixels")) { code = kUnitPixels; return true; }
    if (s.size() == 1 && isAngstrom(s[0])) { code = kUnitAngstrom; return true; }
    if (s == QLatin1String("nm")) { code = kUnitNanometer; return true; }
    if (s.size() == 2 && isMicro(s[0]) && s[1] == QLatin1Char('m')) { code = kUnitNanometer; factor = 1000.0; return true; }
    if (s.size() == 3 && s.startsWith(QLatin1String("1/")) && isAngstrom(s[2])) { code = kUnitInverseAngstrom; return true; }
    if (s == QLatin1String("1/nm")) { code = kUnitInverseNanometer; return true; }
    if (s.size() == 4 && s.startsWith(QLatin1String("1/")) && isMicro(s[2]) && s[3] == QLatin1Char('m')) {
        code = kUnitInverseNanometer; factor = 1.0 / 1000.0; return true;
    }
    if (s == QLatin1String("eV")) { code = kUnitElectronVolt; return true; }
    return false;
}

} // namespace

bool ReadDMFile(const QString& path, TImageFileData& out, QString& error, int version, const TDMReadOptions& options)
{
    out.Clear();
    TFileReader r;
    QString why;
    if (!r.Open(path, why)) {
        error = FileMessage(path, QStringLiteral("unable to open the file: %1").arg(why));
        return false;
    }
    std::int32_t fileVersion = 0, byteOrder = 0;
    bool ok = r.ReadBE(fileVersion);
    const QString badHeader = QStringLiteral("File not a valid DM%1 format").arg(version == 4 ? 4 : 3);
    if (!ok || (fileVersion != 3 && fileVersion != 4) || (version != 0 && fileVersion != version)) {
        error = FileMessage(path, badHeader);
        return false;
    }
    if (fileVersion == 4) { std::int64_t len = 0; ok = r.ReadBE(len); }
    else { std::int32_t len = 0; ok = r.ReadBE(len); }
    if (!ok || !r.ReadBE(byteOrder)) {
        error = FileMessage(path, badHeader);
        return false;
    }
    const bool little = byteOrder == 1;
    TDMParser p(r, fileVersion, little, options.tagLines);
    // A damaged tail still leaves the images read before it (noted below).
    const bool wholeTree = p.ReadGroup(QString(), 0);
    // Image entries in file order; the last readable one is the result, or
    // in a version-4 file several two-dimensional ones of one size a series.
    struct TDMRow {
        TImageFileData data;  // everything but the pixels
        QString entry;
        std::int64_t offset = 0, need = 0;
        int bytes = 0;
        double xs = 1.0, ys = 1.0;
        QString units;
    };
    std::vector<TDMRow> rows;
    int previousUnit = kUnitPixels;
    QString sampling; // of the last entry with a length unit
    QStringList skipped;
    bool found = false, sawSpectrum = false, unknownType = false;
    QString spectrumText;
    // The values of each image-list entry, as the file gives them.
    struct TDMEntry {
        QString entry;
        TDMTag data;
        double w = 0, h = 1, d = 1;
        int dmType = 0;
        double xs = 1.0, ys = 1.0, origin = 0.0;
        QString units;
    };
    std::vector<TDMEntry> entries;
    for (const QString& entry : p.order) {
        const QString base = entry + QStringLiteral(".ImageData.");
        auto num = [&](const QString& key, double def) {
            auto it = p.tags.constFind(base + key);
            return it == p.tags.constEnd() || it->kind == TDMTag::Text ? def : it->number;
        };
        TDMEntry e;
        e.entry = entry;
        e.data = p.tags.value(base + QStringLiteral("Data"));
        e.w = num(QStringLiteral("Dimensions.1"), 0);
        e.h = num(QStringLiteral("Dimensions.2"), 1);
        e.d = num(QStringLiteral("Dimensions.3"), 1);
        // A type number beyond int (or not a number) is no type this reader knows.
        const double type = num(QStringLiteral("DataType"), 0);
        e.dmType = type >= -2147483648.0 && type <= 2147483647.0 ? int(type) : -1;
        e.xs = num(QStringLiteral("Calibrations.Dimension.1.Scale"), 1.0);
        e.ys = num(QStringLiteral("Calibrations.Dimension.2.Scale"), e.xs);
        e.origin = num(QStringLiteral("Calibrations.Dimension.1.Origin"), 0.0);
        e.units = p.tags.value(base + QStringLiteral("Calibrations.Dimension.1.Units")).text;
        entries.push_back(e);
    }
    if (fileVersion == 4) {
        // Images of one file share one calibration: every image entry takes the
        // last scale other than 1 and the last recognised unit, and the size and
        // type of the others where its own are missing.
        std::vector<TDMEntry*> qualifying;
        for (TDMEntry& e : entries)
            if (e.dmType != 23 && e.data.size != 0)
                qualifying.push_back(&e);
        if (qualifying.size() >= 2) {
            TDMEntry common;
            common.w = common.h = common.d = 0;
            for (const TDMEntry* e : qualifying) {
                if (e->w > 0) common.w = e->w;
                if (e->h > 0) common.h = e->h;
                if (e->d > 0) common.d = e->d;
                if (e->dmType > 0) common.dmType = e->dmType;
                if (std::abs(e->xs - 1.0) > 1e-6) { common.xs = e->xs; common.ys = e->ys; }
                int c = 0; double f = 1.0;
                if (DMUnit(e->units, c, f)) common.units = e->units;
            }
            for (TDMEntry& e : entries) {
                if (e.dmType == 23)
                    continue;
                if (e.w == 0) e.w = common.w;
                if (e.h == 0) e.h = common.h;
                if (e.d == 0) e.d = common.d;
                if (e.dmType == 0) e.dmType = common.dmType;
                e.xs = common.xs;
                e.ys = common.ys;
                e.units = common.units;
            }
        }
    }
    for (const TDMEntry& e : entries) {
        const QString& entry = e.entry;
        const TDMTag& data = e.data;
        const double w = e.w, h = e.h, d = e.d, xs = e.xs, ys = e.ys, origin = e.origin;
        const int dmType = e.dmType;
        const QString& units = e.units;
        int unit = previousUnit;
        double factor = 1.0;
        const bool knownUnit = DMUnit(units, unit, factor);
        if (!knownUnit)
            unit = previousUnit;
        previousUnit = unit;
        // Only a length unit named in this entry gives the sampling; a text
        // not known inherits the unit code alone and leaves the sampling.
        if (knownUnit && (unit == kUnitAngstrom || unit == kUnitNanometer))
            sampling = QString::number(unit == kUnitNanometer ? xs * factor * 10.0 : xs, 'g', 9);
        if (data.kind != TDMTag::Array || !(w >= 1) || dmType == 8 || dmType == 23)
            continue;
        int bytes = 0;
        const int pixelType = DMDataTypeToPixelType(dmType, &bytes);
        if (pixelType == 0) {
            // This entry and every later one are passed over; an image read
            // before it stays the result, and the user is told.
            unknownType = true;
            break;
        }
        if (!(w <= INT32_MAX && h >= 0 && h <= INT32_MAX && d >= 0 && d <= INT32_MAX)) {
            skipped << entry;
            continue;
        }
        const int iw = int(w), ih = std::max(1, int(h)), id = std::max(1, int(d));
        const bool spectrum = ih <= 1 && id <= 1;
        if (ih <= 1 && id > 1)
            continue;
        if (spectrum && !options.acceptSpectra) {
            sawSpectrum = true;
            spectrumText = QStringLiteral("%1 values").arg(iw);
            continue;
        }
        // Bytes the layout needs; the array must hold them.
        int layout = kComplexFull;
        std::int64_t need = CheckedByteCount(iw, ih, id, bytes);
        if (dmType == 5) { layout = kComplexPacked; need = CheckedByteCount(iw / 2, ih, id, bytes); }
        if (dmType == 27) { layout = kComplexHalf; need = CheckedByteCount(iw / 2 + 1, ih, id, bytes); }
        if (need < 0 || need > data.size) {
            skipped << entry;
            continue;
        }
        TImageFileData img;
        img.width = iw;
        img.height = ih;
        img.depth = id;
        img.pixelDataType = pixelType;
        img.complexLayout = layout;
        img.reciprocalSpace = layout != kComplexFull;
        img.spectrum = spectrum;
        img.xScale = xs * factor;
        img.yScale = ys * factor;
        img.SetCalibrationUnit(unit);
        // The file's origin is the channel of calibrated value 0, in channels:
        // channel i lies at (i - origin) x scale.
        if (spectrum)
            img.xOrigin = -origin * img.xScale;
        img.metadata[QStringLiteral("dataType")] = QString::number(dmType);
        rows.push_back({std::move(img), entry, data.offset, need, bytes, xs, ys, units});
    }
    // The rows that become the result, each read at its own offset.
    std::vector<const TDMRow*> chosen;
    std::vector<const TDMRow*> planes;
    for (const TDMRow& row : rows)
        if (row.data.height > 1 && row.data.depth == 1)
            planes.push_back(&row);
    bool series = false;
    if (fileVersion == 4 && planes.size() >= 2) {
        // Several two-dimensional images of one size form a series: one frame each.
        const TImageFileData& a = planes.front()->data;
        series = std::all_of(planes.begin(), planes.end(), [&](const TDMRow* p) {
            return p->data.width == a.width && p->data.height == a.height && p->data.pixelDataType == a.pixelDataType
                && p->data.complexLayout == a.complexLayout;
        });
    }
    if (series) {
        chosen = planes;
        for (const TDMRow& row : rows)
            if (std::find(planes.begin(), planes.end(), &row) == planes.end())
                skipped << row.entry;
    } else if (!rows.empty() && fileVersion == 4 && rows.back().data.depth > 1) {
        // One stack serves the file: every three-dimensional block of the
        // first one's frame size adds its frames, in file order.
        const TDMRow* first = &*std::find_if(rows.begin(), rows.end(), [](const TDMRow& r) { return r.data.depth > 1; });
        for (const TDMRow& row : rows) {
            const TImageFileData& a = first->data;
            if (row.data.depth > 1 && row.data.width == a.width && row.data.height == a.height
                && row.data.pixelDataType == a.pixelDataType && row.data.complexLayout == a.complexLayout)
                chosen.push_back(&row);
            else
                skipped << row.entry;
        }
    } else if (!rows.empty()) {
        chosen.push_back(&rows.back());
        for (std::size_t i = 0; i + 1 < rows.size(); ++i)
            skipped << QStringLiteral("an earlier image");
    }
    if (!chosen.empty()) {
        TImageFileData img = chosen.back()->data;
        // Frame k of the result: its file offset.
        std::vector<std::int64_t> offsets;
        const std::int64_t frameBytes = chosen.front()->need / chosen.front()->data.depth;
        for (const TDMRow* row : chosen)
            for (int k = 0; k < row->data.depth; ++k)
                offsets.push_back(row->offset + std::int64_t(k) * frameBytes);
        img.depth = int(offsets.size());
        const bool fileBacked = img.depth > 1 && img.complexLayout == kComplexFull
            && options.fileBackedAbove >= 0 && QFileInfo(path).size() > options.fileBackedAbove;
        const std::int64_t total = fileBacked ? frameBytes : frameBytes * std::int64_t(offsets.size());
        bool read = true;
        try {
            img.pixels.resize(size_t(total));
        } catch (const std::bad_alloc&) {
            error = FileMessage(path, QStringLiteral("Not enough memory for the images of the file"));
            out.Clear();
            return false;
        }
        for (std::size_t k = 0; k < (fileBacked ? 1 : offsets.size()) && read; ++k)
            read = r.Seek(offsets[k]) && r.Read(img.pixels.data() + std::int64_t(k) * frameBytes, frameBytes);
        if (read) {
            if (!little)
                SwapPixelBytes(img.pixels.data(), total / chosen.back()->bytes, img.pixelDataType);
            if (fileBacked) {
                img.fileFrameOffsets = std::move(offsets);
                img.swapFileFrames = !little;
            }
            out = std::move(img);
            found = true;
        } else {
            skipped << chosen.back()->entry;
        }
    }
    const QString fileName = QFileInfo(path).fileName();
    if (!found) {
        if (sawSpectrum)
            error = FileMessage(path, QStringLiteral("The file holds a spectrum (%1), not an image").arg(spectrumText));
        else if (unknownType)
            error = FileMessage(path, QStringLiteral("Unknown Image Format"));
        else if (!p.error.isEmpty())
            error = FileMessage(path, p.error);
        else
            error = FileMessage(path, QStringLiteral("The file holds no image that can be read"));
        out.Clear();
        return false;
    }
    if (!wholeTree || !p.error.isEmpty())
        out.notes << QStringLiteral("The file is damaged (%1); the image was read from the tags before the damage")
                         .arg(p.error.isEmpty() ? QStringLiteral("its tags could not all be read") : p.error);
    out.notes << p.notes;
    for (const QString& s : skipped)
        out.notes << QStringLiteral("Image data of %1 were left out").arg(s);
    out.filePath = path;
    out.name = fileName;
    out.info = out.spectrum ? QStringLiteral("Spectrum: %1").arg(fileName)
                            : QStringLiteral("Image: %1\nWidth=%2\nHeight=%3").arg(fileName).arg(out.width).arg(out.height);
    // A spectrum keeps the plain codes: it is no image of this format.
    if (!out.spectrum) {
        out.fileKind = fileVersion == 4 ? 3 : 2;
        out.saveFormat = 2;
    }
    out.metadata[QStringLiteral("dmVersion")] = QString::number(fileVersion);
    if (!sampling.isEmpty())
        out.metadata[QStringLiteral("CurrentSamplingAngstrom")] = sampling;
    if (unknownType)
        out.metadata[QStringLiteral("unknownImageFormat")] = QStringLiteral("1");
    return true;
}
