/*
 * Shows image values or caller-set texts in a grid window and keeps its selection in step with
 * linked windows. The constructors build the grid before they touch the model or the view. The
 * user's selection leaves through doSelectionChanged and Send, a linked window's arrives through
 * HandleMessage, and fFollowing with the remembered row and column keeps the two from echoing.
 * TCell and title arguments count from 1, the model and the plain int cell calls from 0. Saving
 * distinguishes the held Image() from the model's image, which may be the table's own data.
 */
#include "plots/TTable.h"

#include "image/TImage.h"
#include "plots/ImageTableModel.h"
#include "core/Alerts.h"
#include "core/ui/SaveFileDialog.h"
#include "core/Utf8Cut.h"
#include "fileformats/ui/RawExport.h"
#include "plots/GraphTextFile.h"
#include "plots/TableText.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>

namespace {
// Filled by BuildGrid and emptied by the destructor, so it holds the living tables in the order
// they were built. It does not own them.
QList<TTable*> gTableWindows;
// The table constructed last, of whatever kind; none once it is closed.
TTable* gFrontTable = nullptr;
}

const QList<TTable*>& TableWindowList() { return gTableWindows; }

TTable* FrontTableWindow() { return gFrontTable; }

// Shared by all constructors and needed before any other call that uses fModel or fView.
void TTable::BuildGrid(int columnWidth, int rowHeight)
{
    SetKind(kKind);
    SetupMenuCallBacks();
    fModel = new TImageTableModel(this);
    fView = new QTableView(this);
    fView->setModel(fModel);
    // The lowered minimum lets callers choose sections smaller than the style would allow.
    fView->horizontalHeader()->setMinimumSectionSize(1);
    fView->verticalHeader()->setMinimumSectionSize(1);
    fView->horizontalHeader()->setDefaultSectionSize(columnWidth);
    fView->verticalHeader()->setDefaultSectionSize(rowHeight);
    // Fixed stops the user from dragging section borders; resizeSection in SetColumnWidth still
    // works.
    fView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setCentralWidget(fView);
    connect(fView, &QTableView::clicked, this,
            [this](const QModelIndex& index) { doClickTableEntry(index.row(), index.column()); });
    // The view gets its selection model for fModel from setModel, so these connections must come
    // after it. A model set later would bring a new selection model without them.
    connect(fView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TTable::doSelectionChanged);
    connect(fView->selectionModel(), &QItemSelectionModel::currentChanged, this, &TTable::doSelectionChanged);
    gTableWindows.append(this);
    gFrontTable = this;
}

QString TTable::GridRowTitle(int row) { return QStringLiteral("R%1").arg(row + 1); }

QString TTable::GridColumnTitle(int column) { return QStringLiteral("C%1").arg(column + 1); }

void TTable::NumberHeaders(const QString& rowPrefix)
{
    QStringList columnTitles, rowTitles;
    for (int j = 0; j < Columns(); ++j)
        columnTitles << GridColumnTitle(j);
    for (int i = 1; i <= Rows(); ++i)
        rowTitles << rowPrefix + QString::number(i);
    fModel->SetHeaderTitles(columnTitles, rowTitles);
}

void TTable::SizeToGrid()
{
    // One extra column and row leave room for the headers: 4 columns of 60 give a width of 300,
    // while 20 would give 1260 and are cut to 800.
    const int w = fView->horizontalHeader()->defaultSectionSize(), h = fView->verticalHeader()->defaultSectionSize();
    resize(std::min((Columns() + 1) * w, 800), std::min((Rows() + 1) * h, 700));
}

TTable::TTable(TImage* image, int columnWidth, int rowHeight)
{
    // The image is a table image from now on (the script's table entries
    // take only those).
    if (image)
        image->SetDisplayType(kTableDisplay);
    BuildGrid(columnWidth, rowHeight);
    AssignWindowTag(image ? image->WindowTagStart() : -1);
    SetImage(image);
    // Comes after the image is set, because the size follows from the model's row and column
    // counts.
    SizeToGrid();
}

// Takes columns first, whereas SetGrid and SetDimensions take rows first.
TTable::TTable(int columns, int rows, int columnWidth, int rowHeight)
{
    BuildGrid(columnWidth, rowHeight);
    AssignWindowTag(-1);
    fModel->SetGrid(rows, columns);
    NumberHeaders(QStringLiteral("R"));
    SizeToGrid();
}

