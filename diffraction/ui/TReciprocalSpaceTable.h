#pragma once
// "Reciprocal Space Data": the reflections of a simulation's crystal up to a
// chosen |g| in a table window (h k l, d, |g|, |F|, extinction distance). A
// click on the header of column d or g orders the rows by |g|, of S.F. by |F|
// (strongest first), of Ex. by extinction distance; File > Save As writes the
// rows as tab-separated text in the order shown. Built once; later edits of the
// simulation do not change it. Interface thread only.
#include "diffraction/ReciprocalSpaceList.h"
#include "diffraction/ui/TReflectionTableWindow.h"

class TReciprocalSpaceTable : public TReflectionTableWindow {
    Q_OBJECT
public:
    explicit TReciprocalSpaceTable(TReciprocalSpaceList list);
    const TReciprocalSpaceList& List() const { return fList; }
    // A header click of column section (from 0): d and g order by |g|, S.F. by
    // |F|, Ex. by extinction distance; h k l does nothing.
    void OnColumnHeaderClicked(int section);
    // Sort key 1 |g|, 2 |F|, 3 extinction distance.
    void ColumnSelected(int key) override;

    int RowCount() const override { return fList.RowCount(); }
    QString CellText(int row, int column) const override { return fList.CellText(row, column); }
    QString RowTitle(int row) const override { return fList.RowTitle(row); }
    QString ColumnTitle(int column) const override { return TReciprocalSpaceList::ColumnTitles().value(column); }
    QByteArray SaveText() const override { return fList.SaveText(); }

private:
    TReciprocalSpaceList fList;
};

// Builds the list of a specimen (its source crystal's cell and atoms, its own
// scattering factors) off the interface thread, with a progress window and
// Stop when it takes long, and shows the table. Null when stopped or refused
// (then error says why; empty after Stop).
TReciprocalSpaceTable* OpenReciprocalSpaceTable(QWidget* parent, const TSpecimen& specimen, float kilovolts,
                                                float gMax, QString& error);
