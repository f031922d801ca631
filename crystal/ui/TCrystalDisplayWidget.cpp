/*
 * Embeds a view of one borrowed crystal and turns mouse, wheel and menu input into calls on it.
 * SetCrystal makes the link by registering a listener on the crystal; Unlink uses the listener's
 * handle to take it off again before another crystal is shown or the widget dies. The handlers act
 * on the linked crystal, do nothing when there is none, and call update() where the picture has to
 * be redrawn. The menu is built from the crystal's state at each right click, and its entries run
 * the same slots an embedding form can call.
 */
#include "crystal/ui/TCrystalDisplayWidget.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include "core/ui/PopupMenuRunner.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/CrystalContextMenu.h"
#include "crystal/ui/ReciprocalLatticeOptions.h"
#include "crystal/ui/TEditPlaneDialog.h"
#include "crystal/ui/TNumberOfUnitCellsDialog.h"

TCrystalDisplayWidget::TCrystalDisplayWidget(QWidget* parent) : TCrystalDrawingArea(nullptr, parent)
{
    SetBackground(1, {0, 0, 0, 1});
}

TCrystalDisplayWidget::~TCrystalDisplayWidget() { Unlink(); }

// A handle of 0 means no listener, so a second call does nothing. fCrystal keeps its value;
// replacing it is left to the caller.
void TCrystalDisplayWidget::Unlink()
{
    if (fCrystal && fListener)
        fCrystal->RemoveChangeListener(fListener);
    fListener = 0;
}

// Panels are found as direct children of this widget, so no pointer to them is kept. findChildren
// returns its own list, which deleting them does not disturb.
void TCrystalDisplayWidget::ClosePlaneControl()
{
    // It edits the crystal it was made for: never let it reach another one.
    for (TEditPlaneDialog* panel : findChildren<TEditPlaneDialog*>(QString(), Qt::FindDirectChildrenOnly))
        delete panel;
}

void TCrystalDisplayWidget::SetCrystal(TCrystal* crystal)
{
    if (crystal != fCrystal)
        ClosePlaneControl();
    // Has to come before fCrystal changes, or the old handle would be looked for on the new
    // crystal while the old one kept calling this widget.
    Unlink();
    fCrystal = crystal;
    if (crystal) {
        crystal->SetDrawingArea(this);
        crystal->SetParentWidget(this);
        // Scaled to the widget, as it is now and after every resize.
        crystal->FitDisplayRect(rect());
        crystal->SetRect(0, 0, width(), height());
        // The callback holds this, so the destructor must take it off. When the crystal is
        // destroyed, both members are cleared to keep a later Unlink from calling into it.
        fListener = crystal->AddChangeListener([this](TCrystalChange change) {
            if (change == TCrystalChange::Destroyed) {
                ClosePlaneControl();
                fCrystal = nullptr;
                fListener = 0;
            }
            update();
        });
    }
    update();
}

// Without a crystal there is nothing to fit yet; SetCrystal uses the size of its own moment.
void TCrystalDisplayWidget::resizeEvent(QResizeEvent* event)
{
    TDrawingArea::resizeEvent(event);
    if (!Crystal())
        return;
    Crystal()->FitDisplayRect(rect());
    Crystal()->SetRect(0, 0, width(), height());
}

// The QWidget handler ignores the key, which passes it on to the parent, so Enter and Escape still
// reach the dialog.
void TCrystalDisplayWidget::keyPressEvent(QKeyEvent* event) { QWidget::keyPressEvent(event); }

void TCrystalDisplayWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (!Crystal() || !InsideArea(at))
        return;
    // Set before the left-button test, because mouseMoveEvent does not ask which button is held
    // and a drag with another one also measures from here.
    fLastPoint = fCurrentPoint = at;
    if (event->button() != Qt::LeftButton)
        return;
    const int tool = DrawingAreaTool();
    // The crystal takes the zoom and ruler presses itself.
    if (Crystal()->MouseDown(event, tool)) {
        update();
        return;
    }
    // Reached only when the crystal left the press alone. Tool 10 asks about the atom at the
    // point, tool 14 reports an angle and needs a repaint for it.
    QPoint p = at;
    if (tool == 10) {
        Crystal()->ShowAtomInfo(&p, event->modifiers() & Qt::AltModifier);
    } else if (tool == 14) {
        Crystal()->ReportAngle(&p, false);
        update();
    }
}

void TCrystalDisplayWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!Crystal())
        return;
    // A taken double click has turned or reset the view: unpainted, the old picture would stay.
    if (Crystal()->MouseDoubleClick(event, DrawingAreaTool()))
        update();
}

void TCrystalDisplayWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!Crystal())
        return;
    const QPoint at = event->position().toPoint();
    // Movement since the last event, not since the press: going from (100, 80) to (103, 78) gives
    // dx = 3 and dy = -2, and a pan shifts the picture by just that.
    const int dx = at.x() - fLastPoint.x(), dy = at.y() - fLastPoint.y();
    switch (DrawingAreaTool()) {
    case 9:
    case 26:
        Crystal()->RotateByMouse(dx, dy, event->modifiers() & Qt::ShiftModifier);
        update();
        break;
    case 19:
        // Panning by (last - x) would move the picture against the hand.
        Crystal()->OffsetBy(float(dx), float(dy));
        update();
        break;
    default: break;
    }
    // Without this each step would be counted again in the next. It is done for every tool, so the
    // picture does not jump when the tool changes during a drag.
    fLastPoint = at;
}

void TCrystalDisplayWidget::wheelEvent(QWheelEvent* event)
{
    if (!Crystal())
        return;
    const float factor = WheelStepZoom(event->angleDelta().y());
    if (factor == 1.0f)
        return;
    Crystal()->Zoom(factor);
    event->accept();
    update();
}

void TCrystalDisplayWidget::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    if (!Crystal())
        return;
    if (Crystal()->ContextMenu(event)) {
        update();
        return;
    }
    RunDisplayMenu(event->globalPos());
}

