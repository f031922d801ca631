/*
 * Shows the scattering-factor tables in windows and remembers the latest window of each kind. A
 * public constructor builds the data and delegates to a private one, which sizes the base table,
 * fills it and registers the window in a global pointer that Current() returns.
 */
#include "simulation/dialogs/ScatteringTableWindows.h"

#include <QPointer>

#include "simulation/dialogs/ScatteringFactorDialogs.h"

namespace ScatteringTableWindowsHelpers {

QPointer<TElectronTable> gElectronTable;
QPointer<TXRayTable> gXRayTable;

// Titles and numbers (general format, 6 significant digits) of the table.
void Fill(TTable& window, const TScatteringTable& t)
{
    // Titles are numbered from 1 and cells from 0, hence the + 1 for titles only.
    for (int c = 0; c < int(t.columns.size()); ++c)
        window.SetColumnTitle(c + 1, t.columns[c]);
    for (int r = 0; r < int(t.rows.size()); ++r) {
        window.SetRowTitle(r + 1, t.rows[r]);
        const std::vector<double>& row = t.values[std::size_t(r)];
        for (int c = 0; c < int(row.size()); ++c)
            window.SetCellText(r, c, QString::number(row[std::size_t(c)], 'g', 6));
    }
    window.SetTitle(t.title);
}

} // namespace ScatteringTableWindowsHelpers

using namespace ScatteringTableWindowsHelpers;

// Delegating builds the data once, before the base class needs its row and column counts.
TElectronTable::TElectronTable(const TSimulationDocument* doc) : TElectronTable(ElectronScatteringTable(doc)) {}

TElectronTable::TElectronTable(const TScatteringTable& t) : TTable(int(t.columns.size()), int(t.rows.size()), 60, 20)
{
    setObjectName(QStringLiteral("TElectronTable"));
    Fill(*this, t);
    gElectronTable = this;
}

TElectronTable::~TElectronTable()
{
    // An older window closing after a newer one was registered must not clear the newer one's
    // entry.
    if (gElectronTable == this)
        gElectronTable.clear();
}

TElectronTable* TElectronTable::Current() { return gElectronTable.data(); }

TXRayTable::TXRayTable(const TSimulationDocument* doc) : TXRayTable(XRayScatteringTable(doc)) {}

TXRayTable::TXRayTable(const TScatteringTable& t) : TTable(int(t.columns.size()), int(t.rows.size()), 60, 20)
{
    setObjectName(QStringLiteral("TXRayTable"));
    Fill(*this, t);
    gXRayTable = this;
}

TXRayTable::~TXRayTable()
{
    if (gXRayTable == this)
        gXRayTable.clear();
}

TXRayTable* TXRayTable::Current() { return gXRayTable.data(); }
