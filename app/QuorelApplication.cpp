/*
 * Runs the program from start to quit and routes what the user asks for. The constructor installs
 * the handlers, reads the stored settings and connects the clipboard, update check and file
 * opening; the destructor saves the microscopes and clears the handlers. A command code passes
 * from the commander's listener to the front window, the front display window and last the
 * application. Files from dialogs, recent menus, the desktop or the command line are sorted by
 * suffix or command and handed to opener hooks, while the settings remember folders. Quitting asks
 * the windows first and deletes them only when none refuses.
 */
#include "app/QuorelApplication.h"
#include "app/window/ApplicationCommands.h"
#include "app/ViewAs.h"
#include "core/platform/ProcessorCount.h"
#include "image/TImage.h"
#include "app/services/AppGlobals.h"
#include "app/MicroscopeSettings.h"
#include "app/services/RecentFiles.h"
#include "app/services/Version.h"
#include "app/window/RecentFileActions.h"
#include "app/CifListingCommand.h"
#include "app/UpdateChecker.h"
#include "app/floating/ControlWindow.h"
#include "app/floating/ImageControlWindow.h"
#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "app/log/LogWindow.h"
#include "app/window/Scrap.h"
#include "app/window/TWindow.h"
#include "app/window/WindowRegistry.h"
#include "app/window/WindowsMenus.h"
#include "core/Alerts.h"
#include "core/platform/PhysicalMemory.h"
#include "core/DefaultFolder.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/hdf/HDFListing.h"
#include "imagewindow/dialogs/TRunCreateImageStackDialog.h"
#include "fileformats/ui/TVideoWindow.h"
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <memory>

namespace {
TCommandHook gNewImageHook, gNewScriptHook;
QStringList gElectronLines, gXRayLines;

// Returns at most count trimmed lines, each cut to 255 characters; blank lines are dropped and not
// counted. A resource that cannot be opened gives an empty list and a short one gives fewer lines,
// so a caller must not index up to count unchecked.
QStringList ReadNonEmptyLines(const QString& resource, int count)
{
    QStringList lines;
    QFile f(resource);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed().left(255);
        if (!line.isEmpty())
            lines << line;
        if (lines.size() == count)
            break;
    }
    return lines;
}

void AlertHandler(const QString& text)
{
    // The box has no parent, so this pointer is its only owner and frees it after the modal run.
    std::unique_ptr<QMessageBox> box(BuildAlertBox(text));
    RunModalDialog(box.get());
}

void ProcessEventsHandler() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// Returns the chosen file, or an empty string when the user cancels. With flagDialog set,
// gFileDialogOpen is true while the dialog runs, which keeps applicationChangedStatus from hiding
// the floating windows if the dialog makes the application inactive.
QString OpenFileName(const QString& title, const QString& folder, const QString& filter, bool flagDialog)
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, title, folder, filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (flagDialog)
        gFileDialogOpen = true;
    const int result = RunModalDialog(dialog.get());
    if (flagDialog)
        gFileDialogOpen = false;
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    return dialog->selectedFiles().first();
}

QString StoredFolder(const char* key)
{
    std::unique_ptr<QSettings> s(NewSettings());
    return s->value(QLatin1String(key)).toString();
}

// File dialogs start in the stored folder, or at home before the first use.
QString StoredFolderOrHome(const char* key)
{
    const QString folder = StoredFolder(key);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

// Takes the path of a file, not of a folder: /data/run/a.tif stores /data/run. A relative path is
// resolved against the current folder.
void StoreFolder(const char* key, const QString& file)
{
    std::unique_ptr<QSettings> s(NewSettings());
    s->setValue(QLatin1String(key), QFileInfo(file).absolutePath());
}
} // namespace

// The menu items follow: enabled once a layer registers the command.
void RegisterNewImageCommand(TCommandHook h)
{
    // The copy has to come first, since the next line may leave h empty by moving from it.
    gNewImageHook = h;
    RegisterApplicationCommand("actionNew_Image", std::move(h));
}

void RegisterNewScriptCommand(TCommandHook h)
{
    gNewScriptHook = h;
    RegisterApplicationCommand("actionNew_Script_File", std::move(h));
}

