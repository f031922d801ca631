/*
 * Turns the cell signals of a QTableWidget into two signals an owner can act on, one for text
 * cells and one for a colour picked by double click. The table keeps no atoms: the owner fills the
 * cells and applies what the signals report. Two free functions give the cell text of an atom and
 * commit an open editor.
 */
#include "crystal/ui/TAtomTable.h"

#include <QApplication>
#include <QColorDialog>
#include <QHeaderView>
#include <QKeyEvent>

#include "core/ui/DialogRunner.h"
#include "crystal/model/TAtom.h"

TAtomTable::TAtomTable(QWidget* parent) : QTableWidget(parent)
{
    connect(this, &QTableWidget::cellDoubleClicked, this, &TAtomTable::handleCellDoubleClicked);
    connect(this, &QTableWidget::cellChanged, this, &TAtomTable::handleCellChanged);
}

void TAtomTable::SetupAtomColumns()
{
    setColumnCount(8);
    setHorizontalHeaderLabels({QStringLiteral("Symbol"), QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"),
                               QStringLiteral("DW"), QStringLiteral("OCC"), QStringLiteral("Radius"),
                               QStringLiteral("Color")});
    horizontalHeader()->setStretchLastSection(true);
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
}

// The swatch item is created on first use and made non-editable, so a double click opens the
// colour dialog and no text editor. setData raises cellChanged, which handleCellChanged drops for
// this column.
void TAtomTable::SetRowColor(int row, const QColor& color)
{
    QTableWidgetItem* swatch = item(row, kColorColumn);
    if (!swatch) {
        swatch = new QTableWidgetItem;
        swatch->setFlags(swatch->flags() & ~Qt::ItemIsEditable);
        setItem(row, kColorColumn, swatch);
    }
    swatch->setData(Qt::DecorationRole, color);
}

QColor TAtomTable::RowColor(int row) const
{
    const QTableWidgetItem* swatch = item(row, kColorColumn);
    return swatch ? swatch->data(Qt::DecorationRole).value<QColor>() : QColor();
}

void TAtomTable::handleCellChanged(int row, int column)
{
    // cellChanged also comes from setItem and setText, so filling text cells by code emits
    // textChanged too; an owner needs its own guard.
    if (column < 0 || column >= kColorColumn)
        return;
    if (const QTableWidgetItem* cell = item(row, column))
        emit textChanged(row, column, cell->text());
}

void TAtomTable::handleCellDoubleClicked(int row, int column)
{
    if (column != kColorColumn)
        return;
    // Only the signal carries the picked colour; the swatch stays as it was until SetRowColor is
    // called.
    QColorDialog dialog(RowColor(row), this);
    if (RunModalDialog(&dialog) == QDialog::Accepted)
        emit colorChanged(row, dialog.currentColor());
}

QString AtomSymbolText(const TAtom& atom)
{
    return QString::fromLatin1(atom.element ? atom.element : "") +
           QString::fromLatin1(atom.label, int(qstrnlen(atom.label, TAtom::kLabelSize)));
}

void CommitOpenCellEditor(QAbstractItemView* view)
{
    QWidget* editor = nullptr;
    // Climbs from the focus widget to the direct child of the viewport, since the focus can sit in
    // a part nested inside the editor.
    for (QWidget* w = QApplication::focusWidget(); w && !editor; w = w->parentWidget())
        if (w->parentWidget() == view->viewport())
            editor = w;
    // The focus may be elsewhere, for instance on a button just clicked, while an editor is still
    // open.
    if (!editor)
        for (QWidget* w : view->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && w->focusPolicy() != Qt::NoFocus)
                editor = w;
    if (!editor)
        return;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(editor, &tab);
}
