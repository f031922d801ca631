#pragma once
// The table window of reflections of Fourier data (THKLTable, TCrystalDiffractionDataTable):
// one row per reflection, a click on the "d-star" header orders by d-star, on the
// "Amplitude" header by amplitude; Save As writes the rows as shown. The rows are a snapshot.
#include "diffraction/HKLTableData.h"
#include "diffraction/ui/TReflectionTableWindow.h"

class TFourierTableWindow : public TReflectionTableWindow {
    Q_OBJECT
public:
    TFourierTableWindow(const THKLTableData& data, const QString& title, int columnWidth);
    const THKLTableData& Data() const { return fData; }
    // Header sections counted from 0: 1 (d-star) and 3 (amplitude) order the rows.
    void ColumnSelected(int column) override;
    void SetColumnTitle(int column, const QString& title);
    QString CellText(int row, int column) const override { return fData.CellText(row, column + 1); }
    int RowCount() const override { return int(fData.rows.size()); }
    QString RowTitle(int row) const override { return QString::number(row + 1); }
    QString ColumnTitle(int column) const override;
    QByteArray SaveText() const override { return fData.SaveText(); }
    // The d-star column (1) or the amplitude column (3), counted from 0.
    int OrderingColumn() const override { return fData.sortMode == 0 ? 1 : 3; }
    int CellPointSize() const override { return 12; }

private:
    THKLTableData fData;
};