// Takes over data: the array is deleted once the private image has been built from it, so it must
// come from new and not be used afterwards. That image goes to the model only and is not set as
// the window's held image. This constructor also shows the window itself.
TTable::TTable(TArray* data, int columnWidth, int rowHeight)
{
    BuildGrid(columnWidth, rowHeight);
    AssignWindowTag(-1);
    if (data) {
        fData = std::make_unique<TImage>(data, nullptr);
        delete data;
    }
    fModel->SetImage(fData.get());
    NumberHeaders(QString());
    SizeToGrid();
    TWindow::SetTitle(QStringLiteral("Fitted Gaussians"));
    show();
}

TTable::TTable()
{
    BuildGrid(60, 28);
    // Replaces the kind BuildGrid has just set, so it must follow that call. The grid gets its
    // size later, from SetDimensions.
    SetKind(kFilledKind);
    AssignWindowTag(-1);
}

void TTable::SetDimensions(int rows, int columns)
{
    fModel->SetGrid(rows, columns);
    // The remembered row belonged to the old grid; forgetting it lets the same row number be
    // reported again.
    fRememberedRow = -1;
    NumberHeaders(QString());
    SizeToGrid();
}

void TTable::SetColumnWidth(int width)
{
    fView->horizontalHeader()->setDefaultSectionSize(width);
    // Existing columns are resized one by one too, so that a width given to a single column
    // earlier does not survive.
    for (int c = 0; c < Columns(); ++c)
        fView->horizontalHeader()->resizeSection(c, width);
}

void TTable::SetTitle(const QString& text)
{
    TImage* image = Image();
    if (!image) {
        TWindow::SetTitle(text);
        return;
    }
    // With an image the text also becomes the image's name, cut to 255 bytes of UTF-8, and the
    // window shows the short name, " : " and that name. The save code relies on this form when it
    // takes the part after the colon.
    AssignWindowTag(image->WindowTagStart());
    const QString name = CutToUtf8Bytes(text, 255);
    image->SetName(name);
    TWindow::SetTitle(QString::fromLatin1(ShortName()) + QStringLiteral(" : ") + name);
}

TTable::~TTable()
{
    gTableWindows.removeAll(this);
    if (gFrontTable == this)
        gFrontTable = nullptr;
    // Linked lists and tables forget the selection of a closed table.
    int none = -1;
    // Sent while the table is still whole. The variable is set again before the second message
    // because receivers get a pointer to it and could have changed it.
    Send('sRow', &none);
    none = -1;
    Send('sCol', &none);
    // The model is a child object and outlives the members, fData among them, so it must let go of
    // the image first.
    fModel->SetImage(nullptr);
}

int TTable::Rows() const { return fModel->rowCount(); }

int TTable::Columns() const { return fModel->columnCount(); }

// The message and usually the value behind data live on the caller's stack, so a receiver must
// read them during the broadcast and not keep the pointer.
void TTable::Send(TCommandCode code, int* data)
{
    TMessage message(code, data);
    BroadcastMessage(message);
}

void TTable::SetEntry(TCell /*cell*/, float /*value*/) {}

// Without an image in the model, or with a cell outside 1 to Rows() and 1 to Columns(), it returns
// false and leaves *value untouched.
bool TTable::GetCellValue(TCell cell, float* value) const
{
    if (!fModel->Image() || cell.row < 1 || cell.column < 1 || cell.row > Rows() || cell.column > Columns())
        return false;
    *value = float(fModel->CellValue(cell.row - 1, cell.column - 1));
    return true;
}

void TTable::SetCellText(int row, int column, const QString& text) { fModel->SetCellText(row, column, text); }

// Cell {1, 1} is row 0, column 0 of the plain int version.
void TTable::SetCellText(TCell cell, const QString& text) { SetCellText(cell.row - 1, cell.column - 1, text); }

QString TTable::GetCellText(int row, int column) const { return fModel->CellText(row, column); }

QString TTable::GetCellText(TCell cell) const { return GetCellText(cell.row - 1, cell.column - 1); }

