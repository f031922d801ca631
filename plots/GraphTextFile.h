#pragma once
// The text file of a plot's data: per curve a header line "X\tY" and one
// "%f\t%f" line per point, LF line ends; the plot window adds an empty line
// after each curve. A point list is written as one block. Writes go through
// a temporary file, so a failed write leaves an older file whole and is
// reported.
#include <QPointF>
#include <QString>
#include <vector>

struct TPlotData;

// The text the file receives.
QByteArray GraphDataText(const TPlotData& data, bool emptyLineAfterCurve);
QByteArray PointListText(const std::vector<QPointF>& points);

// False with a message naming the file when it cannot be written whole.
bool WriteTextFile(const QString& path, const QByteArray& text, QString& error);

// Reads the blocks of a graph text file back as (x, y) curves; false with a
// message for a line that is neither a header, empty nor two numbers.
bool ReadGraphDataText(const QByteArray& text, std::vector<std::vector<QPointF>>& curves, QString& error);
