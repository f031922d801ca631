// What an image does with the mouse, the wheel, keys and its context menu.
#include "image/TImage.h"
#include "core/TMessage.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <memory>

#include "core/Rounding.h"
#include "core/TObjectInfo.h"
#include "image/ImageEventSeams.h"
#include "image/ImageSeams.h"

namespace {

// Tool numbers reach the mouse handlers as plain ints; a number without a branch here ends in the
// handlers' default results.
constexpr int kPointerTool = 0;
constexpr int kZoomTool = 1;
constexpr int kHandTool = 19;
constexpr int kLineTraceTool = 26;

// These codes are multi-character literals. Their integer value is implementation-defined, so a
// kind must be compared with a code spelled the same way, not with a number worked out by hand.
constexpr std::uint32_t kImageWindowKind = 'iwnd';
constexpr std::uint32_t kSimulationDisplayKind = 'dspl';
constexpr std::uint32_t kSimulatedImageKind = 'simg';
constexpr TCommandCode kImageChanged = 'chIM';
constexpr int kProjectedPotentialResult = 4;

// Either source is enough: the hook's view of the keyboard or the modifiers stored in the event.
// With a null event the hook alone decides, and without a hook the event does.
bool AltDown(const QInputEvent* event)
{
    const TImageEventHooks& h = ImageEventHooks();
    return (h.altKeyDown && h.altKeyDown()) || (event && event->modifiers().testFlag(Qt::AltModifier));
}

bool ShiftDown(const QInputEvent* event)
{
    const TImageEventHooks& h = ImageEventHooks();
    return (h.shiftKeyDown && h.shiftKeyDown()) || (event && event->modifiers().testFlag(Qt::ShiftModifier));
}

// Gives 0 when there is no window or no hook, so comparisons with the window kinds above simply
// fail.
std::uint32_t KindOfWindow(TObjectHost* window)
{
    const TImageEventHooks& h = ImageEventHooks();
    return window && h.windowKind ? h.windowKind(window) : 0;
}

} // namespace

// Alt inverts the direction and Shift picks the coarse step. The factors are reciprocal pairs (2
// and 0.5, 1.1 and 1 / 1.1), so one step in and one step out multiply to 1, apart from rounding.
float ZoomToolFactor(bool alt, bool shift)
{
    if (alt)
        return shift ? 0.5f : 1.0f / 1.1f;
    return shift ? 2.0f : 1.1f;
}

bool TImage::MouseDown(QMouseEvent* event, int tool)
{
    // An installed callback replaces the built-in behaviour completely, and its result is returned
    // as it is. The move, double-click, key and context menu handlers follow the same rule.
    if (fMouseDownCallback)
        return fMouseDownCallback(this, event, tool);
    switch (tool) {
    case kPointerTool: {
        if (!fSelection)
            return false;
        const QPoint p = event->position().toPoint();
        if (fSelection->Contains(p)) {
            // The flag is set before the click is passed on and again afterwards, so the object
            // ends up selected whatever its own handler did to the flag. MouseMove relies on this:
            // it forwards pointer drags to a selected object only.
            fSelection->SetSelected(true);
            fSelection->MouseDown(event, kPointerTool);
            fSelection->SetSelected(true);
            return true;
        }
        // A click outside clears the flag but keeps fSelection, so a later click inside can select
        // the same object again.
        fSelection->SetSelected(false);
        Repaint();
        return false;
    }
    case kZoomTool:
        Zoom(ZoomToolFactor(AltDown(event), ShiftDown(event)));
        return true;
    case kLineTraceTool: {
        // Without the selections module there is no trace to start.
        const TImageEventHooks& h = ImageEventHooks();
        if (!h.createLineTrace)
            return false;
        // The old selection is removed and repainted before the hook runs, so the new trace is
        // created on an image without one.
        if (fSelection) {
            SetSelection(nullptr);
            Repaint();
        }
        // The hook may return null. The image is then left without a selection, and the click
        // still counts as handled.
        TObject* trace = h.createLineTrace(event->position().toPoint(), this);
        SetSelection(trace);
        if (trace)
            trace->SetSelected(true);
        Repaint();
        return true;
    }
    case kHandTool:
        return true;
    default:
        return false;
    }
}

