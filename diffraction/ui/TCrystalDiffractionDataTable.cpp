/*
 * Turns Fourier components into table data and opens a table window on them.
 */
#include "diffraction/ui/TCrystalDiffractionDataTable.h"

TCrystalDiffractionDataTable::TCrystalDiffractionDataTable(const QString& title, const THKLTableData& data)
    : TFourierTableWindow(data, title, kColumnWidth)
{
}

TCrystalDiffractionDataTable* ShowCrystalDiffractionData(const QString& title, const TArray& components, float aStar,
                                                         float bStar, float gammaStarDeg, int code, QString& error)
{
    THKLTableData data;
    // The data is prepared before a window exists, so on failure there is nothing to close or
    // delete.
    if (!CrystalDiffractionTableData(components, aStar, bStar, gammaStarDeg, code, data, error))
        return nullptr;
    auto* table = new TCrystalDiffractionDataTable(title, data);
    table->show();
    return table;
}
