/*
 * Keeps an MRC header as raw bytes and gets at its numbers by word index. A new header starts from
 * defaults, and the setters fill in sizes, cell, statistics and labels. On reading, the byte order
 * is settled first and the numeric words are turned to the host's order, with swapped recording
 * that the file's order differs. Decoding does not reject odd values, so Validate has to compare
 * the header with the real file size before image data is read.
 */
#include "stack/TMRCHeader.h"
#include "core/Alerts.h"
#include <QFile>
#include <QFileInfo>
#include <bit>
#include <cstring>

namespace {
constexpr bool kHostLittle = std::endian::native == std::endian::little;
}

TMRCHeader::TMRCHeader()
{
    std::memset(bytes, 0, sizeof bytes);
    SetFloat(13, 90.0f);
    SetFloat(14, 90.0f);
    SetFloat(15, 90.0f);
    SetInt(16, 1);
    SetInt(17, 2);
    SetInt(18, 3);
    SetInt(22, 1);
    // Strict readers refuse a file without the map id and the format version.
    SetInt(27, 20140);
    std::memcpy(bytes + 208, "MAP ", 4);
    HostStamp(bytes + 212);
}

// The reader in SetFromFileBytes recognises these same pairs, so the two must change together.
void TMRCHeader::HostStamp(unsigned char stamp[4])
{
    stamp[0] = kHostLittle ? 0x44 : 0x11;
    stamp[1] = kHostLittle ? 0x44 : 0x11;
    stamp[2] = 0;
    stamp[3] = 0;
}

// The index counts four-byte words from 0 and is not range-checked; word 27 is bytes 108 to 111.
// Copying with memcpy avoids reading the byte array through a pointer of another type.
std::int32_t TMRCHeader::Int(int word) const
{
    std::int32_t v;
    std::memcpy(&v, bytes + 4 * word, 4);
    return v;
}

void TMRCHeader::SetInt(int word, std::int32_t v) { std::memcpy(bytes + 4 * word, &v, 4); }

float TMRCHeader::Float(int word) const
{
    float v;
    std::memcpy(&v, bytes + 4 * word, 4);
    return v;
}

void TMRCHeader::SetFloat(int word, float v) { std::memcpy(bytes + 4 * word, &v, 4); }

// The sizes are written twice, as the image size and as the sampling of the cell. Pixel spacing is
// cell length over sampling, so a cell of 100 over 50 columns means 2 per pixel.
void TMRCHeader::SetSizes(std::int32_t x, std::int32_t y, std::int32_t z)
{
    SetInt(0, x); SetInt(1, y); SetInt(2, z);
    SetInt(7, x); SetInt(8, y); SetInt(9, z);
}

void TMRCHeader::SetCell(float x, float y, float z)
{
    SetFloat(10, x); SetFloat(11, y); SetFloat(12, z);
}

void TMRCHeader::SetStatistics(float minimum, float maximum, float mean, float rms)
{
    SetFloat(19, minimum); SetFloat(20, maximum); SetFloat(21, mean); SetFloat(54, rms);
}

// Running this twice restores the bytes, which SetFromFileBytes relies on to try an order and take
// it back. The loop ends at word 56, byte 224, where the labels begin.
void TMRCHeader::SwapNumericWords()
{
    // Words 0-52 and 54-55; the stamp (word 53) and the labels are bytes.
    for (int w = 0; w < 56; ++w) {
        if (w == 52 || w == 53) continue;  // map identifier text and machine stamp
        std::uint32_t v;
        std::memcpy(&v, bytes + 4 * w, 4);
        v = __builtin_bswap32(v);
        std::memcpy(bytes + 4 * w, &v, 4);
    }
}

// Gives the bytes per pixel, with 0 marking a mode that Plausible, SectionBytes and Validate all
// refuse.
int TMRCHeader::ModeBytes(std::int32_t mode)
{
    switch (mode) {
    case 0: return 1;
    case 1: case 6: return 2;
    case 2: case 3: return 4;
    case 4: return 8;
    default: return 0;
    }
}

int TMRCHeader::ModePixelType(std::int32_t mode)
{
    switch (mode) {
    case 0: return 1;
    case 1: return 3;
    case 2: return 7;
    case 3: case 4: return 9;
    case 6: return 4;
    default: return 0;
    }
}

// Tells the right byte order from the wrong one. Mode 2 read the wrong way round is 33554432,
// which is no mode. Mode 0 looks the same both ways, so the sizes decide: 100 becomes 1677721600,
// far above the limit of 1048576.
bool TMRCHeader::Plausible() const
{
    constexpr std::int32_t kMaxSide = 1 << 20;
    return ModeBytes(mode()) > 0 && nx() > 0 && nx() <= kMaxSide && ny() > 0 && ny() <= kMaxSide
        && nz() > 0 && nsymbt() >= 0 && nsymbt() <= (1 << 30);
}