// The caller owns the box. If the picture resource is missing, the box keeps the standard
// information icon.
QMessageBox* BuildAlertBox(const QString& text)
{
    auto* box = new QMessageBox(QMessageBox::Information, QString(), text, QMessageBox::NoButton, nullptr,
                                Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    const QPixmap icon(QStringLiteral(":/Images/Quorel48.png"));
    if (!icon.isNull())
        box->setIconPixmap(icon);
    return box;
}

// The destructor of the application sets these handlers back to null, so a handler added here
// needs its reset there.
void InstallGuiHandlers()
{
    SetAlertHandler(&AlertHandler);
    SetProcessEventsHandler(&ProcessEventsHandler);
    SetShowLogHandler(&ShowLogWindow);
}

void ReadRunningVersion()
{
    gRunningVersion = TVersion{};
    QFile f(QStringLiteral(":/Datafiles/version.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return;
    int values[3] = {0, 0, 0};
    int n = 0;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        values[n] = line.toInt();
        // Stopping at three also keeps n inside values.
        if (++n == 3)
            break;
    }
    gRunningVersion = TVersion{values[0], values[1], values[2]};
}

TSplashScreen::TSplashScreen(const QPixmap& picture) : QSplashScreen(picture) {}

void TSplashScreen::drawContents(QPainter* painter)
{
    QSplashScreen::drawContents(painter);
    const QString version = AboutVersionText(gRunningVersion);
    // The text waits for drawingState 4, which the application sets once the version has been
    // read. The position is fixed to suit the picture, so a picture of another size needs other
    // coordinates.
    if (drawingState == 4 && !version.isEmpty()) {
        painter->setPen(Qt::white);
        painter->drawText(330, 380, version);
    }
}

TQuorelApplication::TQuorelApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // SendCommandToApplication drops codes while this pointer is null.
    gApplication = this;
    // The names are set before any settings are read, because a QSettings created without names of
    // its own takes them from the application object.
    setOrganizationName(QStringLiteral("Quorel Project"));
    setOrganizationDomain(QStringLiteral("quorel.invalid"));
    setApplicationName(QStringLiteral("Quorel"));
    // The program stays up with no window open; quitApplication is what ends it.
    setQuitOnLastWindowClosed(false);
    InstallGuiHandlers();
    ReadRunningVersion();
    const QPixmap picture(QStringLiteral(":/Images/QuorelScreen.png"));
    fSplash = new TSplashScreen(picture);
    fSplash->move(150, 150);
    if (!picture.isNull())
        fSplash->show();
    fSplash->drawingState = 4;
    // The splash may already be on screen without its version text, so it is painted again now
    // that the state allows the text.
    fSplash->repaint();
    LoadMicroscopeList();
    LoadDefaultMicroscope();
    gElectronLines = ReadNonEmptyLines(QStringLiteral(":/Datafiles/ElectronScatteringFactors.txt"), 98);
    gXRayLines = ReadNonEmptyLines(QStringLiteral(":/Datafiles/ScatteringFactors.txt"), 92);
    gPhysicalMemorySize = PhysicalMemoryBytes();
    connect(clipboard(), &QClipboard::dataChanged, this, &TQuorelApplication::WriteScrapToClip);
    // The destructor takes the exporter out again, together with the other handlers.
    SetScrapExporter(&TQuorelApplication::ExportScrap);
    gThreadCount = UsableThreadCount();
    const QString folder = StoredFolder("images/opendirectory");
    gDefaultImageFolder = folder.isEmpty() ? QDir::homePath() : folder;
    gHostByteOrder = 0x4949;
    // The timer fires only once the event loop runs, so a slow start leaves the splash up for
    // longer than three seconds.
    QTimer::singleShot(3000, this, &TQuorelApplication::hideAboutScreen);
    fChecker = new VersionChecker(this);
    connect(fChecker, &VersionChecker::finished, this, &TQuorelApplication::checkVersion);
    // StoredFolder simply reads a text setting, here the host for the update check. A checker that
    // does not start is deleted at once, and the null pointer keeps the delete in the destructor
    // harmless.
    if (!fChecker->Start(StoredFolder("updates/host"))) {
        delete fChecker;
        fChecker = nullptr;
    }
    connect(this, &QGuiApplication::applicationStateChanged, this, &TQuorelApplication::applicationChangedStatus);
    // Desktop requests and the command-line file both arrive through this signal, so they are
    // opened in the same way.
    connect(this, &TQuorelApplication::fileopen, this, &TQuorelApplication::openFinderFile);
    // Opened by OpenCommandLineFileWhenShown once the start-up windows are up,
    // so a question about the file has the program's windows behind it.
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) != QLatin1String("--quit"))
        fCommandLineFile = QString::fromLocal8Bit(argv[1]);
    // A filter on the application object sees the events of all objects in the main thread, so key
    // changes are noticed whichever widget has the focus.
    installEventFilter(this);
}

