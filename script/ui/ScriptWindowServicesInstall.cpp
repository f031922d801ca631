// The window side of the script's display, graph and window built-ins:
// graph windows, window frames, the image windows in stacking order, the
// script's progress window, the space key, the log and two dialogs.
#include "script/ui/ScriptWindowServicesInstall.h"
#include "app/log/LogWindow.h"
#include "core/TMessage.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/NumberDialogs.h"
#include "core/ui/TChooseTwoImagesDialog.h"
#include "app/window/TImageHolderWindow.h"
#include "app/window/WindowRegistry.h"
#include "image/TImage.h"
#include "stack/TSectionImage.h"
#include "imagewindow/ExtractMotifRecord.h"
#include "imagewindow/MotifExtraction.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/selections/TSelection.h"
#include "peaks/ui/PeakCommands.h"
#include "plots/TGraphWindow.h"
#include "plots/TGraphicsCircle.h"
#include "plots/TTable.h"
#include "script/interpreter/ScriptWindowServices.h"
#include <QApplication>
#include <algorithm>
#include <memory>
#include <new>
#include <QHeaderView>
#include <QTableView>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace script_window_services {

// Null for a null window or one that is not a graph; the callers below then do nothing or report
// failure.
TGraphWindow* Graph(TObjectHost* window) { return dynamic_cast<TGraphWindow*>(window); }

bool OpenGraph(TImage* image, int style, const QString* xUnit, const QString* yUnit)
{
    const int curves = image->GetDisplayType() == kArgandDisplay ? kArgandCurve : kRowCurves;
    auto* graph = new TGraphWindow(image, curves);
    // A negative style means none was asked for, and the graph keeps the one it was made with.
    if (style >= 0)
        graph->SetGraphStyle(style);
    // Units are set as a pair: with just one of them given, both labels stay as they are.
    if (xUnit && yUnit)
        graph->SetUnitLabels(*xUnit, *yUnit);
    graph->show();
    return true;
}

bool OpenGraphOfData(const QString& title, const TArray& x, const TArray& y, const QString& xUnit, const QString& yUnit)
{
    auto* graph = new TGraphWindow(title, x, y, xUnit, yUnit);
    graph->show();
    return true;
}

// Returns the graph's own image after the paste, not the added one. The error text is dereferenced
// for PasteGraph, so it must not be null; it stays untouched when the window is no graph.
TImage* AddGraph(TObjectHost* window, const TImage& added, QString* error)
{
    TGraphWindow* graph = Graph(window);
    if (!graph || !graph->PasteGraph(added, *error))
        return nullptr;
    return graph->Image();
}

void AddGraphCircle(TObjectHost* window, double x, double y, double radius, float red, float green, float blue)
{
    if (TGraphWindow* graph = Graph(window)) {
        // The colour parts run from 0 to 1, so 1, 0, 0 is pure red.
        graph->AddDisplayObject(new TGraphicsCircle(x, y, radius, QColor::fromRgbF(red, green, blue)));
        graph->update();
        if (QWidget* view = graph->centralWidget())
            view->update();
    }
}

void AddErrorBars(TObjectHost* window, const TArray& errors, int curve)
{
    if (TGraphWindow* graph = Graph(window))
        graph->AddErrorBars(errors, curve);
}

void SetGraphColors(TObjectHost* window, const TArray& colours)
{
    if (TGraphWindow* graph = Graph(window))
        graph->SetGraphColors(colours);
}

// A host is not itself known to be a widget, so the way to one leads through TWindow; null for
// other hosts.
QWidget* WindowWidget(TObjectHost* window)
{
    auto* w = dynamic_cast<TWindow*>(window);
    return w ? static_cast<QWidget*>(w) : nullptr;
}

// On false the frame keeps what the caller put in. The geometry leaves out the title bar and
// borders, as setGeometry in SetWindowFrame does, so a frame read here and written back fits the
// same window contents.
bool WindowFrame(TObjectHost* window, QRect* frame)
{
    QWidget* w = WindowWidget(window);
    if (!w)
        return false;
    *frame = w->geometry();
    return true;
}

