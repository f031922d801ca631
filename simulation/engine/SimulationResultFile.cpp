/*
 * Writes and reads files made of a little-endian header followed by equally sized blocks of float
 * samples. A writer calls CreateResultFile once and then AppendResultItem for each item on the
 * same open file. A reader either calls TResultFileReader::Open, which checks the header against
 * the running simulation, and then ReadItem by index, or loads everything with
 * ReadResultFileItems, which takes the size from the header alone. Both readers derive the number
 * of items from the file's length, and both end in ReadSamples. Failures come back as false with a
 * text in `error`.
 */
#include "simulation/engine/SimulationResultFile.h"

#include <QFileInfo>
#include <QtEndian>
#include <cmath>
#include <cstring>

namespace SimulationResultFileHelpers {

// The two-argument arg() fills both places in one pass, so a "%1" or "%2" inside a file name is
// left as it is.
QString Named(const QString& path, const QString& text)
{
    return QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), text);
}

// Neither this nor F32 checks bounds: DecodeResultHeader compares the header's length before it
// calls them.
std::int16_t I16(const QByteArray& b, int at)
{
    return qFromLittleEndian<std::int16_t>(b.constData() + at);
}

float F32(const QByteArray& b, int at)
{
    return qFromLittleEndian<float>(b.constData() + at);
}

// Bytes of one item; 0 for sizes that are not positive.
std::int64_t ItemBytes(int width, int height, bool complex)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Widened before multiplying, because 20000 x 20000 complex samples take 3,200,000,000 bytes,
    // more than a 32-bit int holds.
    return std::int64_t(width) * height * (complex ? 8 : 4);
}

bool ReadSamples(QFile& file, std::int64_t offset, int width, int height, bool complex, TArray& item,
                 const QString& path, QString& error)
{
    // The range is tested before the array is allocated, so a size that the file cannot back costs
    // no memory.
    const std::int64_t bytes = ItemBytes(width, height, complex);
    if (bytes == 0 || offset < 0 || offset + bytes > file.size()) {
        error = Named(path, QStringLiteral("the item lies beyond the end of the file"));
        return false;
    }
    TArray out(width, height, complex ? TArray::kComplex : TArray::kReal);
    if (!out.HasData() || !file.seek(offset) ||
        file.read(reinterpret_cast<char*>(out.Data()), bytes) != bytes) {
        error = QStringLiteral("Failed to read the file %1").arg(path);
        return false;
    }
    // The samples are stored little-endian; a big-endian machine turns them round in place.
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        float* d = out.Data();
        for (int i = 0; i < out.FloatCount(); ++i)
            d[i] = qFromLittleEndian<float>(d + i);
    }
    // Swapped in only after a full read, so on failure the caller's item keeps its old contents.
    item.Swap(out);
    return true;
}

} // namespace SimulationResultFileHelpers

using namespace SimulationResultFileHelpers;

int TResultFileHeader::Length() const
{
    switch (kind) {
    case TResultHeaderKind::kNone: return 0;
    case TResultHeaderKind::kShort: return kShortResultHeaderBytes;
    case TResultHeaderKind::kFull: return kResultHeaderBytes;
    }
    // Reached only by a value outside the enumerators; it counts as having no header.
    return 0;
}

QByteArray EncodeResultHeader(const TResultFileHeader& h)
{
    // Zero-filled first, so the bytes that no field below covers, such as 25 to 31, have a fixed
    // value.
    QByteArray b(kResultHeaderBytes, '\0');
    char* d = b.data();
    // Twelve bytes are written, but DecodeResultHeader compares only the first eleven.
    std::memcpy(d, kResultMagic, 12);
    for (int i = 0; i < 3; ++i)
        qToLittleEndian<std::int16_t>(h.zone[i], d + 12 + 2 * i);
    qToLittleEndian<std::int16_t>(h.width, d + 18);
    qToLittleEndian<std::int16_t>(h.height, d + 20);
    qToLittleEndian<std::int16_t>(h.count, d + 22);
    d[24] = h.complex ? 1 : 0;
    qToLittleEndian<float>(h.a, d + 32);
    qToLittleEndian<float>(h.b, d + 36);
    qToLittleEndian<float>(h.gamma, d + 40);
    qToLittleEndian<float>(h.gMax, d + 44);
    return b;
}

