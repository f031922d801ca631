#include "diffraction/ui/TFourierTableWindow.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>

#include "core/Alerts.h"
#include "core/ui/SaveFileDialog.h"
#include "plots/GraphTextFile.h"

// Cells read straight from the rows, so a million reflections cost no items.
class TFourierTableModel : public QAbstractTableModel {
public:
    TFourierTableModel(const THKLTableData& data, QObject* parent) : QAbstractTableModel(parent), fData(data) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(fData.rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole)
            return fData.CellText(index.row(), index.column() + 1);
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role == Qt::FontRole && o == Qt::Horizontal && (section == 1 || section == 2)) {
            // The header of the ordering column is bold.
            QFont f;
            f.setBold((section == 1) == (fData.sortMode == 0));
            return f;
        }
        if (role != Qt::DisplayRole)
            return {};
        if (o == Qt::Horizontal)
            return section < int(fData.columnTitles.size()) ? fData.columnTitles[section] : QString();
        return QString::number(section + 1);
    }
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    void TitlesChanged() { emit headerDataChanged(Qt::Horizontal, 0, 4); }

private:
    const THKLTableData& fData;
};

TFourierTableWindow::TFourierTableWindow(const THKLTableData& data, const QString& title, int columnWidth)
    : TTable(5, 0, columnWidth, 20), fData(data)
{
    fTableModel = new TFourierTableModel(fData, this);
    View()->setModel(fTableModel);
    connect(View()->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { ColumnSelected(section + 1); });
    SetTitle(title);
    const int rows = RowCount();
    const int w = 6 * columnWidth, h = 20 * (rows + 1);
    resize(w <= 800 ? w + 16 : 816, h <= 700 ? h + 16 : 716);
}

void TFourierTableWindow::ColumnSelected(int column)
{
    if (fData.ColumnSelected(column))
        fTableModel->Reset();
}

void TFourierTableWindow::SetColumnTitle(int column, const QString& title)
{
    if (column < 1 || column > 5)
        return;
    fData.columnTitles[column - 1] = title;
    fTableModel->TitlesChanged();
}

void TFourierTableWindow::on_actionFileMenuAboutToShow()
{
    TTable::on_actionFileMenuAboutToShow();
    SetEnabled("actionSave_As", RowCount() > 0);
}

void TFourierTableWindow::doCommandSaveAs()
{
    QString path;
    if (!AskSaveFileName("Save Table As:", (windowTitle() + QStringLiteral(".txt")).toLatin1().constData(), &path,
                         kFileTypeText))
        return;
    QString error;
    if (!WriteTextFile(path, fData.SaveText(), error))
        ShowAlert(error);
}