void SetWindowFrame(TObjectHost* window, const QRect& frame)
{
    // Corners given in reverse order make a negative width or height; normalized swaps them before
    // the window is resized.
    if (QWidget* w = WindowWidget(window))
        w->setGeometry(frame.normalized());
}

TObject* CurrentSelection(TObjectHost* window)
{
    auto* w = dynamic_cast<TWindow*>(window);
    return w ? w->CurrentSelection() : nullptr;
}

void SetCurrentSelection(TObjectHost* window, const TDoubleRect& rect)
{
    auto* w = dynamic_cast<TWindow*>(window);
    if (!w)
        return;
    // An oval or polygon stays what it is and takes the rectangle.
    if (auto* selection = dynamic_cast<TSelection*>(w->CurrentSelection())) {
        selection->SetObjectRect(rect);
        // The region is derived from the rectangle, so it is renewed after the rectangle has
        // changed.
        selection->UpdateRegion();
    } else {
        // Reached when nothing is selected or the selected object is not a TSelection; a new
        // rectangle takes its place. It is told its window before the window receives it.
        auto* made = new TSelection(rect);
        made->SetCellAngle(90.0f);
        made->SetWindow(w);
        w->SetCurrentSelection(made);
    }
    w->update();
    if (QWidget* view = w->centralWidget())
        view->update();
}

// A window closed during a run is deleted only once the run has ended;
// until then its image is no longer found.
bool ClosedWindow(const QWidget* w) { return w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->isHidden(); }

// The front window's image comes first, the others follow in list order. With windows A, B, C and
// B in front the result is B, A, C; the loop skips the front window so that its image is not
// listed twice.
std::vector<TImage*> ShownImages()
{
    std::vector<TImage*> images;
    TImageWindow* front = FrontImageWindow();
    if (front && front->Image() && !ClosedWindow(front))
        images.push_back(front->Image());
    for (TImageWindow* w : ImageWindowList())
        if (w != front && w->Image() && !ClosedWindow(w))
            images.push_back(w->Image());
    return images;
}

std::vector<TImage*> FindableImages()
{
    std::vector<TImage*> images;
    // Runs over a copy, so the loop does not depend on the global list staying unchanged.
    for (TWindow* w : QList<TWindow*>(gWindowList)) {
        if (ClosedWindow(w))
            continue;
        TImage* image = nullptr;
        // The cast alone is not enough: Kind must match too, so a window derived from TImageWindow
        // with another kind is left out. Of the holder windows, graphs and tables count.
        if (auto* iw = dynamic_cast<TImageWindow*>(w); iw && w->Kind() == TImageWindow::kKind)
            image = iw->Image();
        else if (auto* holder = dynamic_cast<TImageHolderWindow*>(w);
                 holder && (w->Kind() == TGraphWindow::kKind || w->Kind() == TTable::kKind))
            image = holder->Image();
        if (image)
            images.push_back(image);
    }
    return images;
}

QString WindowTag(TObjectHost* window)
{
    auto* w = dynamic_cast<TWindow*>(window);
    // Upper case is for display and comparison in scripts; BindImageWindowTag ignores case, so
    // "a3" and "A3" reach the same window. A host that is no window gives an empty string.
    return w ? QString::fromLatin1(w->ShortName()).toUpper() : QString();
}

void CloseWindowAsking(TObjectHost* window)
{
    if (auto* w = dynamic_cast<TWindow*>(window))
        w->doCommandClose();
}

// Does not close the window: it clears the modified mark and frees the tag, and the closing is
// left to the caller.
void GiveUpWindow(TObjectHost* window)
{
    if (auto* w = dynamic_cast<TWindow*>(window)) {
        w->SetModified(false);
        w->ReleaseWindowTag();
    }
}

void UpdateDisplay(TObjectHost* window)
{
    if (auto* w = dynamic_cast<TWindow*>(window))
        w->UpdateDisplay();
}

