#pragma once
#include "app/window/DocumentOpeners.h"
#include "app/floating/FloatingWindows.h"
// The one application object: names the program to the settings store, reads
// the running version, measures the machine, keeps the key-down flags, routes
// four-character commands, opens documents and runs the orderly quit.
#include "core/TCommander.h"
#include <QApplication>
#include <QSplashScreen>
#include <functional>

class VersionChecker;

class TSplashScreen : public QSplashScreen {
    Q_OBJECT
public:
    explicit TSplashScreen(const QPixmap& picture);
    int drawingState = 0;
protected:
    void drawContents(QPainter* painter) override;
};

class TQuorelApplication : public QApplication, public TCommander {
    Q_OBJECT
public:
    TQuorelApplication(int& argc, char** argv);
    ~TQuorelApplication() override;

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool IsQuitting() const { return fQuitting; }
    TSplashScreen* Splash() const { return fSplash; }
    // The file named on the command line, not yet opened.
    const QString& CommandLineFile() const { return fCommandLineFile; }
    // Opens it from the event loop, after the windows shown before this call.
    void OpenCommandLineFileWhenShown();
    // The application clipboard to the system clipboard, as a picture: the
    // system clipboard is emptied first, and filled when the clipboard holds
    // objects not exported since they changed. Marks the clipboard exported.
    static void ExportScrap();

signals:
    void fileopen(const QString& path);

public slots:
    void handleCommand(int code);
    void applicationChangedStatus(Qt::ApplicationState state);
    void showAboutScreen();
    void hideAboutScreen();
    void quitApplication();
    void hideAllVisibleTopLevelWidgets();
    void showAllVisibleTopLevelWidgets() {}
    void openFinderFile(const QString& path);
    void openRecentImageFile();
    void openRecentStructureFile();
    void doCommandOpenImage();
    void doCommandOpenSimulation();
    void doCommandOpenScriptFile();
    void doCommandNewImage();
    void doCommandNewScriptFile();
    // A stack from a numbered series of image files.
    void doCommandNewImageStack();
    void doCommandViewLogWindow();
    void doCommandViewAsRasterImage();
    void doCommandViewAsTable();
    void doCommandViewAsLinePlot();
    void doCommandViewAsArgandPlot();
    void doCommandViewAsSurfacePlot();
    void doCommandCreateTable();
    void doCommandCreateLinePlot();
    void doCommandCreateArgandPlot();
    void doCommandCreateSurfacePlot();
    void doCommandParseHDFFile();
    void doCommandDumpCIFFile();
    void doCommandPlayMovie();
    void DisplayClipBoard();
    void WriteScrapToClip();
    void checkVersion(bool ok);

private:
    TSplashScreen* fSplash = nullptr;
    VersionChecker* fChecker = nullptr;
    bool fQuitting = false;
    QString fCommandLineFile;
};

// Reads the version resource (up to three "%d" lines); 0.0.0 when missing.
void ReadRunningVersion();
// The chain of a command code: the application's listeners, the front
// window, the front display window (when it is another window), then the
// application's own codes. Answers the stage that took it.
enum class TCommandStage { Listener, FrontWindow, DisplayWindow, Application };
TCommandStage RouteApplicationCommand(TCommander* commander, int code);
// The whole chain of a code for the given commander (the application
// object's own, or a test's): its listeners, the windows, then the
// application's own codes. A code nobody takes is dropped silently.
void HandleApplicationCommand(TCommander* commander, int code);
// The log window: made when missing, else brought to the front.
void ViewLogWindow();
// Passes a code through the application's command chain; always true.
bool SendCommandToApplication(int code);
bool IsMouseButtonDown();
// Installs the window-backed alert, log and event handlers of core/Alerts.h.
void InstallGuiHandlers();
// The alert box as ShowAlert runs it (tests inspect it).
class QMessageBox;
QMessageBox* BuildAlertBox(const QString& text);

// Files the HDF5 inspector takes; no read-error alert is shown for them.
bool IsInspectorFile(const QString& path);
using TCommandHook = std::function<void()>;
void RegisterNewImageCommand(TCommandHook hook);
void RegisterNewScriptCommand(TCommandHook hook);

void OpenImageFromPath(const QString& path);
// File > Open Image: asks for a file and opens it as an image, or a result
// file of a simulation as its images.
void OpenImageFromDialog();
void OpenStructureFromPath(const QString& path);
// File > Parse CIF File...: asks for a CIF file and lists it into the log.
void DumpCIFFileFromDialog();
// The dispatch of openFinderFile: 1 structure, 2 image, 0 not opened automatically.
int FinderFileKind(const QString& path); // 1 structure, 2 image, 3 script, 0 other
bool IsScriptFileName(const QString& path); // ".txt", ".s", ".rtf"
void OpenScriptFromPath(const QString& path);
