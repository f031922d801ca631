/*
 * Parses the numbered lines of a focal-series parameter file into the caller's record and input
 * structures, then loads the first image they name. ReadMALInputFile works from top to bottom: it
 * converts the numeric lines to the program's units, builds the image name from checked parts,
 * validates the raw layout, and only then looks for the image on disk. The number readers write
 * their output only on success, so an absent calibration or voltage line keeps the value the
 * caller passed in. Both structures are filled along the way, and a failure does not undo earlier
 * writes.
 */
#include "microscope/MALInputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "image/TImage.h"
#include "microscope/FocusSearchRecord.h"

namespace malinputfile {

constexpr qint64 kMaxMALBytes = 1 << 20;  // a parameter file is a few hundred bytes

// The first blank-separated word of a line.
QByteArray FirstWord(const QByteArray& line)
{
    // Splitting an empty array gives one empty word, so a missing line comes out as an empty name
    // rather than an error here.
    const QList<QByteArray> words = line.simplified().split(' ');
    return words.isEmpty() ? QByteArray() : words.first();
}

bool ReadFloat(const QByteArray& line, float* out)
{
    float v;
    // Only the leading number counts, so text after it on the line is ignored. An empty line
    // converts nothing and leaves *out alone.
    if (std::sscanf(line.constData(), "%f", &v) != 1)
        return false;
    *out = v;
    return true;
}

// The leading whole number of a line as a 64-bit value (saturated), so that a
// number beyond the int range is seen as such and refused by the caller.
bool ReadWhole(const QByteArray& line, long long* out)
{
    const char* text = line.constData();
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // strtoll leaves end at the start of the text when it finds no digits, which tells a missing
    // number from a real 0.
    if (end == text)
        return false;
    *out = v;
    return true;
}

// A NUL or other control character in a name would make a file name the
// system reads differently from the one shown.
bool HasControlCharacter(const QString& name)
{
    return std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// A name that stays a plain file name inside the series folder.
bool IsPlainName(const QString& name)
{
    // The colon rules out drive prefixes such as "C:", and ".." is refused anywhere in the name,
    // so "a..b" fails too.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QStringLiteral("..")) && !name.contains(QLatin1Char(':'))
           && !QDir::isAbsolutePath(name);
}

}  // namespace malinputfile

bool MALFilesNeedSwap(int swapAttribute)
{
    // On a little-endian machine flag 1 compares true with false and asks for a swap, while flag 0
    // does not; a big-endian machine gives the opposite answers.
    return (swapAttribute != 0) != (QSysInfo::ByteOrder == QSysInfo::BigEndian);
}

bool ReadMALInputFile(const QString& path, TFocusSearchRecord& record, TMALInput& input, QString& error)
{
    using namespace malinputfile;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Unable to open the MAL file '%1': %2").arg(path, file.errorString());
        return false;
    }
    // At most the file's size: a read of the whole limit would allocate it every time.
    const qint64 fileSize = file.size();
    // When the reported size is 0 the read falls back to the full limit. Text beyond 1 MiB is
    // ignored.
    const QByteArray text = file.read(fileSize > 0 ? std::min(fileSize, kMaxMALBytes) : kMaxMALBytes);
    file.close();
    record.seriesFolder = QFileInfo(path).absolutePath();

