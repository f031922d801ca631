/*
 * Builds DM and SER files as byte arrays in memory, so that a test can choose sizes, types and
 * table layout freely. A DM file is put together from the inside out, because a group states its
 * entry count, and in version 4 its byte length, ahead of its contents. A SER file is written
 * front to back: the position of each element and tag is noted on the way, and the offset tables
 * and the pointer to them are filled in at the end. WriteBytes then puts such an array on disk for
 * the reader under test.
 */
#include "FixtureWriters.h"
#include <QFile>
#include <QtEndian>
#include <cstring>

namespace fixtures {

namespace {

// Encodes single DM tags for one version. Counts, type words and lengths are big-endian, while the
// values themselves are little-endian; mixing the two up gives a file that the readers cannot
// follow. Version 4 uses 8-byte counts and adds lengths, and any other number gets the version-3
// layout.
struct Writer {
    int version;
    QByteArray BE32(std::int32_t v) { QByteArray b(4, 0); qToBigEndian(v, b.data()); return b; }
    QByteArray BE64(std::int64_t v) { QByteArray b(8, 0); qToBigEndian(v, b.data()); return b; }
    QByteArray Count(std::int64_t v) { return version == 4 ? BE64(v) : BE32(std::int32_t(v)); }
    // A 16-bit length goes before the name, so an unnamed tag is just two zero bytes.
    QByteArray Name(const QByteArray& n)
    {
        QByteArray b(2, 0);
        qToBigEndian(std::uint16_t(n.size()), b.data());
        return b + n;
    }
    // Version 4 puts the body's length in front, counted without the length field itself; version
    // 3 has no such field.
    QByteArray Sized(QByteArray body) { return version == 4 ? BE64(body.size()) + body : body; }
    // Each entry must be one complete tag made by Group or Data, because the stated count is
    // simply the number of entries.
    QByteArray Group(const QByteArray& name, const std::vector<QByteArray>& entries)
    {
        QByteArray body = QByteArray(2, 0) + Count(std::int64_t(entries.size()));
        for (const auto& e : entries) body += e;
        return QByteArray(1, 20) + Name(name) + Sized(body);
    }
    // The info words describe the value's type and are counted in words, not bytes. The value is
    // appended as it is, so the caller has to supply matching bytes.
    QByteArray Data(const QByteArray& name, const std::vector<std::int64_t>& info, const QByteArray& value)
    {
        QByteArray body = QByteArray("%%%%") + Count(std::int64_t(info.size()));
        for (auto w : info) body += Count(w);
        return QByteArray(1, 21) + Name(name) + Sized(body + value);
    }
    QByteArray Int32(const QByteArray& name, std::int32_t v)
    {
        QByteArray b(4, 0); qToLittleEndian(v, b.data());
        return Data(name, {3}, b);
    }
    QByteArray Float(const QByteArray& name, float v)
    {
        // The float is copied in the machine's own byte order, which agrees with the other values
        // on a little-endian machine.
        QByteArray b(4, 0); std::memcpy(b.data(), &v, 4);
        return Data(name, {6}, b);
    }
    QByteArray Text(const QByteArray& name, const QString& s)
    {
        QByteArray b;
        // Text is stored as an array of 16-bit units: "nm" becomes 6E 00 6D 00 with the info words
        // 20, 4, 2.
        for (QChar c : s) { char u[2]; qToLittleEndian(std::uint16_t(c.unicode()), u); b.append(u, 2); }
        return Data(name, {20, 4, s.size()}, b);
    }
};

} // namespace

// Nests the tags of each image under ImageList, puts the extra tags beside that group, and adds
// the header last because it needs the size of the root.
QByteArray MakeDMFile(int version, const std::vector<DMImage>& images, const std::vector<DMTag>& tags)
{
    Writer w{version};
    std::vector<QByteArray> list;
    for (const DMImage& im : images) {
        auto dim = [&](const QByteArray& n, float scale) {
            std::vector<QByteArray> e{w.Float("Origin", im.origin), w.Float("Scale", scale)};
            if (!im.units.isEmpty()) e.push_back(w.Text("Units", im.units));
            return w.Group(n, e);
        };
        std::vector<QByteArray> dims{w.Int32("", im.width)};
        // A height of 0 leaves the second dimension out and makes a one-dimensional image; a depth
        // of 1 is left out in the same way, so a single image has two dimensions.
        if (im.height > 0) dims.push_back(w.Int32("", im.height));
        if (im.depth > 1) dims.push_back(w.Int32("", im.depth));
        // Picks the stored element type for the data type, and then its size in bytes, to turn
        // bytes into a count: data type 1 gives element type 2 with 2 bytes, so 120 bytes are 60
        // elements. Data types not listed are stored as 4-byte floats.
        const int elementType = im.dataType == 1 ? 2 : im.dataType == 10 ? 4 : im.dataType == 6 ? 8 : 6;
        const int elementBytes = elementType == 2 || elementType == 4 ? 2 : elementType == 8 ? 1 : 4;
        const QByteArray imageData = w.Group(
            "ImageData",
            {w.Group("Calibrations", {w.Group("Dimension", {dim("", im.scale), dim("", im.yScale)})}),
             w.Data("Data", {20, elementType, im.data.size() / elementBytes}, im.data), w.Int32("DataType", im.dataType),
             w.Group("Dimensions", dims)});
        list.push_back(w.Group("", {imageData}));
    }
    // The count includes ImageList itself, hence the 1 added to the number of extra tags.
    QByteArray root = QByteArray(2, 0) + w.Count(1 + std::int64_t(tags.size())) + w.Group("ImageList", list);
    for (const DMTag& t : tags)
        root += w.Data(t.name, t.types, t.value);
    QByteArray header = w.BE32(version) + (version == 4 ? w.BE64(root.size()) : w.BE32(root.size())) + w.BE32(1);
    return header + root;
}

// The number of table entries is independent of the number of elements. With entries above
// elements.size() the surplus offsets are 0, as in a series that was stopped early.
QByteArray MakeSERFile(const std::vector<SERElement>& elements, int entries, bool spectra, bool wide, int tagType,
                       bool tablesFirst)
{
    QByteArray f;
    // The type of the argument decides how many bytes are written, so the casts in the calls below
    // fix the file layout.
    auto put = [&](auto v) { char b[sizeof v]; std::memcpy(b, &v, sizeof v); f.append(b, sizeof v); };
    put(std::uint16_t(0x4949));
    put(std::int16_t(0x0197));
    put(std::int16_t(wide ? 0x0220 : 0x0210));
    put(std::int32_t(spectra ? 0x4120 : 0x4122));
    put(std::int32_t(tagType));
    put(std::int32_t(entries));
    put(std::int32_t(elements.size()));
    // Remembers where the table pointer goes; the zero written here is replaced at the end.
    const int tableAt = f.size();
    if (wide) put(std::int64_t(0)); else put(std::int32_t(0));
    put(std::int32_t(1));  // one dimension
    put(std::int32_t(int(elements.size())));
    put(0.0); put(1.0); put(std::int32_t(0));
    put(std::int32_t(4)); f.append("Time", 4);
    put(std::int32_t(1)); f.append("s", 1);
    std::vector<std::int64_t> dataPos, tagPos;
    // Room for the tables ahead of the data: filled in once the positions are known.
    const std::int64_t reserved = f.size();
    // Two tables of entries offsets each: 5 entries take 40 bytes, or 80 with wide offsets.
    if (tablesFirst)
        f.append(QByteArray(qsizetype(2) * entries * (wide ? 8 : 4), '\0'));
    for (const SERElement& e : elements) {
        // The noted position is that of the element's calibration header, not of its pixels.
        dataPos.push_back(f.size());
        if (spectra) {
            put(e.calOffset); put(e.deltaX); put(std::int32_t(e.calElement));
            put(std::int16_t(e.dataType)); put(std::int32_t(e.width));
        } else {
            put(0.0); put(e.deltaX); put(std::int32_t(0));
            put(0.0); put(e.deltaY); put(std::int32_t(0));
            put(std::int16_t(e.dataType)); put(std::int32_t(e.width)); put(std::int32_t(e.height));
        }
        f += e.data;
    }
    for (size_t i = 0; i < elements.size(); ++i) {
        tagPos.push_back(f.size());
        put(std::int16_t(tagType)); put(std::int32_t(i));
    }
    const std::int64_t table = tablesFirst ? reserved : f.size();
    QByteArray tables;
    for (auto* t : {&dataPos, &tagPos})
        for (int i = 0; i < entries; ++i) {
            const std::int64_t v = i < int(t->size()) ? (*t)[size_t(i)] : 0;
            const std::int32_t v32 = std::int32_t(v);
            if (wide) tables.append(reinterpret_cast<const char*>(&v), 8);
            else tables.append(reinterpret_cast<const char*>(&v32), 4);
        }
    // The tables have exactly the reserved length, so replacing them moves nothing and the noted
    // positions stay right.
    if (tablesFirst) f.replace(qsizetype(table), tables.size(), tables);
    else f += tables;
    // The pointer must be patched at the width it was reserved with, or it would overwrite the
    // field after it.
    if (wide) { std::memcpy(f.data() + tableAt, &table, 8); }
    else { const std::int32_t t32 = std::int32_t(table); std::memcpy(f.data() + tableAt, &t32, 4); }
    return f;
}

// A short write counts as a failure, not just a file that cannot be opened.
bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The array owns a copy of the bytes, so the vector may be a temporary.
QByteArray Floats(const std::vector<float>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size() * 4));
}

} // namespace fixtures
