#pragma once
// Number texts of tables and the tab-separated text a table saves:
// a header "col/row" + TAB-separated column titles, then one line per row
// with its title and the cell values. Pure; the table window and the
// result tables use it.
#include <QString>
#include <QStringList>
#include <vector>

// What a cell shows by magnitude: "%.4f" up to 1, "%.3f" below 10, "%.2f"
// below 100, "%.1f" below 1000, "%6.2E" from 1000 and for NaN.
QString CellMagnitudeText(double value);
// Numbers in saved tables: whole numbers (within 1e-9) as "%d", then by
// magnitude "%.4e", "%f", "%.4f", "%.2f", "%.1f", "%.0f", "%.4e".
QString TableNumberText(double value);

struct TTableText {
    QStringList columnTitles; // empty: no header line
    QStringList rowTitles;    // empty: no row titles
    int rows = 0, columns = 0;
    std::vector<double> cells; // rows * columns, row by row
};

QByteArray TableAsText(const TTableText& table);
// Reads a table text back (header when the first line starts with
// "col/row"); false with a message for a cell that is not a number or a
// row of the wrong length.
bool ReadTableText(const QByteArray& text, TTableText& table, QString& error);
