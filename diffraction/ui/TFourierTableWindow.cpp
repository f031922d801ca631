/*
 * Shows a private copy of reflection rows and leaves their ordering and text to THKLTableData. A
 * header click reaches ColumnSelected, which refreshes the view only when the data answers true.
 */
#include "diffraction/ui/TFourierTableWindow.h"

#include <QHeaderView>
#include <QTableView>

TFourierTableWindow::TFourierTableWindow(const THKLTableData& data, const QString& title, int columnWidth)
    : TReflectionTableWindow(5, columnWidth, 20), fData(data)
{
    RowsChanged();
    connect(View()->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { ColumnSelected(section); });
    SetTitle(title);
    const int rows = RowCount();
    // The plane-group table is sized to its five columns and the row titles' strip.
    const int w = fData.threeIndices ? 6 * columnWidth : 5 * columnWidth + 20, h = 20 * (rows + 1);
    // The size is capped at 816 by 716: three indices, columnWidth 100 and 40 rows give 616 by
    // 716.
    resize(w <= 800 ? w + 16 : 816, h <= 700 ? h + 16 : 716);
}

QString TFourierTableWindow::ColumnTitle(int column) const
{
    return column >= 0 && column < int(fData.columnTitles.size()) ? fData.columnTitles[column] : QString();
}

void TFourierTableWindow::ColumnSelected(int column)
{
    if (fData.ColumnSelected(column))
        RowsChanged();
}

void TFourierTableWindow::SetColumnTitle(int column, const QString& title)
{
    // Columns count from 1 here but from 0 in ColumnTitle.
    if (column < 1 || column > 5)
        return;
    fData.columnTitles[column - 1] = title;
    ColumnTitlesChanged();
}
