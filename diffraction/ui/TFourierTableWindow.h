#pragma once
// The table window of reflections of Fourier data (THKLTable, TCrystalDiffractionDataTable):
// one row per reflection, a click on the header of column 1 orders by d-star, of
// column 3 by amplitude; Save As writes the rows as shown. The rows are a snapshot.
#include "diffraction/HKLTableData.h"
#include "plots/TTable.h"

class TFourierTableModel;

class TFourierTableWindow : public TTable {
    Q_OBJECT
public:
    TFourierTableWindow(const THKLTableData& data, const QString& title, int columnWidth);
    const THKLTableData& Data() const { return fData; }
    // Columns counted from 1 (1 d-star order, 3 amplitude order).
    void ColumnSelected(int column) override;
    void SetColumnTitle(int column, const QString& title);
    QString CellText(int row, int column) const { return fData.CellText(row, column + 1); }
    int RowCount() const { return int(fData.rows.size()); }

public slots:
    void on_actionFileMenuAboutToShow() override;
    void doCommandSaveAs() override;

private:
    THKLTableData fData;
    TFourierTableModel* fTableModel = nullptr;
};
