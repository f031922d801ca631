/*
 * Connects a table view to rows that a derived window keeps itself. The model stores no cells: it
 * passes each request to the window's virtual functions, so the window's rows are the only copy. A
 * derived class fills its rows and then calls RowsChanged, which binds the model the first time
 * and resets it afterwards. Saving takes the text from the derived class's SaveText and writes it
 * to the chosen path.
 */
#include "diffraction/ui/TReflectionTableWindow.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QFont>
#include <QTableView>
#include <algorithm>

#include "core/Alerts.h"
#include "core/ui/SaveFileDialog.h"
#include "plots/GraphTextFile.h"
#include "plots/ImageTableModel.h"

class TReflectionTableModel : public QAbstractTableModel {
public:
    TReflectionTableModel(const TReflectionTableWindow& window, QObject* parent)
        : QAbstractTableModel(parent), fWindow(window)
    {
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // The table is flat, so a valid parent, which is a cell, has no children.
        return parent.isValid() ? 0 : fWindow.RowCount();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : fWindow.ColumnCount();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole)
            return fWindow.CellText(index.row(), index.column());
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::FontRole && fWindow.CellPointSize() > 0) {
            QFont f;
            f.setPointSize(fWindow.CellPointSize());
            return f;
        }
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        // With an ordering column set, every horizontal title gets a font, bold for that column
        // and plain for the others; at -1 the view keeps its own header font.
        if (role == Qt::FontRole && o == Qt::Horizontal && fWindow.OrderingColumn() >= 0) {
            QFont f;
            f.setBold(section == fWindow.OrderingColumn());
            return f;
        }
        if (role != Qt::DisplayRole)
            return {};
        return o == Qt::Horizontal ? fWindow.ColumnTitle(section) : fWindow.RowTitle(section);
    }
    // Nothing happens between the two calls because the window has already changed its rows; the
    // reset only makes the view drop what it knew and ask again.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    // The last section is held at 0 or above, since no columns would otherwise give -1.
    void TitlesChanged() { emit headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1)); }

private:
    const TReflectionTableWindow& fWindow;
};

TReflectionTableWindow::TReflectionTableWindow(int columns, int columnWidth, int rowHeight)
    : fColumns(columns)
{
    SetColumnWidth(columnWidth);
    View()->verticalHeader()->setDefaultSectionSize(rowHeight);
    SetDimensions(0, columns);
    // Created but not yet bound, because the row and title functions belong to the derived class,
    // whose constructor has not run.
    fRowsModel = new TReflectionTableModel(*this, this);
}

TReflectionTableWindow::~TReflectionTableWindow()
{
    // The rows are gone with the derived table: the view must not ask for them
    // while the window closes.
    View()->setModel(Model());
}

void TReflectionTableWindow::RowsChanged()
{
    // The model is bound once the derived table has its rows.
    if (View()->model() != fRowsModel)
        View()->setModel(fRowsModel);
    else
        fRowsModel->Reset();
}

void TReflectionTableWindow::ColumnTitlesChanged()
{
    fRowsModel->TitlesChanged();
}

void TReflectionTableWindow::SizeToRows(int columnWidth, int rowHeight)
{
    // One extra column and row leave room for the titles. Five columns of 80 give 6 * 80 + 40 =
    // 520 wide; 64 rows of 24 give 65 * 24 + 40 = 1600, cut to 700 high.
    const int w = (ColumnCount() + 1) * columnWidth + 40, h = (RowCount() + 1) * rowHeight + 40;
    resize(std::min(w, 800), std::min(std::max(h, 160), 700));
}

bool TReflectionTableWindow::SaveAsText(const QString& path, QString& error) const
{
    return WriteTextFile(path, SaveText(), error);
}

void TReflectionTableWindow::on_actionFileMenuAboutToShow()
{
    TTable::on_actionFileMenuAboutToShow();
    // Set after the base class has prepared the menu, so this state is the one that stands; an
    // empty table cannot be saved.
    SetEnabled("actionSave_As", RowCount() > 0);
}

void TReflectionTableWindow::doCommandSaveAs()
{
    QString path;
    if (!AskSaveFileName("Save Table As:", (windowTitle() + QStringLiteral(".txt")).toLocal8Bit().constData(), &path,
                         kFileTypeText) ||
        path.isEmpty())
        return;
    QString error;
    if (!SaveAsText(path, error))
        ShowAlert(error);
}