// Needs as many bytes at data as the header holds. The result is true even if neither order gives
// a plausible header, and the words then stay in the order the stamp suggested.
bool TMRCHeader::SetFromFileBytes(const unsigned char* data)
{
    std::memcpy(bytes, data, sizeof bytes);
    const unsigned char s0 = bytes[212], s1 = bytes[213];
    bool fileLittle = kHostLittle;  // no recognised stamp: try the host's order first
    if (s0 == 0x44 && (s1 == 0x44 || s1 == 0x41))
        fileLittle = true;
    else if (s0 == 0x11 && s1 == 0x11)
        fileLittle = false;
    swapped = fileLittle != kHostLittle;
    if (swapped)
        SwapNumericWords();
    if (!Plausible()) {
        // Writers have stamped files the wrong way round: take the other
        // order when only that one makes sense.
        SwapNumericWords();
        if (Plausible())
            swapped = !swapped;
        else
            SwapNumericWords();
    }
    return true;
}

bool TMRCHeader::Read(const QString& path, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Unable to open %1").arg(path);
        return false;
    }
    unsigned char buf[1024];
    if (f.read(reinterpret_cast<char*>(buf), 1024) != 1024) {
        error = QStringLiteral("The file is too short for an MRC header (%1)").arg(QFileInfo(path).fileName());
        return false;
    }
    return SetFromFileBytes(buf);
}

bool TMRCHeader::Read(const QString& path)
{
    QString error;
    if (Read(path, error))
        return true;
    // Only a file that cannot be opened raises an alert; one that is too short fails silently. The
    // test depends on the wording set in the other Read, so both texts must change together.
    if (error.startsWith(QStringLiteral("Unable to open")))
        ShowAlert(error);
    return false;
}

// Returns the bytes of one section, or -1 if there is no valid one. In mode 2, 4096 x 4096 pixels
// give 67108864.
std::int64_t TMRCHeader::SectionBytes() const
{
    const int b = ModeBytes(mode());
    if (b == 0 || nx() <= 0 || ny() <= 0)
        return -1;
    // nx·ny fits in 62 bits; times a mode's bytes it may not (-1: no such section).
    std::int64_t bytes = 0;
    if (__builtin_mul_overflow(std::int64_t(nx()) * ny(), std::int64_t(b), &bytes))
        return -1;
    return bytes;
}

bool TMRCHeader::Validate(std::int64_t fileSize, QString& error) const
{
    if (ModeBytes(mode()) == 0) {
        error = QStringLiteral("Unsupported MRC data mode %1").arg(mode());
        return false;
    }
    if (nx() <= 0 || ny() <= 0 || nz() <= 0) {
        error = QStringLiteral("Invalid MRC image size %1 x %2 x %3").arg(nx()).arg(ny()).arg(nz());
        return false;
    }
    if (nsymbt() < 0 || DataOffset() > fileSize) {
        error = QStringLiteral("The MRC extended header length %1 runs past the end of the file").arg(nsymbt());
        return false;
    }
    const std::int64_t section = SectionBytes();
    std::int64_t total = 0;
    // The offset was checked above, so the subtraction cannot go negative. Extra bytes after the
    // last section are accepted.
    if (section < 0 || __builtin_mul_overflow(section, std::int64_t(nz()), &total) || total > fileSize - DataOffset()) {
        error = QStringLiteral("The file is shorter than its MRC header promises (%1 x %2 x %3, mode %4)")
                    .arg(nx()).arg(ny()).arg(nz()).arg(mode());
        return false;
    }
    return true;
}

QString TMRCHeader::Label(int i) const
{
    if (i < 0 || i > 9)
        return {};
    const char* p = reinterpret_cast<const char*>(bytes + 224 + 80 * i);
    // A label may fill all 80 bytes without a closing zero, so the search for its end is bounded.
    return QString::fromLatin1(p, int(strnlen(p, 80)));
}

void TMRCHeader::SetLabel(int i, const QString& text)
{
    if (i < 0 || i > 9)
        return;
    unsigned char* p = bytes + 224 + 80 * i;
    std::memset(p, 0, 80);
    // Cutting at 79 characters leaves at least one zero at the end. The label count is not updated
    // here.
    const QByteArray b = text.toLatin1().left(79);
    std::memcpy(p, b.constData(), size_t(b.size()));
}

bool TMRCHeader::IsSTEMSeries(double* wavelength) const
{
    if (labelCount() <= 1 || Label(0) != QLatin1String("Halvane LLC")
        || Label(1) != QLatin1String("STEM Images as a function of scattering angle"))
        return false;
    // The wavelength is written only if the third label holds a readable number; otherwise the
    // caller's value stays, so it should be set beforehand.
    if (wavelength && labelCount() > 2) {
        const QString l = Label(2);
        if (l.startsWith(QLatin1String("Wavelength:"))) {
            bool ok = false;
            const double w = l.mid(11).trimmed().toDouble(&ok);
            if (ok)
                *wavelength = w;
        }
    }
    return true;
}

void TMRCHeader::SetSTEMSeries(double wavelength)
{
    // Word 55 is the label count, without which IsSTEMSeries would ignore the labels.
    SetInt(55, 3);
    SetLabel(0, QStringLiteral("Halvane LLC"));
    SetLabel(1, QStringLiteral("STEM Images as a function of scattering angle"));
    SetLabel(2, QString::asprintf("Wavelength: %f", wavelength));
}

// Returns 0 for an unreadable file. The count is what the header states and is not checked against
// the file size.
int GetMRCSectionCount(const QString& path)
{
    TMRCHeader h;
    if (!h.Read(path))
        return 0;
    return h.nz() > 0 ? h.nz() : 0;
}