TResultFileHeader DecodeResultHeader(const QByteArray& b)
{
    // The full form is tried first, then the short one; each needs both its magic and enough
    // bytes. Anything else is kNone, which callers treat as bare samples or refuse.
    TResultFileHeader h;
    if (b.size() >= kResultHeaderBytes && b.startsWith(QByteArray(kResultMagic, 11)))
        h.kind = TResultHeaderKind::kFull;
    else if (b.size() >= kShortResultHeaderBytes && b.startsWith(QByteArray(kShortResultMagic, 9)))
        h.kind = TResultHeaderKind::kShort;
    else {
        h.kind = TResultHeaderKind::kNone;
        return h;
    }
    for (int i = 0; i < 3; ++i)
        h.zone[i] = I16(b, 12 + 2 * i);
    h.width = I16(b, 18);
    h.height = I16(b, 20);
    h.count = I16(b, 22);
    h.complex = b[24] != 0;
    // Only the full header carries the cell; with a short one these fields keep their initial
    // values.
    if (h.kind == TResultHeaderKind::kFull) {
        h.a = F32(b, 32);
        h.b = F32(b, 36);
        h.gamma = F32(b, 40);
        h.gMax = F32(b, 44);
    }
    return h;
}

bool CheckFileHeader(const TResultFileHeader& h, const TResultExpectation& e, QString& error)
{
    // Without a header there is nothing to compare, so the file passes and the caller's
    // expectation alone describes it.
    if (h.kind == TResultHeaderKind::kNone)
        return true;
    // The messages here end in ": " because TResultFileReader::Open appends the file name to them.
    if (h.zone[0] != e.zone[0] || h.zone[1] != e.zone[1] || h.zone[2] != e.zone[2]) {
        error = QString::asprintf("The Zone [%d,%d,%d] in the input file does not match current ZONE [%d,%d,%d]: ",
                                  h.zone[0], h.zone[1], h.zone[2], e.zone[0], e.zone[1], e.zone[2]);
        return false;
    }
    if (h.width != e.width || h.height != e.height) {
        error = QString::asprintf("The Size (%d by %d) of input file does not match current Settings (%d,%d) : ",
                                  h.width, h.height, e.width, e.height);
        return false;
    }
    if (h.count != 1) {
        error = QStringLiteral("The Information in the File does not match current ZONE: ");
        return false;
    }
    if (h.kind != TResultHeaderKind::kFull)
        return true;
    // The cell as a person reads it: lengths to 0.1 A, gamma to 0.1 degree, g-max to 0.1 1/A.
    const struct {
        const char* text;
        float current, file;
    } fields[] = {
        {"The lattice parameter A (%.2f) does not match the file (%.2f): ", e.a, h.a},
        {"The lattice parameter B (%.2f) does not match the file (%.2f): ", e.b, h.b},
        {"The lattice parameter gamma (%.2f) does not match the file (%.2f): ", e.gamma, h.gamma},
        {"The g-max (%.2f) does not match the file (%.2f): ", e.gMax, h.gMax},
    };
    // The first field that differs ends the check. Written as a negated <=, the test also rejects
    // a NaN on either side, which a plain > would let through.
    for (const auto& f : fields)
        if (!(std::abs(f.current - f.file) <= kResultCellTolerance)) {
            error = QString::asprintf(f.text, double(f.current), double(f.file));
            return false;
        }
    return true;
}

bool MayReadResultFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isReadable() && (info.permissions() & QFileDevice::ReadOwner);
}

bool MayModifyResultFile(const QString& path)
{
    const QFileInfo info(path);
    // A path with no file yet passes, since there is nothing to overwrite.
    return !info.exists() || (info.isWritable() && (info.permissions() & QFileDevice::WriteOwner));
}

bool WriteFileHeader(QFileDevice& file, const TResultFileHeader& header, QString& error)
{
    const QByteArray bytes = EncodeResultHeader(header);
    if (file.write(bytes) != bytes.size()) {
        error = QStringLiteral("Failed to write the file %1").arg(file.fileName());
        return false;
    }
    return true;
}

bool CreateResultFile(QFile& file, const TResultFileHeader& header, QString& error)
{
    // Must come before open(), which truncates: a refused file keeps its contents.
    if (!MayModifyResultFile(file.fileName())) {
        error = QStringLiteral("You do not have the permission to modify existing file ") + file.fileName();
        return false;
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("Error creating the file %1").arg(file.fileName());
        return false;
    }
    // On success the file stays open, positioned just after the header, ready for
    // AppendResultItem.
    if (!WriteFileHeader(file, header, error)) {
        file.close();
        return false;
    }
    return true;
}

bool AppendResultItem(QFile& file, const TArray& item, QString& error)
{
    const std::int64_t bytes = item.Bytes();
    bool ok;
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        // The bytes are turned round in a copy because the item is const and still the caller's.
        QByteArray le(int(bytes), '\0');
        for (int i = 0; i < item.FloatCount(); ++i)
            qToLittleEndian<float>(item.Data()[i], le.data() + 4 * i);
        ok = file.write(le) == bytes;
    } else {
        ok = file.write(reinterpret_cast<const char*>(item.Data()), bytes) == bytes;
    }
    if (!ok)
        error = QStringLiteral("Failed to write the file %1").arg(file.fileName());
    return ok;
}

