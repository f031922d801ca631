/*
 * Shows a crystal's reflections in a table whose order is kept by fList, not by the widget. The
 * constructor builds the list once and fills the table from it. A click on a row header lets the
 * list re-sort itself, after which all cells are written again. Saving also goes through the list.
 */
#include "simulation/windows/TReciprocalSpaceTable.h"

#include <QHeaderView>
#include <QTableWidget>

#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "core/ui/SaveFileDialog.h"
#include "simulation/engine/TSpecimen.h"

TReciprocalSpaceTable::TReciprocalSpaceTable(const TSpecimen& specimen, float kilovolts, float gMax)
{
    // A specimen without a source crystal is itself used as the crystal, through its TCrystal
    // base.
    const TCrystal& crystal = specimen.sourceCrystal ? *specimen.sourceCrystal : static_cast<const TCrystal&>(specimen);
    fList.Build(crystal, specimen, kilovolts, gMax);
    fTable = new QTableWidget(this);
    fTable->setObjectName(QStringLiteral("reciprocalSpaceTable"));
    fTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fTable->horizontalHeader()->setDefaultSectionSize(80);
    fTable->verticalHeader()->setDefaultSectionSize(16);
    setCentralWidget(fTable);
    SetTitle(QStringLiteral("Reciprocal Space Data"));
    // Needs both the built list and the created table, so it comes after them.
    FillRows();
    connect(fTable->verticalHeader(), &QHeaderView::sectionClicked, this,
            &TReciprocalSpaceTable::OnColumnHeaderClicked);
    const QPoint at = PeekCascadePosition();
    setGeometry(at.x(), at.y(), 480, 400);
    SetupMenuCallBacks();
}

void TReciprocalSpaceTable::FillRows()
{
    // The widget's own sorting would move rows while they are filled.
    fTable->setSortingEnabled(false);
    const int rows = int(fList.Entries().size());
    // clear() also drops the header labels, which is why both sets of titles are set again on
    // every refill.
    fTable->clear();
    fTable->setRowCount(rows);
    fTable->setColumnCount(5);
    fTable->setHorizontalHeaderLabels(TReciprocalSpaceList::ColumnTitles());
    QStringList rowTitles;
    for (int r = 0; r < rows; ++r) {
        rowTitles << fList.RowTitle(r);
        const QStringList texts = fList.RowTexts(r);
        for (int c = 0; c < texts.size(); ++c)
            fTable->setItem(r, c, new QTableWidgetItem(texts[c]));
    }
    fTable->setVerticalHeaderLabels(rowTitles);
    fTable->setSortingEnabled(true);
}

void TReciprocalSpaceTable::OnColumnHeaderClicked(int section)
{
    // Section 0 is ignored, and the table is refilled only when the list reports true for the
    // chosen section.
    if (section > 0 && fList.ColumnSelected(section))
        FillRows();
}

void TReciprocalSpaceTable::on_actionFileMenuAboutToShow()
{
    TWindow::on_actionFileMenuAboutToShow();
    SetEnabled("actionSave_As", true);
    SetActionText("actionSave_As", QStringLiteral("Save As..."));
}

void TReciprocalSpaceTable::doCommandSaveAs()
{
    QString path;
    // The named byte array keeps the characters alive while the save dialog uses the pointer from
    // constData().
    const QByteArray name = (windowTitle() + QStringLiteral(".txt")).toLocal8Bit();
    if (!AskSaveFileName("Save the table as text:", name.constData(), &path, kFileTypeText) || path.isEmpty())
        return;
    QString error;
    if (!fList.SaveAsText(path, error))
        ShowAlert(error);
}