void TTable::SetRowTitle(int row, const QString& title)
{
    if (row < 1 || row > Rows())
        return;
    QStringList rows = fModel->RowTitles();
    // The list may be shorter than the grid, so it is padded before the index below is used. With
    // 2 titles and 5 rows, setting row 4 first adds R3, R4 and R5, then replaces R4.
    for (int i = int(rows.size()) + 1; i <= Rows(); ++i)
        rows << QStringLiteral("R%1").arg(i);
    rows[row - 1] = title;
    fModel->SetHeaderTitles(fModel->ColumnTitles(), rows);
}

void TTable::SetColumnTitle(int column, const QString& title)
{
    if (column < 1 || column > Columns())
        return;
    QStringList columns = fModel->ColumnTitles();
    // Missing titles are filled with what the header shows now, so setting one column does not
    // change the look of the others.
    for (int j = int(columns.size()); j < Columns(); ++j)
        columns << fModel->headerData(j, Qt::Horizontal).toString();
    columns[column - 1] = title;
    fModel->SetHeaderTitles(columns, fModel->RowTitles());
}

void TTable::SetColumnTitleNumber(int column, float value)
{
    // Rounds to a whole number, so 12.6 is titled "13".
    SetColumnTitle(column, QString::asprintf("%.0f", double(value)));
}

void TTable::SetRowTitleNumber(int row, float value) { SetRowTitle(row, QString::asprintf("%.0f", double(value))); }

QString TTable::GetRowTitle(int row) const
{
    return row >= 1 && row <= Rows() ? fModel->headerData(row - 1, Qt::Vertical).toString() : QString();
}

QString TTable::GetColumnTitle(int column) const
{
    return column >= 1 && column <= Columns() ? fModel->headerData(column - 1, Qt::Horizontal).toString() : QString();
}

void TTable::SelectCell(TCell cell)
{
    fSelectedCell = cell;
    fView->viewport()->update();
    // This message carries a pair counted from 0, unlike 'sRow' and 'sCol', which carry one number
    // counted from 1.
    int pair[2] = {cell.row - 1, cell.column - 1};
    Send('sCel', pair);
}

void TTable::FollowSelection(bool row, int index)
{
    // Selecting in the view fires the selection signals before the call returns; the flag makes
    // doSelectionChanged ignore them, so a selection made by code is not sent as if the user had
    // made it.
    fFollowing = true;
    if (row)
        fView->selectRow(index);
    else
        fView->selectColumn(index);
    fFollowing = false;
}

void TTable::SelectRow(int row)
{
    if (row < 1 || row > Rows())
        return;
    // Choosing the same row twice acts as a toggle of the memory: the first SelectRow(3) remembers
    // 3, the second -1, the third 3 again. The message goes out each time, and HandleMessage in a
    // linked table toggles in the same way.
    const bool again = row == fRememberedRow;
    FollowSelection(true, row - 1);
    fRememberedRow = again ? -1 : row;
    Send('sRow', &row);
    fView->viewport()->update();
}

void TTable::SelectColumn(int column)
{
    if (column < 1 || column > Columns())
        return;
    FollowSelection(false, column - 1);
    // Unlike rows, a column chosen by code is not remembered, so a later user selection of that
    // column is still reported.
    fRememberedColumn = -1;
    Send('sCol', &column);
    fView->viewport()->update();
}

void TTable::doClickTableEntry(int row, int column)
{
    // Remembered before the cell is sent, so a later selection signal for the same cell does not
    // send its row and column again.
    fRememberedRow = row + 1;
    fRememberedColumn = column + 1;
    SelectCell({row + 1, column + 1});
}

void TTable::doSelectionChanged()
{
    if (fFollowing)
        return;
    // Two signals of the view lead here, and comparing with the remembered values keeps one change
    // from being sent twice. Moving from row 2, column 3 to row 2, column 5 sends only 'sCol' with
    // 5. Without a current cell both numbers are 0.
    const QModelIndex current = fView->currentIndex();
    int row = current.isValid() ? current.row() + 1 : 0;
    int column = current.isValid() ? current.column() + 1 : 0;
    if (row != fRememberedRow) {
        // Remembered before sending, so a reply that arrives during the broadcast meets the new
        // state.
        fRememberedRow = row;
        Send('sRow', &row);
    }
    if (column != fRememberedColumn) {
        fRememberedColumn = column;
        Send('sCol', &column);
    }
}