bool TResultFileReader::Open(const QString& path, const TResultExpectation& e, bool defaultComplex, QString& error)
{
    fFile.close();
    fFile.setFileName(path);
    // Zeroed before the first possible failure, so ReadItem refuses every index after an Open that
    // failed early.
    fItems = 0;
    if (!QFileInfo::exists(path)) {
        error = QStringLiteral("Input File does not exist ") + path;
        return false;
    }
    if (!MayReadResultFile(path)) {
        error = QStringLiteral("You do not have the permission to read the file ") + path;
        return false;
    }
    if (!fFile.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Unable to open the file ") + path;
        return false;
    }
    fHeader = DecodeResultHeader(fFile.read(kResultHeaderBytes));
    if (!CheckFileHeader(fHeader, e, error)) {
        error += QFileInfo(path).fileName();
        fFile.close();
        return false;
    }
    // The expected size serves files with and without a header: CheckFileHeader has already shown
    // that a header's size equals it.
    fWidth = e.width;
    fHeight = e.height;
    // Waves are complex and images real by their kind, whatever the flag
    // says; only potentials come in both kinds.
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix decides first, then the header's flag, and `defaultComplex` only for a file with
    // no header.
    if (suffix == QLatin1String("mout") || suffix == QLatin1String("hout"))
        fComplex = true;
    else if (suffix == QLatin1String("iout"))
        fComplex = false;
    else
        fComplex = fHeader.kind == TResultHeaderKind::kNone ? defaultComplex : fHeader.complex;
    const std::int64_t bytes = ItemBytes(fWidth, fHeight, fComplex);
    if (bytes == 0) {
        error = Named(path, QStringLiteral("the simulation has no sampling to read it with"));
        fFile.close();
        return false;
    }
    // The division drops an incomplete last item: 600,000 bytes of 256 x 256 real images, 262,144
    // bytes each, give 2 items. The cap keeps the result within int.
    fItems = int(std::min<std::int64_t>((fFile.size() - fHeader.Length()) / bytes, 1 << 30));
    return true;
}

bool TResultFileReader::ReadItem(int n, TArray& item, QString& error)
{
    if (!fFile.isOpen() || n < 0 || n >= fItems) {
        error = Named(fFile.fileName(), QStringLiteral("item %1 is not in the file (%2 items)").arg(n).arg(fItems));
        return false;
    }
    // Items have equal length, so they can be read in any order: item 3 of 256 x 256 complex waves
    // starts 3 x 524,288 = 1,572,864 bytes after the header.
    const std::int64_t offset = fHeader.Length() + std::int64_t(n) * ItemBytes(fWidth, fHeight, fComplex);
    return ReadSamples(fFile, offset, fWidth, fHeight, fComplex, item, fFile.fileName(), error);
}

bool ReadResultFileItems(const QString& path, TResultFileContents& contents, QString& error)
{
    contents = TResultFileContents{};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Unable to open the file %1").arg(path);
        return false;
    }
    const TResultFileHeader h = DecodeResultHeader(file.read(kResultHeaderBytes));
    contents.header = h;
    // Unlike Open, this has no expectation to supply a size, so a file without a header cannot be
    // read.
    if (h.kind == TResultHeaderKind::kNone) {
        error = Named(path, QStringLiteral("not a simulation result file"));
        return false;
    }
    const std::int64_t bytes = ItemBytes(h.width, h.height, h.complex);
    if (bytes == 0) {
        error = Named(path, QStringLiteral("the header gives a size of %1 by %2").arg(h.width).arg(h.height));
        return false;
    }
    if (h.count <= 0) {
        error = Named(path, QStringLiteral("the header gives %1 items").arg(h.count));
        return false;
    }
    const std::int64_t room = (file.size() - h.Length()) / bytes;
    // A count of 1 means as many items as fit, so a file extended by AppendResultItem is read
    // whole although its header still says 1. A larger count is taken literally, and surplus bytes
    // are ignored.
    const std::int64_t count = h.count == 1 ? room : h.count;
    if (room < 1) {
        error = Named(path, QStringLiteral("the file holds no item after its header"));
        return false;
    }
    if (count > room) {
        // More items announced than the file holds: a short read.
        error = QStringLiteral("Failed to read the file %1").arg(path);
        return false;
    }
    for (std::int64_t n = 0; n < count; ++n) {
        // A minimal placeholder; ReadSamples swaps the array of the real size into it.
        TArray item(1, 1, TArray::kReal);
        if (!ReadSamples(file, h.Length() + n * bytes, h.width, h.height, h.complex, item, path, error)) {
            // No partial list is returned, but contents.header stays filled in.
            contents.items.clear();
            return false;
        }
        contents.items.push_back(std::move(item));
    }
    return true;
}