bool TImage::MouseMove(QMouseEvent* event, int tool)
{
    if (fMouseMoveCallback)
        return fMouseMoveCallback(this, event, tool);
    if (tool == kLineTraceTool) {
        if (fSelection)
            fSelection->MouseMove(event, kLineTraceTool);
        return false;
    }
    if (tool != kPointerTool)
        return false;
    // A selected object takes the drag before the image's own frame does, so moving a selection
    // never moves or resizes the image as well.
    if (fSelection && fSelection->IsSelected()) {
        fSelection->MouseMove(event, kPointerTool);
        return true;
    }
    const QPoint p = event->position().toPoint();
    const TIntRect extent = DisplayRect();
    // Mode 1 drags the whole rectangle. fLastMouse advances with each event so that the next
    // difference is one step; the resize modes below leave it alone because they read it as the
    // fixed corner.
    if (fHandleMode == 1) {
        fRect.translate(p - fLastMouse);
        fLastMouse = p;
        return false;
    }
    // Both sides are divisors below, one for the shape ratio and one for the zoom.
    if (extent.right <= 0 || extent.bottom <= 0)
        return false;
    // The rectangle holds the extent at its zoom with width W (not W + 1), so
    // the new height counts both edge rows and the width follows the shape.
    const float r = float(extent.right) / float(extent.bottom);
    const int ax = fLastMouse.x(), ay = fLastMouse.y(), y = p.y();
    auto widthFor = [r](int rows) { return int(float(rows) * r); }; // toward zero
    switch (fHandleMode) {
    // The pointer's x is ignored. With a 200 x 100 extent (r = 2), the anchor at (199, 99) and the
    // pointer at y = 50, there are 50 rows, so w = 100, the left edge is 100 and the zoom becomes
    // 0.5.
    case 2: { // top-left, anchor bottom-right
        const int w = widthFor(ay - y + 1);
        fRect.setCoords(ax - w + 1, y, ax, ay);
        break;
    }
    case 4: { // top-right, anchor bottom-left
        const int w = widthFor(ay - y + 1);
        fRect.setCoords(ax, y, ax + w - 1, ay);
        break;
    }
    case 6: { // bottom-right, anchor top-left
        const int w = widthFor(y - ay + 1);
        fRect.setCoords(ax, ay, ax + w - 1, y);
        break;
    }
    case 8: { // bottom-left, anchor top-right
        const int w = widthFor(y - ay + 1);
        fRect.setCoords(ax - w + 1, ay, ax, y);
        break;
    }
    default:
        return false;
    }
    // The width was derived from the height by the extent's ratio, so one factor describes both
    // axes.
    fZoom = float(fRect.width()) / float(extent.right);
    return false;
}

void TImage::MouseUp(QMouseEvent* /*event*/, int tool)
{
    // Other tools need no work on release. A trace that has lost its selected flag is not finished
    // either.
    if (tool != kLineTraceTool || !fSelection || !fSelection->IsSelected())
        return;
    const TImageEventHooks& h = ImageEventHooks();
    // A missing hook counts as a failed finish: the trace is dropped rather than left half made.
    if (!h.finishLineTrace || !h.finishLineTrace(fSelection, this)) {
        SetSelection(nullptr);
        Repaint();
        return;
    }
    fSelection->SetCompleted(true);
    fSelection->SetSelected(true);
    // Going back to the pointer lets the next click act on the finished trace. With the trace tool
    // still active, MouseDown would remove it and start another.
    if (h.setCurrentTool)
        h.setCurrentTool(kPointerTool);
}

bool TImage::MouseDoubleClick(QMouseEvent* event, int tool)
{
    if (fDoubleClickCallback)
        return fDoubleClickCallback(this, event, tool);
    if (tool == kPointerTool) {
        // In a simulation display window a double click opens a separate copy. Clone may give
        // another type, hence the cast, and the name is set explicitly before the copy is shown.
        if (KindOfWindow(fWindow) == kSimulationDisplayKind) {
            if (auto* copy = dynamic_cast<TImage*>(Clone())) {
                copy->SetName(fName);
                copy->Display(nullptr, nullptr);
            }
        }
        return false;
    }
    if (tool == kZoomTool) {
        const TIntRect e = DisplayRect();
        const int W = e.right, H = e.bottom;
        fZoom = 1.0f;
        // The centre is read before the corners are replaced, so the image returns to zoom 1 in
        // place. With W = 100 and a centre at x = 50 the edges become 0 and 99.
        const QPoint c = fRect.center();
        // Width W, matching the extent rectangle of a shown image.
        fRect.setCoords(c.x() - W / 2, c.y() - H / 2, c.x() - W / 2 + W - 1, c.y() - H / 2 + H - 1);
        return true;
    }
    return true;
}

bool TImage::KeyDown(QKeyEvent* event)
{
    if (fKeyCallback)
        return fKeyCallback(this, event);
    const int key = event->key();
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    // Ctrl+X acts as a plain delete here; nothing is put on a clipboard by this branch.
    if (key == Qt::Key_Delete || key == Qt::Key_Backspace || (key == Qt::Key_X && control)) {
        if (!fSelection)
            return false;
        SetSelection(nullptr);
        Repaint();
        return true;
    }
    // One arrow press moves the selection by one unit. The y axis points down, so Up is -1.
    int dx = 0, dy = 0;
    switch (key) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Down: dy = 1; break;
    default: return false;
    }
    if (!fSelection)
        return false;
    fSelection->Offset(dx, dy);
    Repaint();
    return true;
}

