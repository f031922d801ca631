/*
 * Fills a six-column table window from the rows held in fRows, which also does the sorting and the
 * saving. The constructor sizes the grid to the row count once, then FillCells copies the text of
 * each cell into it. A click on a column title reaches ColumnSelected, which reorders fRows and
 * fills the same grid again.
 */
#include "diffraction/ui/TDiffractionDataTable.h"

#include <QHeaderView>
#include <QTableView>

#include "plots/ImageTableModel.h"

TDiffractionDataTable::TDiffractionDataTable(const QString& title, const TPlaneGroupAnalysisData& data,
                                             int planeGroup, bool friedel)
    : fRows(data, planeGroup, friedel)
{
    const int n = fRows.Count();
    SetColumnWidth(66);
    View()->verticalHeader()->setDefaultSectionSize(20);
    SetDimensions(n, 6);
    Model()->SetTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    QStringList rowTitles;
    for (int i = 1; i <= n; ++i)
        rowTitles << QString::number(i);
    Model()->SetHeaderTitles({"[h,k]", "d-star", "Amplitude", "Phase", "Include", "Use Phase"}, rowTitles);
    QFont font = View()->font();
    font.setPointSize(10);
    View()->setFont(font);
    // Qt counts header sections from 0 and ColumnSelected from 1, so a click on "d-star", section
    // 1, arrives as column 2.
    connect(View()->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { ColumnSelected(section + 1); });
    FillCells();
    show();
    resize(3 * 66 + 50, height());
    SetTitle(title);
    if (!isActiveWindow())
        raise();
    update();
}

void TDiffractionDataTable::FillCells()
{
    // Rows count from 0 on both sides, but CellText takes columns 1 to 6 and SetCellText 0 to 5.
    for (int row = 0; row < fRows.Count(); ++row)
        for (int column = 1; column <= 6; ++column)
            SetCellText(row, column - 1, fRows.CellText(row, column));
    if (View())
        View()->viewport()->update();
}

void TDiffractionDataTable::ColumnSelected(int column)
{
    // A sort runs only when the other order is in force; other clicks return before the refill.
    if (column == 2 && fRows.SortMode() == 1)
        fRows.SortByDStar();
    else if (column == 3 && fRows.SortMode() == 0)
        fRows.SortByAmplitude();
    else
        return;
    FillCells();
}

bool TDiffractionDataTable::SaveAsText(const QString& path, QString& error) const
{
    return fRows.SaveAsText(path, error);
}

void TDiffractionDataTable::on_actionFileMenuAboutToShow()
{
    TTable::on_actionFileMenuAboutToShow();
    SetEnabled("actionSave_As", fRows.Count() > 0);
}