    std::vector<QByteArray> lines;  // non-empty lines, numbered from 1
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (!line.isEmpty())
            lines.push_back(line);
        if (lines.size() >= 26)
            break;
    }
    // A line past the end comes back empty, so the readers report "no number" instead of indexing
    // outside the vector.
    auto line = [&lines](int n) { return n <= int(lines.size()) ? lines[std::size_t(n - 1)] : QByteArray(); };

    const QString seriesName = QString::fromLatin1(FirstWord(line(1)));
    const QString prefix = QString::fromLatin1(FirstWord(line(2)));
    // Header length, size and swap flag, comma-separated; values beyond the int
    // range count as unusable rather than wrapping.
    int header = 0, size = 0, swap = 0;
    const QList<QByteArray> layout = line(4).split(',');
    bool haveLayout = layout.size() >= 3;
    int* const layoutValues[3] = {&header, &size, &swap};
    for (int i = 0; i < 3 && haveLayout; ++i) {
        long long v = 0;
        // The first bad value is stored as 0 and ends the loop, so the later ones keep their 0 and
        // the error message below prints defined numbers.
        haveLayout = ReadWhole(layout[i].trimmed(), &v) && v >= INT_MIN && v <= INT_MAX;
        *layoutValues[i] = haveLayout ? int(v) : 0;
    }
    float value;
    // From nm to A: 0.02 in the file becomes 0.2.
    if (ReadFloat(line(5), &value))
        record.calibration = value * 10.0f;
    if (ReadFloat(line(8), &value))
        input.vibration = value * 10.0f;
    if (ReadFloat(line(10), &value))
        record.voltage = value;
    if (ReadFloat(line(11), &value))
        record.cs = value;
    if (ReadFloat(line(12), &value))
        record.divergence = value;
    if (ReadFloat(line(13), &value))
        record.delta = value * 10.0f;
    // A reciprocal length scales the other way: 7 per nm becomes 0.7 per A.
    if (ReadFloat(line(14), &value))
        input.aperture = value / 10.0f;
    input.alignmentOff = FirstWord(line(26)) == "OFF";
    const QString fileName = QFileInfo(path).fileName();
    // Returns false in every case, so a caller can set the message and leave in one statement.
    auto outOfRange = [&](long long value, const char* what, int low, int high) {
        error = QStringLiteral("The MAL file '%1' gives %2 as %3 (%4 to %5).")
                    .arg(fileName)
                    .arg(value)
                    .arg(QLatin1String(what))
                    .arg(low)
                    .arg(high);
        return false;
    };
    long long count = 0;
    if (ReadWhole(line(16), &count)) {
        // Checked as a 64-bit value, before the cast to int could change it. A line without a
        // number skips this and keeps the record's count.
        if (count < 1 || count > kMALMaxImages)
            return outOfRange(count, "its number of images", 1, kMALMaxImages);
        record.numRecordedImages = int(count);
    }
    if (ReadFloat(line(17), &value))
        record.focusStart = value * 10.0f;
    if (ReadFloat(line(18), &value))
        record.focusStep = value * 10.0f;
    long long first = 1;
    if (!ReadWhole(line(19), &first))
        first = 1;
    if (first < 0 || first > kMALMaxImageNumber)
        return outOfRange(first, "the number of its first image", 0, kMALMaxImageNumber);
    record.focusStart += float(first - 1) * record.focusStep;
    input.firstNumber = int(first);

    // Comes before the folder check, whose message quotes the name, so that no control character
    // reaches that message.
    if (HasControlCharacter(seriesName) || HasControlCharacter(prefix)) {
        error = QStringLiteral("The MAL file '%1' names its series with a control character.").arg(fileName);
        return false;
    }
    if (!IsPlainName(seriesName) || !(prefix.isEmpty() || IsPlainName(prefix))) {
        error = QStringLiteral("The MAL file '%1' names its series '%2' outside its own folder.")
                    .arg(fileName, seriesName + QLatin1Char('_') + prefix);
        return false;
    }
    // Series "Si", prefix "0" and first number 1 give "Si_01.dat"; the number is not padded.
    input.firstImageName = seriesName + QLatin1Char('_') + prefix + QString::number(first) + QStringLiteral(".dat");
    input.firstImagePath = record.seriesFolder + QLatin1Char('/') + input.firstImageName;
    record.baseName = seriesName + QLatin1Char('_');
    record.suffix = QStringLiteral(".dat");
    // A header of 0 is accepted. The largest size, 32768, needs 2^31 bytes of pixels, which no
    // longer fits an int, so the byte count below is formed in 64 bits.
    if (!haveLayout || size <= 0 || size > kMALMaxImageSize || header < 0) {
        error = QStringLiteral("The MAL file '%1' gives an unusable raw layout (header %2, size %3).")
                    .arg(fileName)
                    .arg(header)
                    .arg(size);
        return false;
    }
    record.fileKind = 0;
    input.swapAttribute = swap;
    record.rawSwapBytes = MALFilesNeedSwap(swap);
    record.rawDataType = kPixelUInt16;
    record.imageWidth = record.imageHeight = size;
    record.rawHeaderOffset = header;
    // Set before the image is looked for, so after a failure it tells a missing or short image
    // from an unusable layout.
    input.rawLayout = true;

    const QFileInfo image(input.firstImagePath);
    if (!image.exists()) {
        error = QStringLiteral("The file %1 can not be found at this location").arg(input.firstImageName);
        return false;
    }
    const qint64 needed = qint64(header) + qint64(size) * qint64(size) * 2;
    // A longer file passes. 1024 x 1024 pixels after a 512-byte header need 2097664 bytes.
    if (image.size() < needed) {
        error = QStringLiteral("The file %1 holds %2 bytes; a %3 x %3 image of 16-bit pixels after %4 header bytes "
                               "needs %5.")
                    .arg(input.firstImageName)
                    .arg(image.size())
                    .arg(size)
                    .arg(header)
                    .arg(needed);
        return false;
    }
    input.image = TImage::FromRawFile(input.firstImagePath, size, size, kPixelUInt16, header, record.rawSwapBytes);
    if (!input.image) {
        error = QStringLiteral("The file %1 could not be read as a raw image").arg(input.firstImageName);
        return false;
    }
    // Written only once the image has loaded; a failure leaves the record's earlier path.
    record.imagePath = input.firstImagePath;
    return true;
}
