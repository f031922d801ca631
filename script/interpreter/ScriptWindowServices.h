#pragma once
// What the display, graph and window built-ins need of the window layer that
// the image and object seams do not give: graph windows and their curves,
// window frames, the image windows in stacking order, redrawing, the
// progress window, keys, the log and two questions. The script window layer
// installs them at start; headless every service is missing and the
// built-ins act as if no window were open (nothing shown, dialogs cancelled).
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

class TArray;
class TImage;
class TObject;
class TObjectHost;
class TPeakList;
struct TDoubleRect;

struct TScriptWindowServices {
    // A graph window owning the image; every curve gets the style (-1 keeps
    // the window's choice). Units are set when given. False when none opened.
    bool (*openGraph)(TImage* image, int curveStyle, const QString* xUnit, const QString* yUnit) = nullptr;
    // A graph window of its own copy of x and y rows.
    bool (*openGraphOfData)(const QString& title, const TArray& x, const TArray& y, const QString& xUnit,
                            const QString& yUnit) = nullptr;
    // Appends the rows of the image as curves; the window's new source image
    // (the old one is gone), or null with the reason.
    TImage* (*addGraph)(TObjectHost* graph, const TImage& added, QString* error) = nullptr;
    // A circle in data units over the graph.
    void (*addGraphCircle)(TObjectHost* graph, double x, double y, double radius, float red, float green,
                           float blue) = nullptr;
    void (*addErrorBars)(TObjectHost* graph, const TArray& errors, int curve) = nullptr;
    void (*setGraphColors)(TObjectHost* graph, const TArray& colours) = nullptr;

    // The window's frame on the screen; false without one.
    bool (*windowFrame)(TObjectHost* window, QRect* frame) = nullptr;
    void (*setWindowFrame)(TObjectHost* window, const QRect& frame) = nullptr;
    // The window's current selection (rectangle, oval or polygon), or null.
    TObject* (*windowSelection)(TObjectHost* window) = nullptr;
    // The window's selection becomes the rectangle (image pixels); a window
    // without one gets a new rectangular selection.
    void (*setWindowSelection)(TObjectHost* window, const TDoubleRect& rect) = nullptr;
    // The images shown in image windows, the frontmost first.
    std::vector<TImage*> (*shownImages)() = nullptr;
    // The images of the image, graph and table windows, in the order the
    // windows were opened: where a name or a tag is looked up.
    std::vector<TImage*> (*findableImages)() = nullptr;
    // The tag of the window ("A3").
    QString (*windowTag)(TObjectHost* window) = nullptr;
    // The window is marked unmodified and frees its tag number, about to close.
    void (*giveUpWindow)(TObjectHost* window) = nullptr;
    // Closes the window as its Close command does (a modified image offers
    // to be saved; the user may keep the window open).
    void (*closeWindowAsking)(TObjectHost* window) = nullptr;
    // The window redraws itself from its image (a surface view takes the
    // image's colour table again).
    void (*updateDisplay)(TObjectHost* window) = nullptr;
    // An image window whose image changed in place is repainted, tells whoever
    // follows its image ('chIM') and shows it afresh (its line traces follow);
    // false for other windows.
    bool (*imageChangedInPlace)(TObjectHost* window) = nullptr;
    // A graph window plots its image again (with resetRanges the shown
    // ranges are fitted to the data); false for other windows.
    bool (*updateGraphData)(TObjectHost* window, bool resetRanges) = nullptr;
    // The window's own Fourier transform (or power spectrum) command on its
    // image: an image window opens the result in a new window, a graph
    // window transforms its curves and plots them again; false for others.
    bool (*transformShownImage)(TObjectHost* window, bool powerSpectrum) = nullptr;

    // An image, graph or table window shows a copy of the image (of any
    // size) in place of its own and keeps owning what it shows; that image,
    // or null when the window cannot take it (some stack frames and volume
    // sections, a window of another kind).
    TImage* (*showInWindow)(TObjectHost* window, const TImage& image) = nullptr;
    // A table window of the given column width and row height owning the
    // image (which becomes a table image); false when none opened.
    bool (*openTable)(TImage* image, int columnWidth, int rowHeight) = nullptr;
    // The image of the table window constructed most recently (any table of
    // the program), or null when it is closed or holds no image.
    TImage* (*frontTableImage)() = nullptr;
    // A table window reads "<tag> : <name>" after setname renamed its image
    // (a rename of its own leaves a table's title); other windows: nothing.
    void (*retitleTable)(TObjectHost* window, const QString& name) = nullptr;
    // The table window of a fit's results gets its column titles (from the
    // first) and, with a peak list, the link to it: choosing a row selects
    // that peak, and with bothWays choosing a peak selects its row.
    void (*setUpFitTable)(TObjectHost* table, const QStringList& columns, TPeakList* peaks, bool bothWays) = nullptr;

    // The average of the image window's image about its peaks with the
    // template's size, into a copy of the template (the motif averaging of
    // the window); null after an alert when it cannot be made.
    TImage* (*averageMotifWithTemplate)(TObjectHost* window, const TImage& motifTemplate) = nullptr;

    void (*openProgress)(const QString& title) = nullptr;
    void (*closeProgress)() = nullptr;
    // The space bar is held down.
    bool (*spaceDown)() = nullptr;
    // Empties the log window, saving its text first when asked.
    void (*clearLog)(bool save) = nullptr;
    // A number typed by the user; false when cancelled.
    bool (*askNumber)(const QString& prompt, double initial, double* value) = nullptr;
    // Two shown images chosen by the user; false when cancelled.
    bool (*askTwoImages)(const QString& prompt, const QString& title, TImage** first, TImage** second) = nullptr;
};

void SetScriptWindowServices(const TScriptWindowServices& services);
const TScriptWindowServices& ScriptWindowServices();
