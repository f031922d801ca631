#pragma once
// What the image's mouse, key and context-menu handling needs of modules
// built above it: the application's key flags and tool, the clipboard, the
// kind of the window showing the image, the image window's menu slots, the
// line-trace tool and simulated images. Each module installs its part at
// start; a missing hook leaves that step out (headless, in tests).
#include <QString>
#include <cstdint>

class QAction;
class QContextMenuEvent;
class QPoint;
class QRect;
class TImage;
class TObject;
class TObjectHost;

// The context-menu entries of an image shown in an image window; entries
// that the image does not offer are null.
struct TImageWindowMenuActions {
    QAction* displayMode[5] = {}; // modulus, phase, modulus square, real, imaginary
    QAction* extract[5] = {};     // real, imaginary, modulus, modulus square, phase
    QAction* copy = nullptr;
    QAction* paste = nullptr;
    QAction* pasteInto = nullptr;
};

// What the user chose in an image's context menu.
enum class TImageMenuChoice {
    None,
    DisplayModulus, DisplayPhase, DisplayModulusSquare, DisplayReal, DisplayImaginary,
    ShowCopy, Info, LiveMicroscopeControl, OverlayAtoms
};

// What the context menu shows of an image.
struct TImageMenuContent {
    bool inImageWindow = false; // the image window's own entries, wired to its slots
    bool complex = false;
    int complexDisplayMode = 0; // 1..5
    bool simulated = false;     // live control and atom overlay
    bool liveEnabled = false;
    bool overlayChecked = false;
    bool pasteEnabled = false;
    bool pasteIntoPossible = false;
};

struct TImageEventHooks {
    // The kind code of a window ('iwnd' image window, 'dspl' simulation
    // display ...); 0 for anything else.
    std::uint32_t (*windowKind)(TObjectHost* window) = nullptr;
    bool (*altKeyDown)() = nullptr;
    bool (*shiftKeyDown)() = nullptr;
    void (*setCurrentTool)(int tool) = nullptr;
    // The first object of the application clipboard, or null.
    TObject* (*firstScrapObject)() = nullptr;
    // Shows the context menu (the window layer, image/ui) and returns the
    // choice; without it images have no context menu.
    TImageMenuChoice (*runContextMenu)(TImage* image, const TImageMenuContent& content,
                                       QContextMenuEvent* event) = nullptr;
    // Connects the entries to the slots of the image window shown as window.
    void (*connectImageWindowMenu)(TObjectHost* window, const TImageWindowMenuActions& actions) = nullptr;

    // Line traces (the selections module): a new unfinished trace started at
    // a point of the image, and its end (true: kept, now listening to the
    // image's 'chIM'; false: too short, the caller deletes it).
    TObject* (*createLineTrace)(const QPoint& start, TImage* image) = nullptr;
    bool (*finishLineTrace)(TObject* trace, TImage* image) = nullptr;

    // Simulated images ('simg', the simulation module).
    void (*showLiveMicroscopeControl)(TImage* image) = nullptr;
    bool (*overlayAtoms)(TImage* image) = nullptr;
    void (*setOverlayAtoms)(TImage* image, bool on) = nullptr;

    // A plain document window titled title, sized rect, whose display list
    // takes the object.
    void (*openObjectWindow)(TObject* object, const QRect& rect, const QString& title) = nullptr;
};

void SetImageEventHooks(const TImageEventHooks& hooks);
const TImageEventHooks& ImageEventHooks();

// The zoom tool's factor by the modifier keys: 1.1, Shift 2, Alt 1/1.1,
// Alt and Shift 0.5.
float ZoomToolFactor(bool alt, bool shift);
// Whether "Paste Into" applies: the object is a raster image ('imag', 'sect'
// or 'stkI') strictly narrower and lower than the target.
bool PasteIntoPossible(TImage* target, TObject* scrapObject);