bool UpdateGraphData(TObjectHost* window, bool resetRanges)
{
    TGraphWindow* graph = Graph(window);
    if (graph)
        graph->UpdateGraphData(resetRanges);
    // The pointer turns into the answer: true when the window was a graph, whatever the update
    // did.
    return graph;
}

bool TransformShownImage(TObjectHost* window, bool powerSpectrum)
{
    // An image window runs its own command and needs nothing more here; a graph is transformed and
    // then refreshed below.
    if (auto* imageWindow = dynamic_cast<TImageWindow*>(window)) {
        powerSpectrum ? imageWindow->doPowerSpectrum() : imageWindow->doCommandFFT();
        return true;
    }
    TGraphWindow* graph = Graph(window);
    if (!graph)
        return false;
    powerSpectrum ? graph->doPowerSpectrum() : graph->doFFT();
    // The transformed curve has other values than the one before, so the old axis ranges are given
    // up.
    graph->UpdateGraphData(true);
    return true;
}

// The script's progress window: a bar that runs back and forth while the
// script works, titled by the script.
QPointer<QWidget>& ProgressWindow()
{
    // The QPointer turns null when the window is deleted, including when the user closes it, so no
    // caller meets a dangling pointer.
    static QPointer<QWidget> window;
    return window;
}

void OpenProgress(const QString& title)
{
    QPointer<QWidget>& window = ProgressWindow();
    // One progress window at a time: a second call leaves the existing one alone, with its first
    // title.
    if (window)
        return;
    window = new QWidget(nullptr, Qt::Tool);
    // Deletion on close is what empties the pointer in ProgressWindow. Without it a closed window
    // would live on hidden, and the test above would keep a new one from opening.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("scriptProgressWindow"));
    window->setWindowTitle(title);
    auto* bar = new QProgressBar(window);
    bar->setRange(0, 0); // busy: a script reports no fraction done
    bar->setMinimumWidth(300);
    (new QVBoxLayout(window))->addWidget(bar);
    window->show();
}

// Does nothing when no progress window exists. RunScriptOfWindow reaches it after a successful
// run.
void CloseProgress()
{
    if (QPointer<QWidget>& window = ProgressWindow(); window)
        window->close();
}

// Key presses of the space bar seen by the application.
class TSpaceKeyWatch : public QObject {
public:
    using QObject::QObject;
    // True from a press of the space bar until its release or until the application loses the
    // focus.
    bool down = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            // A held key produces repeated events, on some platforms release and press pairs.
            // Counting them would make the state flicker while the key stays down.
            if (key->key() == Qt::Key_Space && !key->isAutoRepeat())
                down = event->type() == QEvent::KeyPress;
        } else if (event->type() == QEvent::ApplicationDeactivate) {
            // The release then goes to another application and would not be seen here, leaving the
            // key down for good.
            down = false;
        }
        // The watch just looks on: the base class returns false, so the event still reaches its
        // receiver.
        return QObject::eventFilter(watched, event);
    }
};

// Makes the filter on first use, with the application as parent; the application deletes it and
// the QPointer turns null. Before an application exists the result is null, which SpaceDown reads
// as not pressed.
TSpaceKeyWatch* SpaceWatch()
{
    static QPointer<TSpaceKeyWatch> watch;
    if (!watch && qApp) {
        watch = new TSpaceKeyWatch(qApp);
        qApp->installEventFilter(watch);
    }
    return watch;
}

// The answer is as fresh as the last events handled; during a run of a script window these come in
// through ScriptRunEvents.
bool SpaceDown() { return SpaceWatch() && SpaceWatch()->down; }

void ClearLog(bool save) { EmptyLogWindow(save); }

bool AskNumber(const QString& prompt, double initial, double* value)
{
    const QByteArray text = prompt.toUtf8();
    // The dialog works on a float, so about seven digits survive: an initial 16777217 becomes
    // 16777216. When the dialog is cancelled the caller's value stays unchanged.
    float number = float(initial);
    if (!EditPromptedFloat(text.constData(), &number)) // text that is not a number reads as 0
        return false;
    *value = number;
    return true;
}

