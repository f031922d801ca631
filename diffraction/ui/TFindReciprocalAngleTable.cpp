/*
 * Runs an angle search and shows its matches in a table window. RunAngleSearch takes the settings
 * from a dialog, searches, and moves the matches into the table, which answers the cell and title
 * queries from that vector.
 */
#include "diffraction/ui/TFindReciprocalAngleTable.h"

#include <algorithm>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "diffraction/ui/TAngleSearchDialog.h"

TFindReciprocalAngleTable::TFindReciprocalAngleTable(std::vector<TAngleMatch> matches)
    : TReflectionTableWindow(5, 100, 16), fMatches(std::move(matches))
{
    SetTitle(QStringLiteral("Angle Search Result"));
    RowsChanged();
    SizeToRows(100, 16);
    // Row titles hold two index triples.
    resize(std::max(width(), 760), height());
}

QString TFindReciprocalAngleTable::CellText(int row, int column) const
{
    // A row outside the list gives an empty text instead of reading past the vector.
    return row >= 0 && row < RowCount() ? AngleMatchCellText(fMatches[size_t(row)], column) : QString();
}

QString TFindReciprocalAngleTable::RowTitle(int row) const
{
    return row >= 0 && row < RowCount() ? AngleMatchRowTitle(fMatches[size_t(row)]) : QString();
}

void RunAngleSearch(QWidget* parent, const TCrystal& crystal, const TSpecimen& specimen)
{
    {
        // The inner block destroys the dialog before the search begins.
        TAngleSearchDialog dialog(parent);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
    }
    // Read only after the dialog was accepted, so the search uses what was entered there.
    std::vector<TAngleMatch> matches = FindReflectionPairsByAngle(crystal, specimen, AngleSearchSettings());
    if (matches.empty()) {
        ShowAlert("Failed to find a matching angle for the given data");
        return;
    }
    (new TFindReciprocalAngleTable(std::move(matches)))->show();
}
