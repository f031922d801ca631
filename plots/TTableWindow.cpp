/*
 * Shows the values of a bound image in a Qt table view and saves them as tab-separated text.
 * HeldImageChanged points fModel at the current image, and the view draws from that model. Saving
 * runs from the menu commands through SaveAsText to TableText, which reads the image's array
 * directly, not the view. The constructor and destructor keep the list behind TableWindowList in
 * step with the windows that exist.
 */
#include "plots/TTableWindow.h"

#include "image/TImage.h"
#include "plots/ImageTableModel.h"
#include "core/Alerts.h"
#include "core/ui/SaveFileDialog.h"
#include "plots/GraphTextFile.h"
#include "plots/TableText.h"

#include <QHeaderView>
#include <QTableView>

namespace {
// Holds plain pointers and owns none of them; the order is that of construction.
QList<TTableWindow*> gTableWindows;
}

const QList<TTableWindow*>& TableWindowList() { return gTableWindows; }

TTableWindow::TTableWindow(TImage* image)
{
    SetKind(kKind);
    SetupMenuCallBacks();
    fModel = new TImageTableModel(this);
    fView = new QTableView(this);
    fView->setModel(fModel);
    // The minimum is lowered before the default sizes are set, because a style's own minimum could
    // be larger than the 16-pixel rows.
    fView->horizontalHeader()->setMinimumSectionSize(1);
    fView->verticalHeader()->setMinimumSectionSize(1);
    fView->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    fView->verticalHeader()->setDefaultSectionSize(kRowHeight);
    fView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setCentralWidget(fView);
    resize(560, 400);
    AssignWindowTag(image ? image->WindowTagStart() : -1);
    gTableWindows.append(this);
    // Binding comes last because HeldImageChanged dereferences fModel.
    SetImage(image);
}

TTableWindow::~TTableWindow()
{
    gTableWindows.removeAll(this);
    // The model is a child of the window, so Qt deletes it only in a base destructor, after this
    // body; it drops the image first.
    fModel->SetImage(nullptr);
}

void TTableWindow::HeldImageChanged()
{
    if (Image())
        SetTitle(Image()->GetName());
    // Null is passed on too, so the model lets go of an image the window no longer holds; the
    // title then stays as it was.
    fModel->SetImage(Image());
}

void TTableWindow::UpdateDisplay() { fModel->Refresh(); }

void TTableWindow::SetupMenuCallBacks() { TImageHolderWindow::SetupMenuCallBacks(); }

QByteArray TTableWindow::TableText() const
{
    TTableText t;
    const TImage* image = Image();
    if (!image || !image->HasPixels() || !image->GetArray())
        return QByteArray();
    const TArray& a = *image->GetArray();
    const bool complex = a.IsComplex();
    t.rows = a.Height();
    // A complex image 3 pixels wide and 2 high gives 6 columns and 12 cells.
    t.columns = a.Width() * (complex ? 2 : 1);
    for (int x = 1; x <= a.Width(); ++x) {
        if (complex)
            t.columnTitles << QStringLiteral("Real %1").arg(x) << QStringLiteral("Imag %1").arg(x);
        else
            t.columnTitles << QString::number(x);
    }
    for (int y = 1; y <= a.Height(); ++y)
        t.rowTitles << QStringLiteral("R%1").arg(y);
    t.cells.reserve(size_t(t.rows) * size_t(t.columns));
    // Row by row with the real part before the imaginary one, the order TableAsText indexes and
    // the titles above follow.
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const float* p = a.At(x, y);
            t.cells.push_back(p[0]);
            if (complex)
                t.cells.push_back(p[1]);
        }
    return TableAsText(t);
}

bool TTableWindow::SaveAsText(const QString& path, QString& error) const
{
    if (!Image() || !Image()->HasPixels()) {
        error = QStringLiteral("The table holds no values to save");
        return false;
    }
    return WriteTextFile(path, TableText(), error);
}

// No path is remembered, so saving asks for a file each time.
void TTableWindow::doCommandSave() { doCommandSaveAs(); }

void TTableWindow::doCommandSaveAs()
{
    QString name;
    if (Image() && !Image()->GetName().isEmpty()) {
        name = Image()->GetName() + QStringLiteral(".txt");
    } else {
        name = windowTitle();
        // Drops the tag in front of the name: "3 : Wave" suggests "Wave".
        const int colon = name.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            name = name.mid(colon + 1).trimmed();
    }
    QString path;
    // A cancelled dialog ends the command without an alert.
    if (!AskSaveFileName("Save Table As:", name.toLatin1().constData(), &path, kFileTypeText))
        return;
    QString error;
    if (!SaveAsText(path, error))
        ShowAlert(error);
}

void TTableWindow::on_actionFileMenuAboutToShow()
{
    TImageHolderWindow::on_actionFileMenuAboutToShow();
    const bool values = Image() && Image()->HasPixels();
    SetEnabled("actionSave_As", values);
    SetActionText("actionSave_As", QStringLiteral("Save As..."));
}

void TTableWindow::ShowAsResultTable(float best, float threshold)
{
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
    std::vector<float> values;
    values.reserve(size_t(a.Width()) * size_t(a.Height()));
    // Row by row: in a table 5 wide, the value at T2, F3 lands at index 1 * 5 + 2 = 7.
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            values.push_back(a.At(x, y)[0]);
    // A complex image shows two columns per pixel; the real parts decide.
    if (!a.IsComplex())
        fModel->SetHighlight(::HighlightResults(values, a.Height(), a.Width(), best, threshold));
}