void TImage::MouseWheel(QWheelEvent* event)
{
    // Qt reports the angle in eighths of a degree, and a common wheel notch is 120. One notch
    // therefore scales by the square root of 1.2, about 1.095, and two notches by 1.2.
    const double d = event->angleDelta().y();
    const float f = float(std::pow(1.2, d / 240.0));
    // Changes below one percent are skipped, which covers deltas up to 13 either way and a purely
    // horizontal wheel with delta 0.
    if (std::fabs(1.0f - f) < 0.01f)
        return;
    // The zoom takes the factor even if the rounded size stays the same, so small steps on a tiny
    // image still add up.
    fZoom *= f;
    const TIntRect e = DisplayRect();
    const int w = RoundFloatToInt(float(e.right) * fZoom);
    const int h = RoundFloatToInt(float(e.bottom) * fZoom);
    if (w != fRect.width() || h != fRect.height()) {
        // The zoom keeps the rectangle's centre fixed, not the point under the mouse, so the
        // centre must be saved before the corners are reset.
        const QPoint c = fRect.center();
        // Corners (0, 0) and (w - 1, h - 1): a rectangle of w x h, as shown.
        fRect.setCoords(0, 0, w - 1, h - 1);
        fRect.moveCenter(c);
    }
    event->accept();
}

// ------------------------------------------------------------------ context menu

namespace {

bool IsPastableImageKind(std::uint32_t kind) { return kind == 'imag' || kind == 'sect' || kind == 'stkI'; }

} // namespace

// The pasted image must be strictly smaller in both directions: 128 x 128 fits into 256 x 256, but
// 128 x 256 does not. The type code is a quick filter, and the cast then confirms the class before
// its array is read.
bool PasteIntoPossible(TImage* target, TObject* scrapObject)
{
    if (!target || !scrapObject || !IsPastableImageKind(scrapObject->GetType()))
        return false;
    auto* image = dynamic_cast<TImage*>(scrapObject);
    if (!image || image->GetDisplayType() != kRasterDisplay || !image->GetArray() || !target->GetArray())
        return false;
    return image->GetArray()->Width() < target->GetArray()->Width()
        && image->GetArray()->Height() < target->GetArray()->Height();
}

bool TImage::ContextMenu(QContextMenuEvent* event)
{
    if (fContextMenuCallback)
        return fContextMenuCallback(this, event);
    const TImageEventHooks& h = ImageEventHooks();
    // False means that no menu was run. Once the hook has run, the result is true, even if nothing
    // was chosen.
    if (!fWindow || !h.runContextMenu)
        return false;
    TImageMenuContent content;
    content.inImageWindow = KindOfWindow(fWindow) == kImageWindowKind;
    content.complex = fComplex;
    content.complexDisplayMode = fComplexDisplayMode;
    content.simulated = fKind == kSimulatedImageKind;
    // An image without an info object keeps the live entry enabled.
    content.liveEnabled = !(fInfo && fInfo->GetKind() == kProjectedPotentialResult);
    content.overlayChecked = content.simulated && h.overlayAtoms && h.overlayAtoms(this);
    TObject* scrap = h.firstScrapObject ? h.firstScrapObject() : nullptr;
    content.pasteEnabled = scrap != nullptr;
    content.pasteIntoPossible = PasteIntoPossible(this, scrap);

    const TImageMenuChoice chosen = h.runContextMenu(this, content, event);
    if (chosen == TImageMenuChoice::None)
        return true;
    // This relies on the display entries being contiguous in the enum and in the order of the mode
    // numbers: DisplayModulus gives mode 1, the next entry 2. Inserting or reordering entries
    // changes the modes.
    if (chosen >= TImageMenuChoice::DisplayModulus && chosen <= TImageMenuChoice::DisplayImaginary) {
        fComplexDisplayMode = int(chosen) - int(TImageMenuChoice::DisplayModulus) + 1;
        // The display is rebuilt first, so the control window and the message's receivers find the
        // new mode already in place.
        RebuildDisplay(true);
        if (ImageWindowHooks().updateControlWindow)
            ImageWindowHooks().updateControlWindow(this, true);
        // Line traces on the image sample the new mode.
        TMessage changed(kImageChanged, this);
        BroadcastMessage(changed);
        Repaint();
        return true;
    }
    // Plain images go through the copy constructor and simulated ones through Clone. For other
    // kinds copy stays null and nothing is shown.
    if (chosen == TImageMenuChoice::ShowCopy) {
        TImage* copy = nullptr;
        if (fKind == kImageKind) {
            copy = new TImage(*this);
        } else if (fKind == kSimulatedImageKind) {
            // The simulated image copies itself with its simulation references.
            copy = dynamic_cast<TImage*>(Clone());
            if (copy)
                copy->SetName(fName);
        }
        if (copy)
            copy->Display(nullptr, nullptr);
    } else if (chosen == TImageMenuChoice::Info) {
        Edit();
    } else if (chosen == TImageMenuChoice::LiveMicroscopeControl) {
        if (h.showLiveMicroscopeControl)
            h.showLiveMicroscopeControl(this);
    } else if (chosen == TImageMenuChoice::OverlayAtoms) {
        // The new state is the opposite of what the hook reports now. Without a query hook the
        // overlay counts as off and is switched on.
        if (h.setOverlayAtoms)
            h.setOverlayAtoms(this, !(h.overlayAtoms && h.overlayAtoms(this)));
        Repaint();
    }
    return true;
}
