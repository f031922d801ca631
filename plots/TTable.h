#pragma once
// The table window: a grid of numbers or texts. Bound to an image it shows
// the image's values (one row per image row, two columns per complex pixel)
// and holds the image until the image drops it; built from counts it is a
// grid of placeholder numbers that a result producer fills cell by cell.
//
// It tells its listeners what the user selects: 'sRow' (1-based row) and
// 'sCol' (1-based column) when they change, then 'sCel' (0-based row and
// column) for a clicked cell; it follows 'sRow' and 'sCol' sent by others
// without echoing them, and sends 'sRow' -1 and 'sCol' -1 when it closes.
// The data of each message points to an int (two for 'sCel').
#include "app/window/TImageHolderWindow.h"
#include "core/TCommander.h"
#include <cstdint>
#include <memory>

class QTableView;
class TArray;
class TImage;
class TImageTableModel;

class TTable : public TImageHolderWindow, public TCommander {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'iTbl';
    // Tables that a subclass fills itself (default constructor).
    static constexpr std::uint32_t kFilledKind = 'Tabl';
    // A cell counted from 1.
    struct TCell {
        int row = 0;
        int column = 0;
    };

    // The values of an image, titled "<tag> : <image name>".
    TTable(TImage* image, int columnWidth, int rowHeight);
    // Rows "R1".., columns "C1".., cell (k, l) counted from 0 showing 1000 k + l;
    // the cells can be edited.
    TTable(int columns, int rows, int columnWidth, int rowHeight);
    // The values of an array (owned; two columns per complex element), rows
    // "1".., columns "C1"..; no image is bound. Titled "Fitted Gaussians" and
    // shown.
    TTable(TArray* data, int columnWidth, int rowHeight);
    // An empty grid of kind 'Tabl' (columns 60 and rows 28 pixels) that the
    // subclass sizes with SetDimensions.
    TTable();
    ~TTable() override;

    // The titles of a numbered grid (counted from 0): rows "R1".., columns "C1"...
    static QString GridRowTitle(int row);
    static QString GridColumnTitle(int column);

    // A grid of numbered placeholder cells, rows "1".. and columns "C1"..,
    // the window sized to it.
    void SetDimensions(int rows, int columns);
    void SetColumnWidth(int width);
    // With a bound image: the table takes the image's tag number anew (the
    // first free one when it holds that number itself), the image takes the
    // text as its name and the window reads "<tag> : <text>". Without an
    // image the text is the window title.
    void SetTitle(const QString& text);
    void SetTitle(const char* text) { SetTitle(QString::fromUtf8(text ? text : "")); }

    QTableView* View() const { return fView; }
    TImageTableModel* Model() const { return fModel; }
    int Rows() const;
    int Columns() const;
    void UpdateDisplay() override;
    void SetupMenuCallBacks() override;

    // Called after a value of the bound image was written; the cells show the
    // image's values, so the window's next update shows it without more.
    virtual void SetEntry(TCell cell, float value);
    // The value behind a cell; false for a table without values or a cell
    // outside it (the output is then untouched).
    bool GetCellValue(TCell cell, float* value) const;
    // Cells counted from 0 (row, column) or 1 (TCell); outside the table
    // nothing is set and the text is empty.
    void SetCellText(int row, int column, const QString& text);
    void SetCellText(TCell cell, const QString& text);
    QString GetCellText(int row, int column) const;
    QString GetCellText(TCell cell) const;
    // Titles counted from 1; ignored outside the table.
    void SetRowTitle(int row, const QString& title);
    void SetColumnTitle(int column, const QString& title);
    QString GetRowTitle(int row) const;
    QString GetColumnTitle(int column) const;
    // The title is the number written "%.0f" (parameter values of a series).
    void SetColumnTitleNumber(int column, float value);
    void SetRowTitleNumber(int row, float value);

    // Remembers the cell and sends 'sCel'.
    virtual void SelectCell(TCell cell);
    // Select a row or column of the grid from code and send 'sRow' / 'sCol'
    // once; selecting the remembered row again forgets it.
    virtual void SelectRow(int row);
    virtual void SelectColumn(int column);
    virtual void RowSelected(int row) { SelectRow(row); }
    virtual void ColumnSelected(int column) { SelectColumn(column); }
    TCell SelectedCell() const { return fSelectedCell; }
    // Row and column last reported or followed, -1 for none.
    int RememberedRow() const { return fRememberedRow; }
    int RememberedColumn() const { return fRememberedColumn; }
    // 'sRow' and 'sCol' from a linked list or table.
    bool HandleMessage(TMessage* message) override;

    // Result tables: rows "T%d", columns "F%d", the best cell bold and the
    // cells beyond the threshold red.
    void ShowAsResultTable(float best = 1.0f, float threshold = 0.9f);

    // The table's text: "col/row" and the column titles as shown, then each
    // row's title and values.
    QByteArray TableText() const;
    // False with a message naming the file when it cannot be written.
    virtual bool SaveAsText(const QString& path, QString& error) const;

public slots:
    void doCommandSave() override;
    void doCommandSaveAs() override;
    void on_actionFileMenuAboutToShow() override;
    void on_actionViewMenuAboutToShow() override;
    void on_actionDisplayTypeMenuAboutToShow() override;
    // The grid's reports: a clicked cell (counted from 0) and a changed selection.
    void doClickTableEntry(int row, int column);
    void doSelectionChanged();

protected:
    void HeldImageChanged() override;

private:
    void BuildGrid(int columnWidth, int rowHeight);
    // The window's size for the grid: (columns + 1) column widths and (rows +
    // 1) row heights, at most 800 x 700, its position kept.
    void SizeToGrid();
    // Columns "C1".., rows rowPrefix + "1"...
    void NumberHeaders(const QString& rowPrefix);
    void Send(TCommandCode code, int* data);
    // The grid selects row or column index (from 0) without reporting it back.
    void FollowSelection(bool row, int index);

    QTableView* fView = nullptr;
    TImageTableModel* fModel = nullptr;
    // The values of a table built from an array (no bound image).
    std::unique_ptr<TImage> fData;
    TCell fSelectedCell;
    int fRememberedRow = -1;
    int fRememberedColumn = -1;
    bool fFollowing = false;
};

const QList<TTable*>& TableWindowList();
// The table window constructed most recently (image, result, peak or
// reflection table alike); null when it has been closed since, even while
// older tables are still open.
TTable* FrontTableWindow();