bool TTable::HandleMessage(TMessage* message)
{
    // A null message leaves isRow false and is passed to the base class, as are messages with
    // other codes.
    const bool isRow = message && message->code == 'sRow';
    if (!message || (!isRow && message->code != 'sCol'))
        return TImageHolderWindow::HandleMessage(message);
    const int* data = message->DataAs<const int>();
    if (!data)
        return true;
    const int d = *data;
    // Numbers outside this grid are consumed without effect, among them the 0 that
    // doSelectionChanged sends when there is no current cell.
    if (d < 1 || d > (isRow ? Rows() : Columns()))
        return true;
    // A reference, so the code below updates whichever of the two memories the message concerns.
    int& remembered = isRow ? fRememberedRow : fRememberedColumn;
    if (d == remembered) {
        // A repeated number clears the memory but leaves the grid's selection as it is; the view
        // still scrolls to it below.
        remembered = -1;
    } else {
        // Remembered first, so the grid's own report sends nothing back.
        remembered = d;
        FollowSelection(isRow, d - 1);
    }
    fView->scrollTo(fModel->index(isRow ? d - 1 : 0, isRow ? 0 : d - 1));
    fView->viewport()->update();
    return true;
}

void TTable::HeldImageChanged()
{
    // Only a held image renames the window, but the model is told in either case, so a removed
    // image also leaves the grid.
    if (Image())
        RetitleWithName(Image()->GetName());
    fModel->SetImage(Image());
}

void TTable::UpdateDisplay() { fModel->Refresh(); }

void TTable::SetupMenuCallBacks()
{
    // The raw export gets a function instead of a pointer because BuildGrid runs before any image
    // is set; the function finds the image held when it is called.
    TImageHolderWindow::SetupMenuCallBacks();
    // The table's values as raw elements, as an image window writes them.
    ConnectRawExportItems(this, [this] { return Image(); });
}

QByteArray TTable::TableText() const
{
    // The model's image is used, not Image(), so a table built from its own array can be saved as
    // well.
    const TImage* values = fModel->Image();
    if (!values || !values->HasPixels() || !values->GetArray())
        return QByteArray();
    // The titles as the table shows them (a caller may have set its own).
    TTableText t;
    // The counts come from the table, not the image, because a complex image fills two columns per
    // pixel.
    t.rows = Rows();
    t.columns = Columns();
    for (int c = 1; c <= t.columns; ++c)
        t.columnTitles << GetColumnTitle(c);
    for (int r = 1; r <= t.rows; ++r)
        t.rowTitles << GetRowTitle(r);
    t.cells.reserve(size_t(t.rows) * size_t(t.columns));
    // Cells are stored row by row and counted from 0, while the title calls above count from 1.
    for (int r = 0; r < t.rows; ++r)
        for (int c = 0; c < t.columns; ++c)
            t.cells.push_back(fModel->CellValue(r, c));
    return TableAsText(t);
}

bool TTable::SaveAsText(const QString& path, QString& error) const
{
    const TImage* values = fModel->Image();
    if (!values || !values->HasPixels()) {
        error = QStringLiteral("The table holds no values to save");
        return false;
    }
    return WriteTextFile(path, TableText(), error);
}

void TTable::doCommandSave()
{
    // A bound image with a file is saved to it in its own format; otherwise
    // the table's values go to a text file.
    TImage* image = Image();
    // A file flag with an empty path also counts as having no file, so the user is asked for a
    // name.
    if (!image || !image->HasFile() || image->GetFilePath().isEmpty()) {
        doCommandSaveAs();
        return;
    }
    // A failed write has told the user and leaves the window modified.
    if (image->Save())
        SetModified(false);
}

void TTable::doCommandSaveAs()
{
    QString name;
    if (Image() && !Image()->GetName().isEmpty()) {
        name = Image()->GetName() + QStringLiteral(".txt");
    } else {
        // Without an image name the title serves, cut after its first colon, so "T1 : Fit"
        // proposes "Fit".
        name = windowTitle();
        const int colon = name.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            name = name.mid(colon + 1).trimmed();
    }
    QString path;
    if (!AskSaveFileName("Save Table As:", name.toLatin1().constData(), &path, kFileTypeText))
        return;
    QString error;
    if (!SaveAsText(path, error))
        ShowAlert(error);
}

