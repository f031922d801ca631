/*
 * Takes the name of one file of a numbered series apart and builds the names of the others from
 * the pieces. SeriesBaseName finds the base, ParseSeriesNumberPattern reads number, padding and
 * suffix behind it, and ApplySeriesNumberPattern puts these into the record. SeriesFileName then
 * joins them again for position k, so the record's base name, folder and increment must be set as
 * well.
 */
#include "microscope/SeriesNaming.h"

#include <limits>

#include "microscope/FocusSearchRecord.h"

QString SeriesBaseName(const QString& name)
{
    const int dat = name.indexOf(QStringLiteral(".dat"));
    if (dat >= 0) {
        const int underscore = name.lastIndexOf(QLatin1Char('_'), dat);
        if (underscore >= 0)
            return name.left(underscore + 1);
    }
    int end = name.indexOf(QLatin1Char('.'));
    if (end < 0)
        end = name.size();
    // isDigit also accepts digits of other scripts; the limit of 128 keeps the cut to 0-9.
    while (end > 0 && name[end - 1].isDigit() && name[end - 1].unicode() < 128)
        --end;
    return name.left(end);
}

QString MALCompanionName(const QString& baseName)
{
    if (baseName.isEmpty())
        return QString();
    // "series_" of series_001.dat pairs with series.mal; a base name without
    // the underscore (focus of focus012.dat) keeps every letter.
    const QString name = baseName.endsWith(QLatin1Char('_')) ? baseName.chopped(1) : baseName;
    return name.isEmpty() ? QString() : name + QStringLiteral(".mal");
}

bool ParseSeriesNumberPattern(const QString& name, const QString& base, TSeriesNumberPattern& pattern)
{
    auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    int i = 0;
    // The name need not start with the whole base: matching stops at the first difference and the
    // search for a digit goes on from there.
    while (i < name.size() && i < base.size() && name[i] == base[i])
        ++i;
    if (i < name.size() && name[i] == QLatin1Char('_'))
        ++i;
    while (i < name.size() && !isDigit(name[i]))
        ++i;
    if (i >= name.size())
        return false;
    int end = i;
    while (end < name.size() && isDigit(name[end]))
        ++end;
    const QString run = name.mid(i, end - i);
    bool ok = false;
    const qlonglong value = run.toLongLong(&ok);
    // toLongLong fails beyond 64 bits; the second test catches what fits there but not in an int.
    if (!ok || value > std::numeric_limits<int>::max())
        return false;
    const bool zeroLed = run.startsWith(QLatin1Char('0')) && run.size() > 1;
    // "07" gives format 1, "007" format 2, "0007" width 4; "12" and a lone "0" count as plain.
    pattern.numberFormat = zeroLed && run.size() == 2 ? 1 : zeroLed && run.size() == 3 ? 2 : 0;
    // Longer zero-led runs keep their width too (img_0001 -> img_0002).
    pattern.numberWidth = zeroLed && run.size() > 3 ? int(run.size()) : 0;
    pattern.firstNumber = int(value);
    pattern.suffix = name.mid(end);
    return true;
}

void ApplySeriesNumberPattern(const TSeriesNumberPattern& p, TFocusSearchRecord& record)
{
    record.numberFormat = p.numberFormat;
    record.numberWidth = p.numberWidth;
    record.firstNumber = p.firstNumber;
    record.suffix = p.suffix;
}

QString SeriesFileName(const TFocusSearchRecord& r, int k)
{
    // Both factors are widened before multiplying, since an int product could overflow.
    const long long number = static_cast<long long>(r.firstNumber)
                             + static_cast<long long>(k) * static_cast<long long>(r.imageNumberIncrement);
    // An explicit width takes precedence over the two- and three-digit formats.
    const int width = r.numberWidth > 0 ? r.numberWidth : r.numberFormat == 1 ? 2 : r.numberFormat == 2 ? 3 : 0;
    QString digits = QString::number(number < 0 ? -number : number);
    if (digits.size() < width)
        digits.prepend(QString(width - digits.size(), QLatin1Char('0')));
    // The sign goes on after the padding and does not count towards the width: -5 at width 3
    // becomes "-005".
    if (number < 0)
        digits.prepend(QLatin1Char('-'));
    return r.baseName + digits + r.suffix;
}

QString SeriesFilePath(const TFocusSearchRecord& r, int k)
{
    return r.seriesFolder + QLatin1Char('/') + SeriesFileName(r, k);
}
