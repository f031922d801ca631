#pragma once
// "Reciprocal Space Data": the reflections of a simulation's crystal up to a
// chosen |g| in a table window (h k l, d, |g|, |F|, extinction distance). A
// click on the header of row 2, 3 or 4 re-sorts by |g|, |F| or extinction
// distance; File > Save As writes the rows as tab-separated text. Built once;
// later edits of the simulation do not change it. Interface thread only.
#include "app/window/TWindow.h"
#include "simulation/engine/ReciprocalSpaceList.h"

class QTableWidget;

class TReciprocalSpaceTable : public TWindow {
    Q_OBJECT
public:
    TReciprocalSpaceTable(const TSpecimen& specimen, float kilovolts, float gMax);
    const TReciprocalSpaceList& List() const { return fList; }
    QTableWidget* Table() const { return fTable; }
    // A header click of row section (from 0): sections 1..3 pick the sort key.
    void OnColumnHeaderClicked(int section);

public slots:
    void on_actionFileMenuAboutToShow() override;
    void doCommandSaveAs() override;

private:
    void FillRows();
    TReciprocalSpaceList fList;
    QTableWidget* fTable = nullptr;
};
