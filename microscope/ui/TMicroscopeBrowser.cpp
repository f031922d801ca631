/*
 * Shows microscope entries as table text and turns the edited text back into entries. EntryCells
 * writes an entry as seven cells and MicroscopeEntryFromCells reads them back, so both dialogs
 * rely on one cell order. The list dialog edits only its table: MicroscopeStore().list is replaced
 * as a whole once accept has read all rows, and only if fModified is set. The default microscope
 * goes through WriteDefault, on accept in the settings dialog but at once from the button in the
 * list dialog.
 */
#include "microscope/ui/TMicroscopeBrowser.h"

#include "core/Alerts.h"
#include "microscope/TMicroscope.h"
#include "microscope/ui/MicroscopeWindows.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Six digits hide the noise of a float widened to double: 0.6f arrives as 0.60000002 and shows as
// 0.6. A value that needs more digits is rounded in the text, so 1234567 reads 1.23457e+06.
QString MicroscopeCellText(double value) { return QString::number(value, 'g', 6); }

namespace microscope_browser {

// The order has to match the column headers of the list, the row headers of the default dialog and
// the cells passed to MicroscopeEntryFromCells. A field moved here must move in all of them.
QStringList EntryCells(const TMicroscopeListEntry& e)
{
    return {e.name,
            MicroscopeCellText(e.voltage),
            MicroscopeCellText(e.cs),
            MicroscopeCellText(e.cs5),
            MicroscopeCellText(e.focusSpread),
            MicroscopeCellText(e.divergence),
            MicroscopeCellText(e.aperture)};
}

void CommitEditing(QTableWidget* table)
{
    // A cell still being typed in is committed as the Tab key would.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(table, &tab);
    // If a cell editor still has the focus, moving it to the table makes the editor lose it, and
    // Qt's item delegate commits and closes an editor on focus loss.
    if (QWidget* editor = table->focusWidget(); editor && editor != table)
        table->setFocus();
}

void WriteDefault(const TMicroscopeListEntry& entry)
{
    const TMicroscopeStore& store = MicroscopeStore();
    // One call writes both microscopes, so both pointers are needed; if either is null, nothing is
    // written and the caller is not told.
    if (!store.defaultMicroscope || !store.reconstructionMicroscope)
        return;
    WriteDefaultMicroscope(entry, *store.defaultMicroscope, *store.reconstructionMicroscope);
}

} // namespace microscope_browser

namespace mb = microscope_browser;

TMicroscopeBrowser::TMicroscopeBrowser(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("List of Defined Microscopes"));
    auto* layout = new QVBoxLayout(this);
    fTable = new QTableWidget(0, 7, this);
    fTable->setObjectName(QStringLiteral("tableWidget"));
    fTable->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Voltage [kV]"),
                                       QStringLiteral("Cs [mm]"), QStringLiteral("Cs5 [mm]"),
                                       QStringLiteral("FocusSpread [A]"), QStringLiteral("Div. [mrad]"),
                                       QStringLiteral("Aperture [1/A]")});
    fTable->horizontalHeader()->setDefaultSectionSize(100);
    fTable->verticalHeader()->setStretchLastSection(true);
    layout->addWidget(fTable);
    auto* row = new QHBoxLayout;
    auto* add = new QToolButton(this);
    add->setObjectName(QStringLiteral("addRow"));
    add->setText(QStringLiteral("+"));
    fDelete = new QToolButton(this);
    fDelete->setObjectName(QStringLiteral("deleteRow"));
    fDelete->setText(QStringLiteral("-"));
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    font.setBold(true);
    add->setFont(font);
    fDelete->setFont(font);
    auto* setDefault = new QPushButton(QStringLiteral("Set as Default"), this);
    setDefault->setObjectName(QStringLiteral("pushButton"));
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    row->addWidget(add);
    row->addWidget(fDelete);
    row->addWidget(setDefault);
    row->addStretch();
    row->addWidget(box);
    layout->addLayout(row);
    resize(760, 268);
    setMinimumWidth(740);
    setMaximumWidth(760);

    fReady = false;
    if (const QList<TMicroscopeListEntry>* list = MicroscopeStore().list)
        for (const TMicroscopeListEntry& e : *list) {
            const int r = fTable->rowCount();
            fTable->insertRow(r);
            const QStringList cells = mb::EntryCells(e);
            for (int c = 0; c < 7; ++c)
                fTable->setItem(r, c, new QTableWidgetItem(cells[c]));
        }
    // From here on editTable counts changes. The signals are connected only below, so filling the
    // table neither marks it modified nor enables the delete button.
    fReady = true;
    fDelete->setEnabled(false);
    connect(box, &QDialogButtonBox::accepted, this, &TMicroscopeBrowser::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(setDefault, &QPushButton::pressed, this, &TMicroscopeBrowser::setAsDefault);
    connect(add, &QToolButton::clicked, this, &TMicroscopeBrowser::addMicroscope);
    connect(fDelete, &QToolButton::clicked, this, &TMicroscopeBrowser::deleteMicroscope);
    connect(fTable, &QTableWidget::itemChanged, this, &TMicroscopeBrowser::editTable);
    connect(fTable, &QTableWidget::itemSelectionChanged, this, &TMicroscopeBrowser::selectionChanged);
}

