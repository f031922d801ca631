/*
 * Fills the reflection list once in the constructor, then answers the grid's requests for cells
 * and titles from it, falling back to the grid's own numbering wherever a row or column lies past
 * the list.
 */
#include "diffraction/ui/TReciprocalAngleTable.h"

#include "plots/ImageTableModel.h"

TReciprocalAngleTable::TReciprocalAngleTable(const TCrystal& crystal, const TSpecimen& specimen)
    : TReflectionTableWindow(kSize, 60, 24)
{
    // The list has to be filled before RowsChanged, which hands the rows to the view.
    fList.Build(crystal, specimen);
    SetTitle(QStringLiteral("Angles Between Reflections"));
    RowsChanged();
    SizeToRows(60, 24);
}

QString TReciprocalAngleTable::CellText(int row, int column) const
{
    return Listed(row) && Listed(column) ? fList.CellText(row, column) : GridCellNumber(row, column);
}

QString TReciprocalAngleTable::RowTitle(int row) const
{
    return Listed(row) ? fList.Title(row) : GridRowTitle(row);
}

QString TReciprocalAngleTable::ColumnTitle(int column) const
{
    return Listed(column) ? fList.Title(column) : GridColumnTitle(column);
}

QByteArray TReciprocalAngleTable::SaveText() const
{
    const bool titled = fList.Count() > 0;
    QByteArray out;
    if (titled) {
        out = "col/row";
        for (int c = 0; c < kSize; ++c)
            out += '\t' + ColumnTitle(c).toLatin1();
        out += '\n';
    }
    for (int r = 0; r < kSize; ++r) {
        if (titled)
            out += RowTitle(r).toLatin1();
        // Cells are taken from fList directly because CellText would put the grid's placeholder
        // numbers into the file.
        for (int c = 0; c < kSize; ++c)
            out += '\t' + fList.CellText(r, c).toLatin1();
        out += '\n';
    }
    return out;
}
