#pragma once
// Lines that the ".at" and ".lay" files share: the failure report, the range
// and microscope lines, and C-locale formatting for the writers.
#include <QByteArray>
#include <QString>

class TStructureFileRecord;

namespace structuretext {

// Every reader failure names the line it stopped at; clears readOk, returns false.
bool Fail(TStructureFileRecord& rec, const QString& message, int line);
// Thickness and defocus lines: "start,end,step" or one value.
void ReadRange(const QByteArray& line, float& start, float& end, float& step);
// Microscope line; returns the number of values read.
int ReadMicroscopeLine(const QByteArray& line, TStructureFileRecord& rec);

void AppendF(QByteArray& out, const char* format, ...) Q_ATTRIBUTE_FORMAT_PRINTF(2, 3);
void AppendRange(QByteArray& out, float start, float end, float step);
// The microscope line (its name already as one word) through the optic-axis line.
void AppendMicroscopeAndSeries(QByteArray& out, const TStructureFileRecord& rec, const QByteArray& nameWord);
// The lines after the microscope line: voltage through the optic-axis line.
void AppendSeries(QByteArray& out, const TStructureFileRecord& rec);
// The focus line and the two aperture lines.
void AppendFocusAndAperture(QByteArray& out, const TStructureFileRecord& rec);

} // namespace structuretext