// Needs a linked crystal, which it dereferences unchecked; contextMenuEvent tests for one first.
void TCrystalDisplayWidget::RunDisplayMenu(const QPoint& globalPosition)
{
    TCrystal& x = *Crystal();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("crystalDisplayMenu"));
    // Makes one entry and wires it to a slot of this widget. setChecked does not emit triggered,
    // so marking the current state does not run the command.
    auto add = [this](QMenu* into, const char* text, const char* name, bool checkable, bool checked, bool enabled,
                      void (TCrystalDisplayWidget::*slot)()) {
        QAction* a = into->addAction(tr(text));
        a->setObjectName(QLatin1String(name));
        a->setCheckable(checkable);
        a->setChecked(checked);
        a->setEnabled(enabled);
        if (slot)
            connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // The numbers compared with modelStyle are those the style slots pass to ApplyStyle.
    QMenu* style = menu.addMenu(tr("Model View"));
    style->setObjectName(QStringLiteral("menuDisplayModelView"));
    add(style, "Ball & Stick", "actionDisplayBallAndStick", true, x.modelStyle == 0, true,
        &TCrystalDisplayWidget::doCommandDrawBallAndSticks);
    add(style, "Wireframe", "actionDisplayWireframe", true, x.modelStyle == 1, true,
        &TCrystalDisplayWidget::doCommandDrawWireFrame);
    add(style, "Space Filling", "actionDisplaySpaceFilling", true, x.modelStyle == 2, true,
        &TCrystalDisplayWidget::doCommandDrawSpaceFilling);

    QMenu* view = menu.addMenu(tr("View Options"));
    view->setObjectName(QStringLiteral("menuDisplayViewOptions"));
    add(view, "View Real Lattice", "actionDisplayRealLattice", true, x.displayMode == 0, true,
        &TCrystalDisplayWidget::doCommandViewRealLattice);
    const bool reciprocal = CanViewReciprocalLattice(x);
    const QString missing = reciprocal ? QString() : QString::fromLatin1(kReciprocalLatticeMissing);
    add(view, "View Reciprocal Lattice", "actionDisplayReciprocalLattice", true, x.displayMode == 1, reciprocal,
        &TCrystalDisplayWidget::doCommandViewReciprocalLattice)
        ->setToolTip(missing);
    add(view, "View Real and Reciprocal Lattice", "actionDisplayRealAndReciprocal", true, x.displayMode == 2,
        reciprocal, &TCrystalDisplayWidget::doCommandViewRealAndReciprocalLattice)
        ->setToolTip(missing);
    view->addSeparator();
    add(view, "Reciprocal Lattice Options...", "actionDisplayReciprocalOptions", false, false,
        CanEditReciprocalLatticeOwnSettings(x), &TCrystalDisplayWidget::doSetReciprocalLatticeOptions);
    view->addSeparator();
    add(view, "Show Bonds", "actionDisplayShowBonds", true, x.showBonds, true,
        &TCrystalDisplayWidget::doCommandToggleShowBonds);
    // The window comes from a maker set in the model; while there is none, nothing could be opened
    // and the entry stays disabled. The polyhedra and site entries follow the same rule.
    add(view, "Edit Bonds...", "actionDisplayEditBonds", false, false, TCrystalObject::sBondsWindowMaker != nullptr,
        &TCrystalDisplayWidget::doCommandEditBonds);
    add(view, "Show Polyhedra", "actionDisplayShowPolyhedra", true, x.showPolyhedra, true,
        &TCrystalDisplayWidget::doCommandShowPolyhedra);
    add(view, "Edit Polyhedra", "actionDisplayEditPolyhedra", false, false,
        x.CoordinationShapeCount() > 0 && TCrystalObject::sPolyhedraStyleWindowMaker != nullptr,
        &TCrystalDisplayWidget::doCommandEditPolyhedra);
    view->addSeparator();
    add(view, "Show Site Properties Inspector", "actionDisplaySiteInspector", false, false,
        TCrystalObject::sSiteBrowserMaker != nullptr, &TCrystalDisplayWidget::doCommandEditSiteProperties);
    view->addSeparator();
    add(view, "Number of Unit Cells To View...", "actionDisplayNumberOfCells", false, false, true,
        &TCrystalDisplayWidget::doCommandDrawNumberOfUnitCells);
    view->addSeparator();
    add(view, "Draw Unit Cell Outline", "actionDisplayDrawOutline", true, x.drawUnitCellOutline, true,
        &TCrystalDisplayWidget::doCommandToggleDrawUnitCellOutline);
    add(view, "Draw Origin", "actionDisplayDrawOrigin", true, x.drawOrigin, true,
        &TCrystalDisplayWidget::doCommandToggleDrawOrigin);
    add(view, "Draw Labels", "actionDisplayDrawLabels", true, x.drawLabels, true,
        &TCrystalDisplayWidget::doCommandToggleDrawLabels);
    add(view, "Draw Zone Axis", "actionDisplayDrawZoneAxis", true, x.drawZoneAxis, true,
        &TCrystalDisplayWidget::doCommandToggleDrawZoneAxis);
    add(view, "Plane Control...", "actionDisplayPlaneControl", false, false, true,
        &TCrystalDisplayWidget::doCommandEditPlane);
    RunPopupMenu(&menu, globalPosition);
}

void TCrystalDisplayWidget::ApplyStyle(int style, float factor)
{
    if (!Crystal())
        return;
    // Wireframe keeps a preview the user panned where it is.
    ApplyModelStyle(*Crystal(), style, factor, style != 1);
    update();
}

void TCrystalDisplayWidget::doCommandDrawBallAndSticks() { ApplyStyle(0, 0.5f); }
void TCrystalDisplayWidget::doCommandDrawWireFrame() { ApplyStyle(1, 0.0f); }
void TCrystalDisplayWidget::doCommandDrawSpaceFilling() { ApplyStyle(2, 2.0f); }

void TCrystalDisplayWidget::doCommandDrawNumberOfUnitCells()
{
    if (Crystal() && RunNumberOfUnitCellsDialog(*Crystal(), this))
        update();
}

// Flips the crystal's own field and ignores the menu's check mark, so a slot called from elsewhere
// works the same.
void TCrystalDisplayWidget::ToggleFlag(bool TCrystal::*flag)
{
    if (!Crystal())
        return;
    Crystal()->*flag = !(Crystal()->*flag);
    update();
}

