#pragma once
// Names of the files of a numbered image series: base name + number + suffix
// in the series folder, the number optionally zero-padded. Numbers are
// computed in 64 bits and keep the padding the first file's name had.
#include <QString>

struct TFocusSearchRecord;

// "series_005.dat" -> "series_"; "img12.tif" -> "img": up to the last
// underscore before ".dat", else the name before the digits in front of its
// first dot (or its end).
QString SeriesBaseName(const QString& fileName);

// The reconstruction parameter file that may lie beside a ".dat" series:
// the base name without its closing underscore, plus ".mal". Empty for an empty
// base name (a series whose names begin with their number has none).
QString MALCompanionName(const QString& baseName);

struct TSeriesNumberPattern {
    int numberFormat = 0;  // 0 plain, 1 two digits, 2 three digits (zero-led runs)
    int numberWidth = 0;   // zero-padded width of longer zero-led runs (else 0)
    int firstNumber = 0;
    QString suffix;
};

// The number in a file name after the base name (and an underscore). False
// when the rest holds no digit or the number does not fit 31 bits.
bool ParseSeriesNumberPattern(const QString& fileName, const QString& baseName, TSeriesNumberPattern& pattern);
// Stores the pattern in the record's number fields.
void ApplySeriesNumberPattern(const TSeriesNumberPattern& pattern, TFocusSearchRecord& record);

// Name (without folder) and full path of the file at position k of the series.
QString SeriesFileName(const TFocusSearchRecord& record, int k);
QString SeriesFilePath(const TFocusSearchRecord& record, int k);