// A cell without an item counts as empty text. On failure fProblem holds the message, with rows
// counted from one, so row 0 is reported as Row 1; showing it is left to the caller.
bool TMicroscopeBrowser::RowEntry(int row, TMicroscopeListEntry& entry)
{
    QStringList cells;
    for (int c = 0; c < 7; ++c) {
        const QTableWidgetItem* item = fTable->item(row, c);
        cells << (item ? item->text() : QString());
    }
    QString error;
    if (!MicroscopeEntryFromCells(cells, entry, error)) {
        fProblem = QStringLiteral("Row %1: %2").arg(row + 1).arg(error);
        return false;
    }
    return true;
}

void TMicroscopeBrowser::accept()
{
    if (fModified) {
        mb::CommitEditing(fTable);
        // Every row is read before the list changes: a cell that is not a
        // number keeps the dialog open and the list as it was.
        QList<TMicroscopeListEntry> rows;
        for (int r = 0; r < fTable->rowCount(); ++r) {
            TMicroscopeListEntry e;
            if (!RowEntry(r, e)) {
                ShowAlert(fProblem);
                return;
            }
            rows.append(e);
        }
        // Assigned in one go after every row has parsed, so edits, additions and deletions take
        // effect together. Without a list in the store the dialog just closes.
        if (QList<TMicroscopeListEntry>* list = MicroscopeStore().list)
            *list = rows;
    }
    QDialog::accept();
}

// Works on the current row, which is -1 when there is none. The default is written at once, so a
// later Cancel does not take it back, and the list itself is not touched.
void TMicroscopeBrowser::setAsDefault()
{
    const int row = fTable->currentRow();
    if (row < 0)
        return;
    TMicroscopeListEntry e;
    if (!RowEntry(row, e)) {
        ShowAlert(fProblem);
        return;
    }
    mb::WriteDefault(e);
    if (MicroscopeStore().saveDefault)
        MicroscopeStore().saveDefault();
}

void TMicroscopeBrowser::addMicroscope()
{
    fModified = true;
    const int r = fTable->rowCount();
    const bool ready = fReady;
    // Lowered so that the setItem calls, which emit itemChanged, do not get past the check in
    // editTable; the old value is put back afterwards.
    fReady = false;
    fTable->insertRow(r);
    const TMicroscopeListEntry fresh{QStringLiteral("Name"), 300, 0.6f, 0, 20, 0.15f, 1.5f};
    const QStringList cells = mb::EntryCells(fresh);
    for (int c = 0; c < 7; ++c)
        fTable->setItem(r, c, new QTableWidgetItem(cells[c]));
    fReady = ready;
}

void TMicroscopeBrowser::deleteMicroscope()
{
    fModified = true;
    const int row = fTable->currentRow();
    if (row >= 0)
        fTable->removeRow(row);
}

void TMicroscopeBrowser::editTable()
{
    if (!fReady)
        return;
    fModified = true;
    fDelete->setEnabled(true);
}

// A selection counts like an edit: it enables the delete button and sets fModified, so accept then
// reads the whole table back.
void TMicroscopeBrowser::selectionChanged() { editTable(); }

TDefaultMicroscopeSettingsDialog::TDefaultMicroscopeSettingsDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Default Reconstruction Settings "));
    auto* layout = new QVBoxLayout(this);
    fTable = new QTableWidget(7, 1, this);
    fTable->setObjectName(QStringLiteral("tableWidget"));
    fTable->setHorizontalHeaderLabels({QStringLiteral("Settings")});
    fTable->setVerticalHeaderLabels({QStringLiteral("Microscope Name"), QStringLiteral("voltage [kV]"),
                                     QStringLiteral("Cs [mm]"), QStringLiteral("Cs-5 [mm]"),
                                     QStringLiteral("Focus Spread [A]"), QStringLiteral("Beam Divergence [mrad]"),
                                     QStringLiteral("Objective lens Aperture [1/A]")});
    fTable->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(fTable);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(box);
    setFixedSize(358, 296);
    static const TMicroscope fallback;
    const TMicroscope& m = MicroscopeStore().defaultMicroscope ? *MicroscopeStore().defaultMicroscope : fallback;
    const TMicroscopeListEntry e = EntryFromMicroscope(m);
    const QStringList cells = mb::EntryCells(e);
    for (int r = 0; r < 7; ++r)
        fTable->setItem(r, 0, new QTableWidgetItem(cells[r]));
    connect(box, &QDialogButtonBox::accepted, this, &TDefaultMicroscopeSettingsDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The open editor is committed first, or text just typed would be missing from the cells read
// below. Text that does not parse raises an alert and leaves the dialog open with the default
// unchanged.
void TDefaultMicroscopeSettingsDialog::accept()
{
    mb::CommitEditing(fTable);
    QStringList cells;
    for (int r = 0; r < 7; ++r)
        cells << (fTable->item(r, 0) ? fTable->item(r, 0)->text() : QString());
    TMicroscopeListEntry e;
    if (!MicroscopeEntryFromCells(cells, e, fProblem)) {
        ShowAlert(fProblem);
        return;
    }
    mb::WriteDefault(e);
    QDialog::accept();
}
