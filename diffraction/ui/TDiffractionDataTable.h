#pragma once
// The reflections of a plane group, symmetrised: [h,k], d*, amplitude, phase and
// the include and use-phase flags; a click on the "d-star" or "Amplitude" column
// title sorts by it, and Save As writes the rows as tab-separated text.
#include "diffraction/DiffractionDataRows.h"
#include "plots/TTable.h"

class TPlaneGroupAnalysisData;

class TDiffractionDataTable : public TTable {
    Q_OBJECT
public:
    TDiffractionDataTable(const QString& title, const TPlaneGroupAnalysisData& data, int planeGroup, bool friedel);

    const TDiffractionDataRows& Rows() const { return fRows; }
    // 1-based: 2 sorts by d*, 3 by amplitude, unless already so sorted.
    void ColumnSelected(int column) override;
    bool SaveAsText(const QString& path, QString& error) const override;
    void FillCells();
    void on_actionFileMenuAboutToShow() override;

private:
    TDiffractionDataRows fRows;
};
