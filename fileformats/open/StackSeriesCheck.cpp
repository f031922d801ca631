/*
 * Works out from its first file how a numbered image series is named, and tests on disk that the
 * series is there. The base name is cut from the file name first; the number and its padding are
 * then read relative to that base. The check rebuilds file names from a TIERecord through
 * SeriesFileName, so base name, digit code and extension must together reproduce the real names.
 */
#include "fileformats/open/StackSeriesCheck.h"

#include <QFileInfo>

#include "fileformats/open/RawImport.h"
#include <limits>

namespace {
bool IsAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

QString WithoutTrailingDigits(QString name)
{
    // A name of digits alone, such as "005", ends up empty.
    while (!name.isEmpty() && IsAsciiDigit(name.back()))
        name.chop(1);
    return name;
}

bool SeriesFileExists(const TIERecord& r, int number)
{
    return QFileInfo::exists(r.folderPath + QLatin1Char('/') + SeriesFileName(r, number));
}
} // namespace

QString StackSeriesBaseName(const QString& completeBaseName, const QString& suffix)
{
    // The underscore stays in the base name because SeriesFileName puts the number straight after
    // it: "scan_12_007" gives "scan_12_".
    if (suffix.contains(QStringLiteral("dat"), Qt::CaseInsensitive)) {
        const int underscore = completeBaseName.lastIndexOf(QLatin1Char('_'));
        if (underscore >= 0)
            return completeBaseName.left(underscore + 1);
    }
    return WithoutTrailingDigits(completeBaseName);
}

bool FindStackSeriesNumber(const QString& name, const QString& base, int& firstNumber, int& digitCode)
{
    int i = 0;
    // Skipping the common part keeps digits inside the base name from being taken for the number:
    // "t2.5nm_003.tif" with base "t2.5nm_" starts at "003", giving number 3 and digit code 2.
    while (i < name.size() && i < base.size() && name[i] == base[i])
        ++i;
    if (i < name.size() && name[i] == QLatin1Char('_'))
        ++i;
    while (i < name.size() && !IsAsciiDigit(name[i]))
        ++i;
    int end = i;
    while (end < name.size() && IsAsciiDigit(name[end]) && end - i < 255)
        ++end;
    if (end == i)
        return false;
    bool ok = false;
    const qlonglong value = name.mid(i, end - i).toLongLong(&ok);
    // The conversion itself fails for a digit run too long for 64 bits.
    if (!ok || value > std::numeric_limits<std::int16_t>::max())
        return false;
    const int length = end - i;
    const bool padded = name[i] == QLatin1Char('0') && length > 1;
    digitCode = padded && length == 2 ? 1 : padded && length == 3 ? 2 : 0;
    firstNumber = int(value);
    return true;
}

bool ParseSeriesFileName(const QString& name, const QString& base, int& firstNumber, int& digitCode, QString& suffix)
{
    if (!FindStackSeriesNumber(name, base, firstNumber, digitCode))
        return false;
    // The number's digits are the first after the common part with the base name.
    int i = 0;
    while (i < name.size() && i < base.size() && name[i] == base[i])
        ++i;
    // An underscore needs no step of its own here, since this loop passes it with the other
    // non-digits.
    while (i < name.size() && !IsAsciiDigit(name[i]))
        ++i;
    while (i < name.size() && IsAsciiDigit(name[i]))
        ++i;
    suffix = name.mid(i).left(15);
    return true;
}

void TakeRawImportSettings(TIERecord& r)
{
    const TRawImportSettings& raw = RawImportDefaults().settings;
    r.dataType = raw.pixelDataType;
    r.dataOffset = int(raw.byteOffset);
    r.byteSwap = raw.swapBytes;
}

bool CheckStackSeriesFiles(const TIERecord& r, QString& message, const char* next)
{
    // An increment below 1 would never reach the end of the series.
    if (r.increment < 1) {
        message = QStringLiteral("The image number increment must be at least 1");
        return false;
    }
    if (r.imageCount < 1) {
        message = QStringLiteral("The number of images must be at least 1");
        return false;
    }
    const int first = r.firstNumber;
    if (r.imageCount > 1 && !SeriesFileExists(r, first + r.increment)) {
        message = QStringLiteral("The %1 file %2 does not exist! Error in the base name?")
                      .arg(QLatin1String(next), SeriesFileName(r, first + r.increment));
        return false;
    }
    // From first number 5 with 10 images this looks for number 14; with a single image it looks
    // for the first file itself.
    if (r.increment == 1 && !SeriesFileExists(r, first + r.imageCount - 1)) {
        message = QStringLiteral("The last file %1 does not exist! Error in the number (%2) of images?")
                      .arg(SeriesFileName(r, first + r.imageCount - 1))
                      .arg(r.imageCount);
        return false;
    }
    return true;
}
