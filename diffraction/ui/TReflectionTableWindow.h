#pragma once
// The table windows of the reflection tools (reciprocal-space data, angle-search
// result, angles between reflections): a table window whose cells are read from
// the tool's own rows, so a hundred thousand reflections cost no items. Save As
// writes the tool's text, in the order the rows are shown.
#include "plots/TTable.h"

class TReflectionTableModel;

class TReflectionTableWindow : public TTable {
    Q_OBJECT
public:
    TReflectionTableWindow(int columns, int columnWidth, int rowHeight);
    ~TReflectionTableWindow() override;
    virtual int RowCount() const = 0;
    virtual int ColumnCount() const { return fColumns; }
    // Cells and titles counted from 0.
    virtual QString CellText(int row, int column) const = 0;
    virtual QString RowTitle(int row) const = 0;
    virtual QString ColumnTitle(int column) const = 0;
    virtual QByteArray SaveText() const = 0;
    // The title of the column the rows are ordered by is bold (no column: -1).
    virtual int OrderingColumn() const { return -1; }
    // Point size of the cells' text; 0 keeps the view's font.
    virtual int CellPointSize() const { return 0; }
    // False with a message naming the file when it cannot be written.
    bool SaveAsText(const QString& path, QString& error) const;

public slots:
    void on_actionFileMenuAboutToShow() override;
    void doCommandSaveAs() override;

protected:
    // After the rows changed order or content.
    void RowsChanged();
    // After column titles changed.
    void ColumnTitlesChanged();
    // Width and height for the rows, within the screen's usual bounds.
    void SizeToRows(int columnWidth, int rowHeight);

private:
    int fColumns = 0;
    TReflectionTableModel* fRowsModel = nullptr;
};