// The order matters: settings are saved and the floating windows closed while the alert and log
// handlers still work, and the handlers go afterwards so that later calls cannot reach a destroyed
// application. gApplication is cleared last, which turns SendCommandToApplication into a no-op.
TQuorelApplication::~TQuorelApplication()
{
    gQuitInProgress = true;
    SaveMicroscopeList();
    SaveDefaultMicroscope();
    delete fChecker;
    QWidget* floating[] = {gLogWindow, gToolWindow, gControlWindow, gInfoWindow, gImageControlWindow};
    for (QWidget* w : floating)
        if (w)
            w->close();
    delete fSplash;
    SetAlertHandler(nullptr);
    SetLogHandler(nullptr);
    SetProcessEventsHandler(nullptr);
    SetShowLogHandler(nullptr);
    SetScrapExporter(nullptr);
    gApplication = nullptr;
}

bool TQuorelApplication::event(QEvent* e)
{
    // Qt sends FileOpen when the desktop asks the program to open a document. Returning true ends
    // its handling here.
    if (e->type() == QEvent::FileOpen) {
        emit fileopen(static_cast<QFileOpenEvent*>(e)->file());
        return true;
    }
    return QApplication::event(e);
}

bool TQuorelApplication::eventFilter(QObject* watched, QEvent* e)
{
    // Keys are only observed: the flag follows press and release, and the event still goes on to
    // its target through the base class.
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        const bool down = e->type() == QEvent::KeyPress;
        switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Alt: SetAltKeyDown(down); break;
        case Qt::Key_Shift: SetShiftKeyDown(down); break;
        case Qt::Key_Space: SetSpaceKeyDown(down); break;
        case Qt::Key_Meta: SetMetaKeyDown(down); break;
        default: break;
        }
    }
    return QApplication::eventFilter(watched, e);
}

// Offers the code to one stage after another and returns the first that takes it. The later stages
// then never see the code. Application means that nobody took it and the caller has to act.
TCommandStage RouteApplicationCommand(TCommander* commander, int code)
{
    if (commander) {
        commander->MarkListenedCode(TCommandCode(std::uint32_t(code)));
        if (commander->Handled())
            return TCommandStage::Listener;
    }
    if (gFrontWindow && gFrontWindow->handleCommand(code))
        return TCommandStage::FrontWindow;
    // When both pointers name the same window, it has already declined the code and is not asked
    // twice.
    if (gFrontDisplayWindow && gFrontDisplayWindow != gFrontWindow && gFrontDisplayWindow->handleCommand(code))
        return TCommandStage::DisplayWindow;
    return TCommandStage::Application;
}

// Acts only on codes that no listener or window took. 'LogW' is carried out here and 'sytc' ends
// here without any action; other codes are tried as view codes and, failing that, go to the
// general code handler.
void HandleApplicationCommand(TCommander* commander, int code)
{
    if (RouteApplicationCommand(commander, code) != TCommandStage::Application)
        return;
    switch (std::uint32_t(code)) {
    case 'LogW': ViewLogWindow(); return;
    case 'sytc': return;
    default:
        if (RunApplicationViewCode(code))
            return;
        break;
    }
    RunApplicationCodeHandler(code);
}

void TQuorelApplication::handleCommand(int code) { HandleApplicationCommand(this, code); }

bool SendCommandToApplication(int code)
{
    if (gApplication)
        gApplication->handleCommand(code);
    // The result is true even when no application exists, so it does not tell whether anything
    // handled the code.
    return true;
}

bool IsMouseButtonDown() { return QGuiApplication::mouseButtons() != Qt::NoButton; }

