#pragma once
// What the first file of a numbered image series tells about the series, and
// the check that the series' next and last files are where the record says.
// Used by the dialog that builds a stack from such a series.
#include <QString>

#include "fileformats/open/TIERecord.h"

// The base name from the first file's name without its last suffix
// ("image005" of image005.tif -> "image"): for ".dat" files everything up to
// and including the last underscore, otherwise (or without an underscore)
// the name less its trailing digits. Cut at the last dot, not the first: names
// carry thickness or focus with a decimal point (t2.5nm_003.tif), and a base
// name cut at the first dot ("t") names files that are not there. The same
// holds for a multi-image file's base name.
QString StackSeriesBaseName(const QString& completeBaseName, const QString& suffix);

// The sequence number of a file name after its base name: the common prefix
// of name and base name is skipped, then one underscore, then up to the first
// decimal digit. digitCode is 1 for "05", 2 for "005", 0 otherwise (a run of
// four or more padded digits included). False when no digit follows or the
// number does not fit a 16-bit record field.
bool FindStackSeriesNumber(const QString& fileName, const QString& baseName, int& firstNumber, int& digitCode);

// The whole name of a series member read against its base name: the
// sequence number and its digit code as FindStackSeriesNumber finds them,
// and the suffix, everything after the number's digits (at most 15
// characters, as the record holds it). False when no number follows.
bool ParseSeriesFileName(const QString& fileName, const QString& baseName, int& firstNumber, int& digitCode,
                         QString& suffix);

// The raw-import settings in force (RawImport.h) copied into the record, for
// the raw files of its series.
void TakeRawImportSettings(TIERecord& record);

// The record's series against the disk: the increment and the number of
// images must be at least 1; with more than one image the next file must
// exist, and with increment 1 also the last one. False with the message
// the user is shown; `next` names the second file in it ("next", or "first"
// for the alignment dialog, which calls the file after the chosen one so).
bool CheckStackSeriesFiles(const TIERecord& record, QString& message, const char* next = "next");
