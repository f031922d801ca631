/*
 * Turns numbers into text for cells and saved tables, and converts a whole table to tab-separated
 * text and back. TableAsText writes each value through TableNumberText, and ReadTableText parses
 * such lines into the same row-by-row cell vector. The functions share no state; a table travels
 * only in the TTableText passed in.
 */
#include "plots/TableText.h"

#include <QList>
#include <cmath>

QString CellMagnitudeText(double v)
{
    const double a = std::fabs(v);
    // NaN fails every comparison, so without its own test it would fall through to the last
    // format.
    if (std::isnan(v) || a >= 1000.0 || std::isinf(v))
        return QString::asprintf("%6.2E", v);
    // The format is chosen before rounding, so 9.9996 still takes three decimals and reads
    // "10.000".
    if (a <= 1.0)
        return QString::asprintf("%.4f", v);
    if (a < 10.0)
        return QString::asprintf("%.3f", v);
    if (a < 100.0)
        return QString::asprintf("%.2f", v);
    return QString::asprintf("%.1f", v);
}

QString TableNumberText(double v)
{
    if (!std::isfinite(v))
        return QString::asprintf("%.4e", v);
    const double r = std::round(v);
    // The bound keeps the cast to int in range: 3000000000 is whole but goes on to the last format
    // as "3.0000e+09". The tolerance also turns 1e-10 into "0".
    if (std::fabs(v - r) < 1e-9 && std::fabs(r) < 2147483647.0)
        return QString::asprintf("%d", int(r));
    const double a = std::fabs(v);
    if (a < 0.01)
        return QString::asprintf("%.4e", v);
    if (a < 1.0)
        return QString::asprintf("%f", v);
    if (a < 100.0)
        return QString::asprintf("%.4f", v);
    if (a < 10000.0)
        return QString::asprintf("%.2f", v);
    if (a < 100000.0)
        return QString::asprintf("%.1f", v);
    if (a < 1000000.0)
        return QString::asprintf("%.0f", v);
    return QString::asprintf("%.4e", v);
}

QByteArray TableAsText(const TTableText& t)
{
    QByteArray out;
    const bool rowTitles = !t.rowTitles.isEmpty();
    if (!t.columnTitles.isEmpty()) {
        if (rowTitles)
            out.append("col/row");
        for (int c = 0; c < t.columns; ++c) {
            out.append('\t');
            out.append(c < t.columnTitles.size() ? t.columnTitles[c].toUtf8() : QByteArray());
        }
        out.append('\n');
    }
    for (int r = 0; r < t.rows; ++r) {
        if (rowTitles)
            out.append(r < t.rowTitles.size() ? t.rowTitles[r].toUtf8() : QByteArray());
        for (int c = 0; c < t.columns; ++c) {
            out.append('\t');
            // A cell vector that is too short yields "nan" for the missing cells, so each line
            // still has t.columns values.
            const size_t i = size_t(r) * size_t(t.columns) + size_t(c);
            out.append(TableNumberText(i < t.cells.size() ? t.cells[i] : std::nan("")).toUtf8());
        }
        out.append('\n');
    }
    return out;
}

bool ReadTableText(const QByteArray& text, TTableText& t, QString& error)
{
    // Earlier contents are dropped at once; after a failure the table holds what was read before
    // the bad value or line.
    t = TTableText{};
    QList<QByteArray> lines = text.split('\n');
    // The newline that ends the last row leaves an empty piece after the split, which would
    // otherwise count as a row of the wrong length.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    int first = 0;
    bool rowTitles = false;
    if (!lines.isEmpty() && lines[0].startsWith("col/row")) {
        const QList<QByteArray> head = lines[0].split('\t');
        for (int i = 1; i < head.size(); ++i)
            t.columnTitles << QString::fromUtf8(head[i]);
        // The first field is the "col/row" mark itself, so four fields mean three columns.
        t.columns = int(head.size()) - 1;
        rowTitles = true;
        first = 1;
    }
    for (int l = first; l < lines.size(); ++l) {
        QList<QByteArray> parts = lines[l].split('\t');
        if (rowTitles) {
            t.rowTitles << QString::fromUtf8(parts.takeFirst());
        }
        // Without a header the first line sets the width that the later lines must match.
        if (t.columns == 0 && l == first)
            t.columns = int(parts.size());
        if (parts.size() != t.columns) {
            error = QStringLiteral("Line %1 has %2 values, not %3").arg(l + 1).arg(parts.size()).arg(t.columns);
            return false;
        }
        for (const QByteArray& p : parts) {
            bool ok = false;
            const double v = p.toDouble(&ok);
            if (!ok) {
                error = QStringLiteral("Line %1: \"%2\" is not a number").arg(l + 1).arg(QString::fromUtf8(p));
                return false;
            }
            t.cells.push_back(v);
        }
        ++t.rows;
    }
    return true;
}