// Null for no image and for an image shown in another kind of window, such as a graph; the dialog
// then starts without a choice there.
TImageWindow* ImageWindowOf(TImage* image)
{
    return image ? dynamic_cast<TImageWindow*>(image->GetWindow()) : nullptr;
}

// The two images are both input and output: going in they name the windows chosen at first, coming
// out they are the user's choice. Cancelling leaves them as they were; after acceptance either may
// be null.
bool AskTwoImages(const QString& prompt, const QString& title, TImage** first, TImage** second)
{
    auto* dialog = new TChooseTwoImagesDialog(ImageWindowOf(*first), ImageWindowOf(*second), nullptr);
    if (!prompt.isEmpty())
        dialog->SetPrompt(prompt.toUtf8().constData());
    if (!title.isEmpty())
        dialog->setWindowTitle(title);
    const bool ok = RunModalDialog(dialog) == QDialog::Accepted;
    if (ok) {
        TImageWindow *a = nullptr, *b = nullptr;
        dialog->GetChosenWindows(&a, &b);
        *first = a ? a->Image() : nullptr;
        *second = b ? b->Image() : nullptr;
    }
    // Deleted after the chosen windows have been read from it.
    delete dialog;
    return ok;
}

// Who follows the window's image hears of its new pixels; then it is shown afresh.
void AnnounceNewPixels(TImageWindow* imageWindow)
{
    // The message is built just when someone listens for it; the redraw below happens either way.
    if (imageWindow->HasListenerFor('chIM')) {
        TMessage changed('chIM', imageWindow->Image());
        imageWindow->BroadcastMessage(changed);
    }
    imageWindow->UpdateDisplay();
}

// A graph or table window holds a copy of any size in place of its image,
// which keeps the window's display type (a table entry is read only from a
// table image). A frame of a stack or a section stays with its stack or volume.
TImage* TakeCopyInHolderWindow(TImageHolderWindow* holder, const TImage& image)
{
    TImage* shown = holder->Image();
    if (!shown || !image.HasPixels() || shown->GetOwningStack() || shown->GetType() == TSectionImage::kSectionKind)
        return nullptr;
    std::unique_ptr<TImage> copy;
    // A copy too large for memory ends as a null result instead of an exception running through
    // the interpreter.
    try {
        copy = std::make_unique<TImage>(image);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    copy->SetName(image.GetName()); // the image's copy leaves the name behind
    copy->SetDisplayType(shown->GetDisplayType());
    holder->SetImage(copy.get());
    // Until here the unique_ptr frees the copy if a step throws. Once the holder has the image it
    // must let go, or the window would show a deleted image.
    return copy.release();
}

// Returns the image the window now shows, or null when it refuses. Callers must go on with the
// returned pointer, since a graph or table gets a new image object in place of its old one.
TImage* ShowInWindow(TObjectHost* window, const TImage& image)
{
    if (auto* holder = dynamic_cast<TImageHolderWindow*>(window))
        return holder->Kind() == TGraphWindow::kKind || holder->Kind() == TTable::kKind
                   ? TakeCopyInHolderWindow(holder, image)
                   : nullptr;
    auto* imageWindow = dynamic_cast<TImageWindow*>(window);
    if (!imageWindow || !imageWindow->TakeImageCopy(image))
        return nullptr;
    AnnounceNewPixels(imageWindow);
    return imageWindow->Image();
}

// For pixels already changed in the window's own image: nothing is copied, the window is redrawn
// and its listeners are told.
bool ImageChangedInPlace(TObjectHost* window)
{
    auto* imageWindow = dynamic_cast<TImageWindow*>(window);
    if (!imageWindow || !imageWindow->Image())
        return false;
    imageWindow->update();
    AnnounceNewPixels(imageWindow);
    return true;
}

TImage* AverageMotifWithTemplateOf(TObjectHost* window, const TImage& motifTemplate)
{
    auto* imageWindow = dynamic_cast<TImageWindow*>(window);
    if (!imageWindow)
        return nullptr;
    // A fresh record, so the extraction runs with the record's default settings and the given
    // template.
    TExtractMotifRecord record;
    return AverageMotifWithTemplate(imageWindow, &record, motifTemplate);
}

bool OpenTable(TImage* image, int columnWidth, int rowHeight)
{
    auto* table = new TTable(image, columnWidth, rowHeight);
    table->show();
    return true;
}

void RetitleTable(TObjectHost* window, const QString& name)
{
    // Kind is checked besides the type, so a window derived from TTable with a kind of its own
    // keeps its title.
    if (auto* table = dynamic_cast<TTable*>(window); table && table->Kind() == TTable::kKind)
        table->RetitleWithName(name);
}

TImage* FrontTableImage()
{
    TTable* table = FrontTableWindow();
    return table ? table->Image() : nullptr;
}

void SetUpFitTable(TObjectHost* host, const QStringList& columns, TPeakList* peaks, bool bothWays)
{
    auto* table = dynamic_cast<TTable*>(host);
    if (!table)
        return;
    // Without column titles the table keeps its cell and window size; the peak list is linked all
    // the same.
    if (!columns.isEmpty()) {
        // Fit tables have wider cells than plain image tables.
        constexpr int kFitColumnWidth = 80, kFitRowHeight = 24;
        table->SetColumnWidth(kFitColumnWidth);
        QHeaderView* rows = table->View()->verticalHeader();
        // The minimum is lowered first, so that the default height of 24 is not below the smallest
        // height allowed. A minimum already under 24 stays.
        rows->setMinimumSectionSize(std::min(rows->minimumSectionSize(), kFitRowHeight));
        rows->setDefaultSectionSize(kFitRowHeight);
        // One extra column and row leave room for the headers. Four columns and ten rows give 5 *
        // 80 = 400 by 11 * 24 = 264; ten columns would need 880 and are capped at 800.
        table->resize(std::min((table->Columns() + 1) * kFitColumnWidth, 800),
                      std::min((table->Rows() + 1) * kFitRowHeight, 700));
    }
    for (int c = 0; c < columns.size(); ++c)
        table->SetColumnTitle(c + 1, columns[c]);
    LinkPeakListWithTable(peaks, table, bothWays);
    table->update();
}

} // namespace script_window_services

