/*
 * Serves a table view either from an image's pixels or from a grid of editable texts. SetImage and
 * SetGrid switch between the two inside a model reset. Texts are kept in fTexts by row * columns +
 * column, and data() looks there before it reads a pixel, so a stored text hides the value beneath
 * it. Pixels are not copied: CellValue reads them from the image on each request and checks its
 * shape again.
 */
#include "plots/ImageTableModel.h"
#include "plots/TableText.h"

#include <QColor>
#include <QFont>
#include <algorithm>

#include "image/TImage.h"

#include <algorithm>
#include <climits>
#include <cmath>

TImageTableModel::TImageTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void TImageTableModel::SetImage(TImage* image)
{
    beginResetModel();
    const int rows = fRows, columns = fColumns;
    // Compared before the fields are overwritten. It lets Refresh, which passes the same image
    // again, keep the stored texts.
    const bool same = image == fImage && !fGrid;
    fImage = image;
    fGrid = false;
    fRows = fColumns = 0;
    fComplex = false;
    if (fImage && fImage->HasPixels() && fImage->Width() > 0 && fImage->Height() > 0) {
        const TArray* a = fImage->GetArray();
        fComplex = a->IsComplex();
        // Two columns per complex pixel; a view cannot hold more than INT_MAX.
        const long long columns = (long long)(a->Width()) * (fComplex ? 2 : 1);
        fColumns = int(std::min<long long>(columns, INT_MAX));
        fRows = a->Height();
    }
    // The keys depend on the column count: 23 is row 2, column 3 with ten columns but row 1,
    // column 3 with twenty. Texts from another size would turn up in the wrong cells.
    if (!same || rows != fRows || columns != fColumns)
        fTexts.clear();
    endResetModel();
}

void TImageTableModel::Refresh()
{
    if (!fGrid) {
        SetImage(fImage);
    } else if (fRows > 0 && fColumns > 0) {
        emit dataChanged(index(0, 0), index(fRows - 1, fColumns - 1));
    }
}

// Row 2, column 5 gives 2005. Six significant digits are kept, so row 1000, column 0 reads 1e+06.
QString GridCellNumber(int row, int column) { return QString::number(1000.0 * row + column, 'g', 6); }

void TImageTableModel::SetGrid(int rows, int columns)
{
    beginResetModel();
    fImage = nullptr;
    fGrid = true;
    fComplex = false;
    fRows = std::max(0, rows);
    fColumns = std::max(0, columns);
    fTexts.clear();
    for (int k = 0; k < fRows; ++k)
        for (int l = 0; l < fColumns; ++l)
            fTexts.insert(quint64(k) * quint64(fColumns) + quint64(l), GridCellNumber(k, l));
    endResetModel();
}

// Works on an image table too, where the text covers the pixel value; only edits made through
// setData are limited to the grid.
bool TImageTableModel::SetCellText(int row, int column, const QString& text)
{
    if (row < 0 || column < 0 || row >= fRows || column >= fColumns)
        return false;
    fTexts.insert(quint64(row) * quint64(fColumns) + quint64(column), text);
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell);
    return true;
}

QString TImageTableModel::CellText(int row, int column) const
{
    if (row < 0 || column < 0 || row >= fRows || column >= fColumns)
        return {};
    return data(index(row, column), Qt::DisplayRole).toString();
}

// Cells have no children, so a valid parent gets a count of zero, as Qt expects of a table.
int TImageTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : fRows; }

int TImageTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : fColumns; }

double TImageTableModel::CellValue(int row, int column) const
{
    if (!fImage || row < 0 || column < 0 || row >= fRows || column >= fColumns)
        return std::nan("");
    const TArray* a = fImage->GetArray();
    // The image may have changed size since the last reset.
    if (!a || !a->HasData() || a->Height() != fRows || a->IsComplex() != fComplex)
        return std::nan("");
    // Complex pixels take two columns, real part first: column 7 is the second float of pixel 3.
    const int x = fComplex ? column / 2 : column;
    // The check above compares height and complexity but not width, so an image that has become
    // narrower is caught here, before At is called.
    if (x >= a->Width())
        return std::nan("");
    const float* p = a->At(x, row);
    return fComplex ? p[column % 2] : p[0];
}

QVariant TImageTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant(int(fAlignment));
    const size_t cell = size_t(index.row()) * size_t(fColumns) + size_t(index.column());
    // The flags are indexed row by row like the texts, so a highlight must have been made for the
    // same column count. Cells past the end of the flags keep their normal colour.
    if (role == Qt::ForegroundRole && fHighlighted && cell < fHighlight.beyond.size() && fHighlight.beyond[cell])
        return QColor(Qt::red);
    if (role == Qt::FontRole && fHighlighted && index.row() == fHighlight.bestRow
        && index.column() == fHighlight.bestColumn) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    if (!fTexts.isEmpty())
        if (const auto text = fTexts.constFind(quint64(cell)); text != fTexts.constEnd())
            return *text;
    const double v = CellValue(index.row(), index.column());
    // Without an image a missing value leaves the cell blank; with one, even NaN goes on to be
    // formatted as text.
    if (std::isnan(v) && !fImage)
        return {};
    return CellMagnitudeText(v);
}

Qt::ItemFlags TImageTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && fGrid)
        f |= Qt::ItemIsEditable;
    return f;
}

bool TImageTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !fGrid || role != Qt::EditRole)
        return false;
    return SetCellText(index.row(), index.column(), value.toString());
}

void TImageTableModel::SetHighlight(const TResultHighlight& highlight)
{
    fHighlight = highlight;
    fHighlighted = true;
    if (fRows > 0 && fColumns > 0)
        emit dataChanged(index(0, 0), index(fRows - 1, fColumns - 1));
}

void TImageTableModel::SetHeaderTitles(const QStringList& columns, const QStringList& rows)
{
    fColumnTitles = columns;
    fRowTitles = rows;
    // The lower bound of 0 keeps the last section from becoming -1 when the table is empty.
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, fColumns - 1));
    emit headerDataChanged(Qt::Vertical, 0, std::max(0, fRows - 1));
}

QVariant TImageTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    const QStringList& titles = orientation == Qt::Vertical ? fRowTitles : fColumnTitles;
    // A title list shorter than the table is allowed; the sections past its end get the default
    // titles below.
    if (section >= 0 && section < titles.size())
        return titles[section];
    // The titles the saved text carries: rows R1, R2, ..., columns 1, 2, ...
    // or, for complex pixels, Real 1, Imag 1, Real 2, ...
    if (orientation == Qt::Vertical)
        return QStringLiteral("R%1").arg(section + 1);
    if (!fComplex)
        return QString::number(section + 1);
    // Section 4 gives "Real 3" and section 5 "Imag 3".
    return (section % 2 ? QStringLiteral("Imag %1") : QStringLiteral("Real %1")).arg(section / 2 + 1);
}
