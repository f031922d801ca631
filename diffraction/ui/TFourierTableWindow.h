#pragma once
// The table window of reflections of Fourier data (THKLTable, TCrystalDiffractionDataTable):
// one row per reflection, a click on the header of column 1 orders by d-star, of
// column 3 by amplitude; Save As writes the rows as shown. The rows are a snapshot.
#include "diffraction/HKLTableData.h"
#include "diffraction/ui/TReflectionTableWindow.h"

class TFourierTableWindow : public TReflectionTableWindow {
    Q_OBJECT
public:
    TFourierTableWindow(const THKLTableData& data, const QString& title, int columnWidth);
    const THKLTableData& Data() const { return fData; }
    // Columns counted from 1 (1 d-star order, 3 amplitude order).
    void ColumnSelected(int column) override;
    void SetColumnTitle(int column, const QString& title);
    QString CellText(int row, int column) const override { return fData.CellText(row, column + 1); }
    int RowCount() const override { return int(fData.rows.size()); }
    QString RowTitle(int row) const override { return QString::number(row + 1); }
    QString ColumnTitle(int column) const override;
    QByteArray SaveText() const override { return fData.SaveText(); }
    // The d-star column (1) or the amplitude column (2), counted from 0.
    int OrderingColumn() const override { return fData.sortMode == 0 ? 1 : 2; }

private:
    THKLTableData fData;
};
