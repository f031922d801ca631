#pragma once
// "Angles Between Reflections": a square table of the angles between the
// shortest allowed reflections of a simulation's crystal (at most 64, ordered
// by |g|); rows and columns are the same reflections. File > Save As writes it
// as tab-separated text. Built once from the crystal and the specimen's
// scattering factors; later edits of the simulation do not change it.
#include "diffraction/ReflectionAngleList.h"
#include "diffraction/ui/TReflectionTableWindow.h"

class TReciprocalAngleTable : public TReflectionTableWindow {
    Q_OBJECT
public:
    TReciprocalAngleTable(const TCrystal& crystal, const TSpecimen& specimen);
    const TReflectionAngleList& List() const { return fList; }

    int RowCount() const override { return fList.Count(); }
    int ColumnCount() const override { return fList.Count(); }
    QString CellText(int row, int column) const override { return fList.CellText(row, column); }
    QString RowTitle(int row) const override { return fList.Title(row); }
    QString ColumnTitle(int column) const override { return fList.Title(column); }
    QByteArray SaveText() const override { return fList.SaveText(); }

private:
    TReflectionAngleList fList;
};