void TCrystalDisplayWidget::doCommandToggleDrawUnitCellOutline() { ToggleFlag(&TCrystal::drawUnitCellOutline); }

void TCrystalDisplayWidget::doCommandToggleDrawOrigin() { ToggleFlag(&TCrystal::drawOrigin); }

void TCrystalDisplayWidget::doCommandToggleDrawLabels() { ToggleFlag(&TCrystal::drawLabels); }

void TCrystalDisplayWidget::doCommandToggleShowBonds() { ToggleFlag(&TCrystal::showBonds); }

void TCrystalDisplayWidget::doCommandToggleDrawZoneAxis() { ToggleFlag(&TCrystal::drawZoneAxis); }

void TCrystalDisplayWidget::doCommandEditBonds()
{
    if (Crystal())
        Crystal()->EditBonds(this);
}

// Not done through ToggleFlag, because the shapes have to be built before the repaint that shows
// them. Turning them off builds nothing.
void TCrystalDisplayWidget::doCommandShowPolyhedra()
{
    if (!Crystal())
        return;
    Crystal()->showPolyhedra = !Crystal()->showPolyhedra;
    if (Crystal()->showPolyhedra)
        Crystal()->BuildCoordinationShapes();
    update();
}

void TCrystalDisplayWidget::doCommandEditPolyhedra()
{
    if (Crystal())
        Crystal()->ShowPolyhedraStyleWindow();
}

void TCrystalDisplayWidget::doCommandEditSiteProperties()
{
    if (Crystal())
        Crystal()->ShowSiteBrowser();
}

// Passing this widget matters: ClosePlaneControl looks for the panel among its direct children.
void TCrystalDisplayWidget::doCommandEditPlane()
{
    if (Crystal())
        ShowPlaneControl(*Crystal(), this);
}

// The view numbers of these three slots are those of displayMode: 0 real, 1 reciprocal, 2 both.
// They repaint only when ChooseLatticeView returns true.
void TCrystalDisplayWidget::doCommandViewRealLattice()
{
    if (Crystal() && ChooseLatticeView(*Crystal(), 0))
        update();
}

void TCrystalDisplayWidget::doCommandViewReciprocalLattice()
{
    if (Crystal() && ChooseLatticeView(*Crystal(), 1))
        update();
}

void TCrystalDisplayWidget::doCommandViewRealAndReciprocalLattice()
{
    if (Crystal() && ChooseLatticeView(*Crystal(), 2))
        update();
}

// Tests the mode itself, since the slot can be called without the menu that disables the entry.
void TCrystalDisplayWidget::doSetReciprocalLatticeOptions()
{
    if (!Crystal() || (Crystal()->displayMode != 1 && Crystal()->displayMode != 2))
        return;
    EditReciprocalLatticeOwnSettings(*Crystal());
    update();
}

namespace crystal_display_commands {
// Hides a shown window; false when there is none or it is hidden.
bool HideIfShown(TCrystalLinkedWindow* window)
{
    QWidget* w = window ? window->Widget() : nullptr;
    if (!w || !w->isVisible())
        return false;
    w->hide();
    return true;
}
} // namespace crystal_display_commands

// Works as a toggle: a visible window is hidden, a hidden or missing one is asked for again. With
// no coordination shapes it does nothing, just as the menu entry is then disabled.
void TCrystalDisplayWidget::doCommandViewPolyhedraProperties()
{
    if (!Crystal() || Crystal()->CoordinationShapeCount() == 0)
        return;
    if (!crystal_display_commands::HideIfShown(Crystal()->polyhedraStyleWindow))
        doCommandEditPolyhedra();
}

void TCrystalDisplayWidget::doCommandViewSiteProperties()
{
    if (Crystal() && !crystal_display_commands::HideIfShown(Crystal()->siteBrowser))
        Crystal()->ShowSiteBrowser();
}

void TCrystalDisplayWidget::dismissEditPolyhedra()
{
    if (Crystal())
        crystal_display_commands::HideIfShown(Crystal()->polyhedraStyleWindow);
}
