// The display window's mouse: a press picks the object under the pointer
// (Shift adds to or removes from the selection with the pointer tool); a drag
// moves crystals with the pointer and hand tools and turns them with the
// rotate tool (Shift about the viewing axis, Alt moves instead). Selections,
// lines and the zoom tool are the window framework's.
#include "simulation/windows/TDisplayWindow.h"

#include "app/floating/ToolWindow.h"
#include "app/window/WindowRegistry.h"
#include "core/TDisplayObjectList.h"
#include "core/TObject.h"
#include "simulation/engine/TSimulation.h"

#include <QMouseEvent>

namespace display_window_mouse {

enum : int { kPointer = 0, kZoom = 1, kRuler = 5, kRotate = 9, kColour = 17, kHand = 19, kLineTrace = 26 };

bool IsCrystalView(std::uint32_t kind) { return kind == 'crys' || kind == 'spec' || kind == 'xsec' || kind == 'diff'; }
bool IsImage(std::uint32_t kind) { return kind == 'imag' || kind == 'simg' || kind == 'sect' || kind == 'stim'; }
bool PicksObjects(int tool)
{
    return tool == kPointer || tool == kZoom || tool == kRuler || tool == kColour || tool == kHand ||
           tool == kRotate || tool == kLineTrace;
}

} // namespace display_window_mouse

using namespace display_window_mouse;

void TDisplayWindow::mousePressEvent(QMouseEvent* e)
{
    SetModifierFlags(e->modifiers());
    const int tool = GetCurrentTool();
    if (e->button() != Qt::LeftButton || !PicksObjects(tool) || !fDisplayObjects) {
        BecomeFront();
        TWindow::mousePressEvent(e);
        fCurrentObject = fSelectedObject;
        return;
    }
    if (gFrontWindow != this)
        WindowActivated(e);
    BecomeFront();
    const QPoint pos = e->position().toPoint();
    if (pos.x() < 0 || pos.x() > width() || pos.y() < 0 || pos.y() > height())
        return;
    fPressPoint = fLastPoint = fCurrentPoint = pos;
    fButtonDown = true;
    fAltCloneDone = false;
    fCurrentObject = nullptr;
    TObject* hit = fDisplayObjects->FindAtPoint(pos);
    if (!hit) {
        DeselectAll();
        fSelectedObject = nullptr;
        QWidget::update();
        return;
    }
    if (fShiftHeld && tool == kPointer) {
        if (hit->IsSelected()) {
            hit->SetSelected(false);
            fSelectedObject = nullptr;
            QWidget::update();
            return;
        }
    } else if (!hit->IsSelected()) {
        DeselectAll();
    }
    fCurrentObject = hit;
    hit->SetSelected(true);
    fSelectedObject = hit;
    SetEnabled("actionCopy", true);
    SetEnabled("actionCut", true);
    SetEnabled("actionDuplicate", true);
    const std::uint32_t kind = hit->GetType();
    if (tool == kRotate || tool == kLineTrace) {
        if (IsCrystalView(kind))
            hit->MouseDown(e, kRotate);
        else if (IsImage(kind))
            hit->MouseDown(e, kLineTrace);
    } else {
        hit->MouseDown(e, tool);
    }
    QWidget::update();
}

void TDisplayWindow::mouseMoveEvent(QMouseEvent* e)
{
    const int tool = GetCurrentTool();
    const bool ours = tool == kPointer || tool == kRotate || tool == kLineTrace || tool == kHand;
    if (!ours || !fButtonDown || !fCurrentObject || !fDisplayObjects || !fDisplayObjects->Contains(fCurrentObject)) {
        TWindow::mouseMoveEvent(e);
        return;
    }
    SetModifierFlags(e->modifiers());
    fCurrentPoint = e->position().toPoint();
    const int dx = fCurrentPoint.x() - fLastPoint.x(), dy = fCurrentPoint.y() - fLastPoint.y();
    if (dx == 0 && dy == 0)
        return;
    const std::uint32_t kind = fCurrentObject->GetType();
    switch (tool) {
    case kPointer:
        // Other objects keep the framework's drag (Alt leaves a copy behind).
        if (!IsCrystalView(kind) || fAltHeld || fDisplayObjects->CountSelected() != 1) {
            TWindow::mouseMoveEvent(e);
            return;
        }
        fCurrentObject->Offset(dx, dy);
        break;
    case kRotate:
    case kLineTrace:
        if (IsCrystalView(kind)) {
            if (!fCurrentObject->MouseMove(e, tool)) {
                if (fAltHeld)
                    fCurrentObject->Offset(dx, dy);
                else
                    fCurrentObject->RotateByMouse(dx, dy, fShiftHeld);
            }
        } else if (IsImage(kind)) {
            fCurrentObject->MouseMove(e, kLineTrace);
        }
        break;
    case kHand:
        for (auto* n = fDisplayObjects->GetHeadNode(); n; n = n->older)
            if (n->object->IsSelected())
                n->object->Offset(dx, dy);
        break;
    default: break;
    }
    QWidget::update();
    fLastPoint = fCurrentPoint;
}