void TTable::on_actionFileMenuAboutToShow()
{
    TImageHolderWindow::on_actionFileMenuAboutToShow();
    const TImage* image = Image();
    // Without a held image the states and labels set by the base class stand.
    if (!image)
        return;
    SetMenuEnabled("menuExport_Raw_Data_As", RefreshRawExportItems(this, image));
    const bool hasFile = image->HasFile();
    QString name = image->GetName();
    if (name.isEmpty()) {
        name = windowTitle();
        const int colon = name.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            name = name.mid(colon + 1).trimmed();
    }
    SetEnabled("actionSave", image->IsModified());
    // The label follows what doCommandSave will do: a direct write to the image's file, or a
    // dialog for a text file, hence the dots.
    SetActionText("actionSave", hasFile ? QStringLiteral("Save Image \"") + name + QStringLiteral("\"")
                                        : QStringLiteral("Save Table \"") + name + QStringLiteral("\"..."));
    // Values shown can always be written as text, file or not.
    const TImage* values = fModel->Image();
    SetEnabled("actionSave_As", hasFile || (values && values->HasPixels()));
    SetActionText("actionSave_As", QStringLiteral("Save Image As..."));
}

namespace {
// The five representation items of a table: raster with an image, table
// (checked), line plot, Argand plot of complex data, surface of real data.
void ApplyTableRepresentationRules(TTable* table, const char* const names[5])
{
    const TImage* image = table->Image();
    const bool complex = image && image->GetArray() && image->GetArray()->IsComplex();
    // The order must match the names passed in: raster, table, line plot, Argand, surface. An
    // image enables either the Argand or the surface item, not both; without an image both are
    // off.
    const bool enabled[5] = {image != nullptr, true, true, complex, image != nullptr && !complex};
    for (int i = 0; i < 5; ++i)
        if (QAction* a = table->FindAction(names[i])) {
            a->setEnabled(enabled[i]);
            a->setCheckable(true);
            a->setChecked(i == 1);
        }
}
} // namespace

void TTable::on_actionViewMenuAboutToShow()
{
    // The submenu is opened for use here, while the complex and colour modes are disabled for
    // tables.
    SetMenuEnabled("menuImage_Representation", true);
    SetMenuEnabled("menuComplex_Display_Mode", false);
    SetMenuEnabled("menuColor_Mode", false);
    // The create-from-image items act on an image window's view only.
    for (const char* a : {"actionCreateTable", "actionCreateLine_Plot", "actionCreateArgand_Plot",
                          "actionCreateSurfacePlot"})
        SetEnabled(a, false);
    // The position in this array selects the rule, so exchanging two names would give each the
    // other's state.
    static const char* const kViewAs[5] = {"actionViewAsRaster_Image", "actionViewAsTable", "actionViewAsLine_Plot",
                                           "actionViewAsArgand_Plot", "actionViewAsSurfacePlot"};
    ApplyTableRepresentationRules(this, kViewAs);
}

void TTable::on_actionDisplayTypeMenuAboutToShow()
{
    static const char* const kTypes[5] = {"actionRaster_Image", "actionTable", "actionLine_Plot", "actionArgand_Plot",
                                          "actionSurface_Plot"};
    ApplyTableRepresentationRules(this, kTypes);
}

void TTable::ShowAsResultTable(float best, float threshold)
{
    // An image without pixels or array leaves titles and marks as they were.
    const TImage* image = Image();
    if (!image || !image->HasPixels() || !image->GetArray())
        return;
    const TArray& a = *image->GetArray();
    QStringList columns, rows;
    for (int j = 1; j <= a.Width(); ++j)
        columns << QStringLiteral("F%1").arg(j);
    for (int i = 1; i <= a.Height(); ++i)
        rows << QStringLiteral("T%1").arg(i);
    fModel->SetHeaderTitles(columns, rows);
    // Gathered row by row, one number per pixel, which is the layout announced to the highlighter
    // by height and width. For a complex image these marks would not fit its doubled columns, so
    // they are not set.
    std::vector<float> values;
    values.reserve(size_t(a.Width()) * size_t(a.Height()));
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            values.push_back(a.At(x, y)[0]);
    // A complex image shows two columns per pixel; the real parts decide.
    if (!a.IsComplex())
        fModel->SetHighlight(::HighlightResults(values, a.Height(), a.Width(), best, threshold));
}
