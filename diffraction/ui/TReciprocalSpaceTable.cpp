/*
 * Shows a finished reflection list and lets header clicks reorder it. OpenReciprocalSpaceTable
 * builds the list behind a progress window and moves it into a new table only on success. After
 * that a click runs from OnColumnHeaderClicked through ColumnSelected to the list, which does the
 * ordering, and RowsChanged makes the view read the rows again.
 */
#include "diffraction/ui/TReciprocalSpaceTable.h"

#include <QHeaderView>
#include <QTableView>

#include "core/ui/BackgroundWork.h"
#include "simulation/engine/TSpecimen.h"

TReciprocalSpaceTable::TReciprocalSpaceTable(TReciprocalSpaceList list)
    : TReflectionTableWindow(5, 80, 16), fList(std::move(list))
{
    SetTitle(QStringLiteral("Reciprocal Space Data"));
    RowsChanged();
    // The rows are ordered by the list itself, so what is saved is what is shown.
    View()->setSortingEnabled(false);
    connect(View()->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TReciprocalSpaceTable::OnColumnHeaderClicked);
    SizeToRows(80, 16);
}

void TReciprocalSpaceTable::OnColumnHeaderClicked(int section)
{
    // Indexed by section: 1 and 2 share key 1, so a click on either gives the same order, while
    // section 4 gives key 3. Section 0 is stopped by the test below.
    static const int kKeys[5] = {0, 1, 1, 2, 3};
    if (section > 0 && section < 5)
        ColumnSelected(kKeys[section]);
}

void TReciprocalSpaceTable::ColumnSelected(int key)
{
    // The view is reset only when the list returns true.
    if (fList.ColumnSelected(key))
        RowsChanged();
}

TReciprocalSpaceTable* OpenReciprocalSpaceTable(QWidget* parent, const TSpecimen& specimen, float kilovolts,
                                                float gMax, QString& error)
{
    const TCrystal& crystal =
        specimen.sourceCrystal ? *specimen.sourceCrystal : static_cast<const TCrystal&>(specimen);
    TReciprocalSpaceList list;
    error.clear();
    const bool built = RunWithProgressWindow(parent, QStringLiteral("Reciprocal Space Data"),
                                             QStringLiteral("Listing the reflections..."), [&](TWorkProgress& p) {
                                                 p.total = 1000;
                                                 return list.Build(crystal, specimen, kilovolts, gMax, error,
                                                                   &p.stop, &p.done);
                                             });
    if (!built)
        return nullptr;
    auto* table = new TReciprocalSpaceTable(std::move(list));
    table->show();
    return table;
}