void TQuorelApplication::applicationChangedStatus(Qt::ApplicationState state)
{
    // The log window is not in this list, so it stays visible when another program becomes active.
    QWidget* floating[] = {gToolWindow, gControlWindow, gInfoWindow, gImageControlWindow};
    switch (state) {
    case Qt::ApplicationHidden: hideAllVisibleTopLevelWidgets(); break;
    case Qt::ApplicationInactive:
        // An open file dialog can itself make the application inactive; hiding the floating
        // windows then would make them vanish under the user's eyes.
        if (!gFileDialogOpen)
            for (QWidget* w : floating)
                if (w)
                    w->hide();
        break;
    case Qt::ApplicationActive:
        for (QWidget* w : floating)
            if (w)
                w->show();
        break;
    default: break;
    }
}

void TQuorelApplication::hideAllVisibleTopLevelWidgets()
{
    for (QWidget* w : topLevelWidgets())
        if (w->isVisible())
            w->hide();
}

void TQuorelApplication::showAboutScreen()
{
    if (fSplash) {
        fSplash->move(150, 150);
        fSplash->show();
        fSplash->raise();
    }
}

void TQuorelApplication::hideAboutScreen()
{
    if (fSplash)
        fSplash->hide();
}

// Works in two passes. The first asks each window except the log and deletes nothing, so if the
// third of five windows refuses, the quit flags are reset and the method returns without having
// deleted one. The second pass deletes the windows, and only then is the event loop told to end.
void TQuorelApplication::quitApplication()
{
    SetAltKeyDown(false);
    fQuitting = true;
    gQuitInProgress = true;
    // The loop runs over a copy because a question may change gWindowList. The contains test comes
    // before the call on w, since a window that has left the list may already be deleted.
    const QList<TWindow*> snapshot = gWindowList;
    for (TWindow* w : snapshot)
        if (w != static_cast<TWindow*>(gLogWindow) && gWindowList.contains(w) && !w->ConfirmClose()) {
            fQuitting = false;
            gQuitInProgress = false;
            return;
        }
    // Taken afresh, as the list may have changed during the questions.
    const QList<TWindow*> second = gWindowList;
    for (TWindow* w : second)
        if (w != static_cast<TWindow*>(gLogWindow) && gWindowList.contains(w)) {
            // Already confirmed: close without asking a second time.
            w->SetModified(false);
            w->setAttribute(Qt::WA_DeleteOnClose, true);
            // Cuts the connections from the window's signals, so its destruction does not call
            // slots elsewhere during the quit.
            disconnect(w, nullptr, nullptr, nullptr);
            delete w;
        }
    quit();
}

void TQuorelApplication::ExportScrap()
{
    QClipboard* board = clipboard();
    board->clear();
    // A scrap without a picture, or with a null one, copies nothing, yet it counts as exported
    // afterwards.
    if (!IsScrapExported() && ScrapHasObjects())
        if (const QImage picture = ScrapPicture(); !picture.isNull())
            CopyImageToClipboard(picture);
    SetScrapExported(true);
}

// Runs on each clipboard change and copies from the clipboard to the scrap. A clipboard that holds
// no text gives an empty string.
void TQuorelApplication::WriteScrapToClip()
{
    if (const QClipboard* board = clipboard())
        PutTextOnScrap(board->text());
}

void TQuorelApplication::OpenCommandLineFileWhenShown()
{
    if (fCommandLineFile.isEmpty())
        return;
    // The zero timer puts the opening off until the event loop turns. The path is taken out of the
    // member before the signal goes out, so if two calls were pending, the second would emit an
    // empty path, which openFinderFile ignores.
    QTimer::singleShot(0, this, [this] {
        const QString path = fCommandLineFile;
        fCommandLineFile.clear();
        emit fileopen(path);
    });
}

void TQuorelApplication::DisplayClipBoard() { ShowClipboardWindow(); }

// The check finished: the comparison and, once per run, the offer.
void TQuorelApplication::checkVersion(bool ok) { CheckFinishedVersion(fChecker, ok); }