void InstallScriptWindowServices()
{
    using namespace script_window_services;
    TScriptWindowServices s;
    s.openGraph = &OpenGraph;
    s.openGraphOfData = &OpenGraphOfData;
    s.addGraph = &AddGraph;
    s.addGraphCircle = &AddGraphCircle;
    s.addErrorBars = &AddErrorBars;
    s.setGraphColors = &SetGraphColors;
    s.windowFrame = &WindowFrame;
    s.setWindowFrame = &SetWindowFrame;
    s.windowSelection = &CurrentSelection;
    s.setWindowSelection = &SetCurrentSelection;
    s.shownImages = &ShownImages;
    s.findableImages = &FindableImages;
    s.windowTag = &WindowTag;
    s.closeWindowAsking = &CloseWindowAsking;
    s.giveUpWindow = &GiveUpWindow;
    s.updateDisplay = &UpdateDisplay;
    s.imageChangedInPlace = &ImageChangedInPlace;
    s.updateGraphData = &UpdateGraphData;
    s.transformShownImage = &TransformShownImage;
    s.openTable = &OpenTable;
    s.frontTableImage = &FrontTableImage;
    s.retitleTable = &RetitleTable;
    s.setUpFitTable = &SetUpFitTable;
    s.showInWindow = &ShowInWindow;
    s.averageMotifWithTemplate = &AverageMotifWithTemplateOf;
    s.openProgress = &OpenProgress;
    s.closeProgress = &CloseProgress;
    s.spaceDown = &SpaceDown;
    s.clearLog = &ClearLog;
    s.askNumber = &AskNumber;
    s.askTwoImages = &AskTwoImages;
    // Handed over once all entries are filled in; a service added to the struct needs its line
    // above to reach the interpreter.
    SetScriptWindowServices(s);
    // Starts the key watch now instead of at the first question, so a space bar already held by
    // then is known.
    SpaceWatch();
}

void CloseScriptProgressWindow() { script_window_services::CloseProgress(); }
