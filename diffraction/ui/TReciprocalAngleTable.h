#pragma once
// "Angles Between Reflections": a square table of the angles between the
// shortest allowed reflections of a simulation's crystal (at most 64, ordered
// by |g|); rows and columns are the same reflections. The grid is always
// 64 x 64: rows and columns beyond the reflections found keep the grid's
// numbered titles and cells. File > Save As writes it as tab-separated text.
// Built once from the crystal and the specimen's scattering factors; later
// edits of the simulation do not change it.
#include "diffraction/ReflectionAngleList.h"
#include "diffraction/ui/TReflectionTableWindow.h"

class TReciprocalAngleTable : public TReflectionTableWindow {
    Q_OBJECT
public:
    static constexpr int kSize = TReflectionAngleList::kMaxReflections;
    TReciprocalAngleTable(const TCrystal& crystal, const TSpecimen& specimen);
    const TReflectionAngleList& List() const { return fList; }

    int RowCount() const override { return kSize; }
    int ColumnCount() const override { return kSize; }
    QString CellText(int row, int column) const override;
    QString RowTitle(int row) const override;
    QString ColumnTitle(int column) const override;
    // Titles only when reflections were found ("col/row" first); every row
    // has 64 fields, empty beyond the reflections.
    QByteArray SaveText() const override;

private:
    bool Listed(int i) const { return i >= 0 && i < fList.Count(); }
    TReflectionAngleList fList;
};