void TQuorelApplication::doCommandViewAsRasterImage() { ViewWindowImageAs(ViewAsTargetWindow(), kRasterDisplay); }
void TQuorelApplication::doCommandViewAsTable() { ViewWindowImageAs(ViewAsTargetWindow(), kTableDisplay); }
void TQuorelApplication::doCommandViewAsLinePlot() { ViewWindowImageAs(ViewAsTargetWindow(), kLinePlotDisplay); }
void TQuorelApplication::doCommandViewAsArgandPlot() { ViewWindowImageAs(ViewAsTargetWindow(), kArgandDisplay); }
void TQuorelApplication::doCommandViewAsSurfacePlot() { ViewWindowImageAs(ViewAsTargetWindow(), kSurfaceDisplay); }
// The create commands of windows without their own (the surface window's).
void TQuorelApplication::doCommandCreateTable() { CreateViewOfWindowImage(CreateViewSourceWindow(), kTableDisplay); }
void TQuorelApplication::doCommandCreateLinePlot() { CreateViewOfWindowImage(CreateViewSourceWindow(), kLinePlotDisplay); }
void TQuorelApplication::doCommandCreateArgandPlot() { CreateViewOfWindowImage(CreateViewSourceWindow(), kArgandDisplay); }
void TQuorelApplication::doCommandCreateSurfacePlot() { CreateViewOfWindowImage(CreateViewSourceWindow(), kSurfaceDisplay); }

void TQuorelApplication::doCommandViewLogWindow() { ViewLogWindow(); }

void ViewLogWindow()
{
    // An existing log window is brought to the front and marked in the window menus; otherwise
    // ShowLogWindow has to provide one.
    if (gLogWindow) {
        gLogWindow->MakeFront();
        gLogWindow->raise();
        UpdateWindowsMenus(gLogWindow);
    } else {
        ShowLogWindow();
    }
}

void TQuorelApplication::doCommandParseHDFFile()
{
    // The image folder only serves as the starting point; the folder of the chosen file is not
    // stored.
    const QString folder = StoredFolderOrHome("images/opendirectory");
    const QString path = OpenFileName(QStringLiteral("Open HDF File"), folder,
                                      QStringLiteral("Text Files (*.emd *.hdf *.h5 *.h4)"), true);
    if (!path.isEmpty())
        WriteHDFFileListingToLog(path);
}

void TQuorelApplication::doCommandDumpCIFFile() { DumpCIFFileFromDialog(); }

void DumpCIFFileFromDialog()
{
    const QString folder = StoredFolderOrHome("structurefile/opendirectory");
    const QString path = OpenFileName(QStringLiteral("Open CIF File"), folder, QStringLiteral("Text Files (*.cif)"), true);
    if (path.isEmpty())
        return;
    // This trial opening finds an unreadable file before the log is shown and gives the system's
    // own reason for it.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        ShowInformation(QStringLiteral("Unable to open file"), probe.errorString());
        return;
    }
    probe.close();
    DumpCIFFileToLog(path);
}

void TQuorelApplication::doCommandPlayMovie()
{
    const QString folder = StoredFolderOrHome("moviefile/opendirectory");
    const QString path = OpenFileName(QStringLiteral("Open Movie"), folder,
                                      QStringLiteral("Movie Files (*.mpg *.mpeg *.mp4 *.avi *.mov);;All Files (*)"), true);
    if (path.isEmpty())
        return;
    // Stored before the movie is opened, so the next dialog starts here even if this file does not
    // play.
    StoreFolder("moviefile/opendirectory", path);
    OpenMovieWindow(path);
}

void TQuorelApplication::doCommandNewImage()
{
    // Without a registered hook the command does nothing.
    if (gNewImageHook)
        gNewImageHook();
}

void TQuorelApplication::doCommandNewImageStack() { RunNewImageStackCommand(); }

void TQuorelApplication::doCommandNewScriptFile()
{
    if (gNewScriptHook)
        gNewScriptHook();
}

// ---- opening documents

static void ReportReadError(const QString& path);

// A file gone from its place is said so and leaves its recent list.
static bool DropMissingRecentFile(const QString& path, const char* recentKey, void (*updateMenus)())
{
    // A result of true tells the caller that the file is gone, the user knows and the lists and
    // menus are up to date, so it only has to return.
    if (QFileInfo::exists(path))
        return false;
    ShowAlert("The file no longer exists at the specified location");
    RemoveFromRecentFiles(QLatin1String(recentKey), path);
    updateMenus();
    return true;
}

