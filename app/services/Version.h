#pragma once
// Running and published version numbers: parsing the three-line version text
// and deciding whether an update is offered.
#include "app/services/AppGlobals.h"
#include <QByteArray>

// Up to three non-empty lines, each beginning with an integer (a line that
// does not counts as 0); leading blanks and line ends are skipped. count
// receives the number of lines read.
TVersion ParseVersionText(const QByteArray& text, int* count = nullptr);

// Same major and a higher minor, or equal minors and a higher patch; a
// missing number (fewer lines read) stops the comparison with no offer.
bool IsUpdateAvailable(const TVersion& running, const TVersion& fetched, int linesRead);

QString VersionString(const TVersion& v); // "%d.%d.%d"
// The line About draws under the splash picture, "Version 0.1.0 (Linux)";
// empty when no version was read (all three numbers 0).
QString AboutVersionText(const TVersion& v);
