/*
 * Makes reflection tables of one fixed column width from a pattern, from finished rows or from a
 * transform; ShowHKLTableOf makes the rows first, so a failure returns null before a window
 * exists.
 */
#include "diffraction/ui/THKLTable.h"

#include "diffraction/TDiffractionPattern.h"

THKLTable::THKLTable(const QString& title, const TDiffractionPattern& pattern, int)
    : TFourierTableWindow(HKLTableDataOf(pattern), title, kColumnWidth)
{
}

THKLTable::THKLTable(const QString& title, const THKLTableData& data) : TFourierTableWindow(data, title, kColumnWidth) {}

THKLTable* ShowHKLTableOf(const QString& title, const TArray& transform, const TSimulation& simulation, QString& error)
{
    THKLTableData data;
    if (!HKLTableDataOf(transform, simulation, data, error))
        return nullptr;
    auto* table = new THKLTable(title, data);
    table->show();
    return table;
}