// A path from the command line may be relative to the shell's folder; the
// recent lists keep it whole so the entry still opens from anywhere.
static QString FullPath(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// Sorts a path by the text after its last dot, ignoring case: 1 for a structure, 2 for an image, 3
// for a script, 0 for none of these. The match is exact, so run.CIF gives 1, scan.tif 2 and
// notes.txt 3, while scan.tiff and scan.emd give 0 although the image dialog offers them.
int FinderFileKind(const QString& path)
{
    const QString suffix = QFileInfo(path).fileName().section(QLatin1Char('.'), -1, -1, QString::SectionSkipEmpty);
    const QString name = QFileInfo(path).fileName();
    const QString s = name.contains(QLatin1Char('.')) ? name.mid(name.lastIndexOf(QLatin1Char('.')) + 1) : QString();
    Q_UNUSED(suffix);
    for (const char* t : {"at", "cif", "xyz"})
        if (s.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return 1;
    for (const char* t : {"dm3", "dm4", "mrc", "ser", "tif", "ebn", "dat"})
        if (s.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return 2;
    if (IsScriptFileName(path))
        return 3;
    return 0;
}

// Also decides in the image paths whether a file goes to the script opener, so a suffix added here
// is no longer treated as an image there.
bool IsScriptFileName(const QString& path)
{
    const QString s = QFileInfo(path).suffix();
    for (const char* t : {"txt", "s", "rtf"})
        if (s.compare(QLatin1String(t), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Scripts share the recent-file list with images.
void OpenScriptFromPath(const QString& path)
{
    if (path.isEmpty())
        return;
    if (DropMissingRecentFile(path, kRecentImagesKey, &UpdateAllRecentImageActions))
        return;
    const QString full = FullPath(path);
    // Only a missing opener is reported here. If an opener is set but returns false, no message
    // follows and the recent list stays as it was.
    if (!gScriptOpener) {
        ReportReadError(path);
        return;
    }
    StoreFolder("scripting/opendirectory", full);
    if (gScriptOpener(full)) {
        AddToRecentFiles(full);
        UpdateAllRecentImageActions();
    }
}

// The suffix only has to contain one of these texts, so hdf5 counts as well as hdf.
// OpenImageFromDialog uses the answer to leave out its read error when no image opener is set.
bool IsInspectorFile(const QString& path)
{
    const QString s = QFileInfo(path).suffix();
    return s.contains(QLatin1String("emd"), Qt::CaseInsensitive) || s.contains(QLatin1String("hdf"), Qt::CaseInsensitive)
        || s.contains(QLatin1String("h5"), Qt::CaseInsensitive);
}

void TQuorelApplication::openFinderFile(const QString& path)
{
    if (path.isEmpty())
        return;
    switch (FinderFileKind(path)) {
    case 1: OpenStructureFromPath(path); break;
    case 2: OpenImageFromPath(path); break;
    case 3: OpenScriptFromPath(path); break;
    default: {
        const QString name = QFileInfo(path).fileName();
        // The message shows the suffix as typed; a name without a dot leaves it blank.
        const QString s = name.contains(QLatin1Char('.')) ? name.mid(name.lastIndexOf(QLatin1Char('.')) + 1) : QString();
        ShowAlert(QStringLiteral("Quorel does not open automatically files of type ") + s);
        break;
    }
    }
}

static void ReportReadError(const QString& path)
{
    ShowAlert((QStringLiteral("Encountered an error reading the file ") + QFileInfo(path).fileName()).left(255));
}

void OpenImageFromPath(const QString& path)
{
    if (path.isEmpty())
        return;
    // Scripts are passed on before the missing-file check, because OpenScriptFromPath makes that
    // check itself and a second one would be needless.
    if (IsScriptFileName(path)) {
        OpenScriptFromPath(path);
        return;
    }
    if (DropMissingRecentFile(path, kRecentImagesKey, &UpdateAllRecentImageActions))
        return;
    const QString full = FullPath(path);
    // Stored before the attempt, so the folder is remembered even when the file does not open.
    StoreFolder("images/opendirectory", full);
    if (gImageOpener && gImageOpener(full)) {
        AddToRecentFiles(full);
        StoreFolder("images/opendirectory", full);
    } else if (!gImageOpener) {
        ReportReadError(path);
    }
    // Reached whether or not the file opened; only the early returns above leave the current tool
    // alone.
    SetCurrentTool(0);
}

void OpenStructureFromPath(const QString& path)
{
    if (path.isEmpty())
        return;
    if (DropMissingRecentFile(path, kRecentStructuresKey, &UpdateAllRecentStructureActions))
        return;
    const QString full = FullPath(path);
    // Has to precede the StoreFolder call below: an empty default image folder takes the folder of
    // the previous structure file, not of this one. It may stay empty if none was stored.
    if (gDefaultImageFolder.isEmpty())
        gDefaultImageFolder = StoredFolder("simulation/opendirectory");
    StoreFolder("simulation/opendirectory", full);
    if (!gStructureOpener) {
        ShowAlert("Error Reading the input file");
        return;
    }
    if (gStructureOpener(full)) {
        AddToRecentStructureFiles(full);
        StoreFolder("simulation/opendirectory", full);
        UpdateAllRecentStructureActions();
    }
}

void TQuorelApplication::openRecentImageFile()
{
    // The path travels in the data of the menu action. Called directly, the slot has no sender and
    // does nothing.
    if (auto* a = qobject_cast<QAction*>(sender()))
        OpenImageFromPath(a->data().toString());
}

void TQuorelApplication::openRecentStructureFile()
{
    if (auto* a = qobject_cast<QAction*>(sender()))
        OpenStructureFromPath(a->data().toString());
}

void TQuorelApplication::doCommandOpenImage() { OpenImageFromDialog(); }

// Sends the chosen file one of three ways: scripts to the script opener, suffixes containing pout,
// mout or iout to the result opener, and the rest to the image opener. Scripts leave before the
// image folder is stored, so they do not change where this dialog starts next time.
void OpenImageFromDialog()
{
    const QString folder = StoredFolderOrHome("images/opendirectory");
    const QString path = OpenFileName(QStringLiteral("Open Image File"), folder,
                                      QStringLiteral("Image Files (*.dat *.ebn *.tif *.tiff *.mrc *.dm3 *.dm4 *.raw "
                                                     "*.ser *.wav *.emd *.hdf *.h5 *.bin *.pout *.mout *.iout);;"
                                                     "Script Files (*.txt *.s *.rtf)"),
                                      true);
    if (path.isEmpty())
        return;
    if (IsScriptFileName(path)) {
        OpenScriptFromPath(path);
        return;
    }
    const QString suffix = QFileInfo(path).suffix();
    StoreFolder("images/opendirectory", path);
    if (suffix.contains(QLatin1String("pout"), Qt::CaseInsensitive) || suffix.contains(QLatin1String("mout"), Qt::CaseInsensitive)
        || suffix.contains(QLatin1String("iout"), Qt::CaseInsensitive)) {
        // Result files are not added to the recent list here, whatever the opener does.
        if (gResultOpener)
            gResultOpener(path);
        else
            ReportReadError(path);
        SetCurrentTool(0);
        return;
    }
    if (gImageOpener && gImageOpener(path)) {
        AddToRecentFiles(path);
        UpdateAllRecentImageActions();
    } else if (!gImageOpener && !IsInspectorFile(path)) {
        // An installed opener has already told the user why nothing opened.
        ReportReadError(path);
    }
    SetCurrentTool(0);
}

void TQuorelApplication::doCommandOpenSimulation()
{
    const QString folder = StoredFolderOrHome("simulation/opendirectory");
    // The folder is already the home folder when nothing is stored, so the default image folder
    // gets a usable value here even if the user then cancels.
    if (gDefaultImageFolder.isEmpty())
        gDefaultImageFolder = folder;
    const QString path = OpenFileName(QStringLiteral("Open Structure File"), folder,
                                      QStringLiteral("Structure Files (*.at *.cif *.xyz *.lay *.ems)"), false);
    if (path.isEmpty())
        return;
    StoreFolder("simulation/opendirectory", path);
    if (!gStructureOpener) {
        ShowAlert("Error Reading the input file");
        return;
    }
    // The recent list and its menus change only when the opener reports success.
    if (gStructureOpener(path)) {
        AddToRecentStructureFiles(path);
        UpdateAllRecentStructureActions();
    }
}

void TQuorelApplication::doCommandOpenScriptFile()
{
    const QString folder = StoredFolderOrHome("scripting/opendirectory");
    const QString path = OpenFileName(QStringLiteral("Open Script File..."), folder,
                                      QStringLiteral("Script Files (*.txt *.s *.rtf);;All Files (*)"), true);
    if (path.isEmpty())
        return;
    // OpenScriptFromPath stores the folder and does not test the suffix, so a file picked under
    // All Files is opened as a script too.
    OpenScriptFromPath(path);
}
