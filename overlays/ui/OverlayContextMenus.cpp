/*
 * Builds the right-click menu of one overlay object, runs it and applies the choice at once.
 * RunOverlayContextMenu picks a menu function by the object's runtime class; for all but masks,
 * that function fills a menu on the stack, waits in RunPopupMenu and compares the returned action
 * with the ones it added. Lists of numbers go through AddChoices, colours through ChooseColour.
 * Changes to line arrays, annotations and scale markers end in Finish, which deselects the object
 * and repaints its window.
 */
#include "overlays/ui/OverlayContextMenus.h"

#include <QAction>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QMenu>
#include <iterator>
#include <map>
#include <memory>

#include "app/services/RecentFiles.h"
#include "app/window/TWindow.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "overlays/annotations/TAnnotation.h"
#include "overlays/annotations/TScaleMarker.h"
#include "overlays/lines/LineSettings.h"
#include "overlays/lines/TLine.h"
#include "overlays/lines/TLineArray.h"
#include "overlays/menus/OverlayMenuSeam.h"
#include "overlays/selections/TSelection.h"
#include "overlays/ui/MaskOptionsWindows.h"
#include "overlays/ui/TLinePropertiesDialog.h"

#include <QSettings>

namespace overlay_context_menus {

const int kTextSizes[] = {8, 10, 12, 14, 18, 24, 28, 30, 36, 40};

// The result can be null even for an existing object, so callers test it before they touch the
// window.
TWindow* OwnerOf(TObject* o) { return o ? o->GetWindowAs<TWindow>() : nullptr; }

// The colour dialog through the program's runner; the red, green and blue
// chosen, alpha kept from the start colour. False when cancelled.
bool ChooseColour(const QColor& start, QWidget* parent, const QPoint& at, QColor* out)
{
    QColorDialog dialog(start, parent);
    if (parent)
        dialog.move(at);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return false;
    QColor c = dialog.currentColor();
    // An invalid start colour has no alpha to keep, so the result is opaque; a start alpha of 0.5
    // stays 0.5 whatever colour is picked.
    c.setAlphaF(start.isValid() ? start.alphaF() : 1.0f);
    *out = c;
    return true;
}

// A menu asked for without an event opens at (200, 200).
QPoint GlobalOf(QContextMenuEvent* e) { return e ? e->globalPos() : QPoint(200, 200); }
QPoint LocalOf(QContextMenuEvent* e) { return e ? e->pos() : QPoint(200, 200); }

// A checkable item per value, the current one checked.
template <class T>
void AddChoices(QMenu* sub, const T* values, int count, T current, std::map<QAction*, T>* out)
{
    // The map leads from an action back to its value, so the caller need not parse the item's
    // text. A current value that is not in the list, such as size 11 among kTextSizes, leaves
    // every item unchecked. The submenu owns the actions, so the map must not be used once the
    // menu is gone.
    for (int i = 0; i < count; ++i) {
        QAction* a = sub->addAction(QString::number(values[i]));
        a->setCheckable(true);
        a->setChecked(values[i] == current);
        (*out)[a] = values[i];
    }
}

// Reached after a choice, even when the colour dialog was then cancelled; a dismissed menu returns
// earlier and leaves the selection alone.
void Finish(TObject* o)
{
    o->SetSelected(false);
    if (TWindow* w = OwnerOf(o))
        w->update();
}

bool LineMenu(TLine* line, QContextMenuEvent* e)
{
    QMenu menu;
    QAction* options = menu.addAction(QObject::tr("Options..."));
    menu.addSeparator();
    QAction* copy = menu.addAction(QObject::tr("Copy"));
    QAction* chosen = RunPopupMenu(&menu, GlobalOf(e));
    TWindow* w = OwnerOf(line);
    if (chosen == options) {
        bool global = false;
        // The accepted values are already in the line at this point, so WriteLineLook stores the
        // new look, not the old one.
        if (EditLineProperties(line, w, &global) && global) {
            // The settings object is owned here; its destructor writes pending changes out at the
            // end of the block.
            std::unique_ptr<QSettings> settings(NewSettings());
            WriteLineLook(*settings, *line);
        }
        if (w)
            w->update();
    } else if (chosen == copy && w) {
        w->doCommandCopy();
    }
    return true;
}

bool LineArrayMenu(TLineArray* array, QContextMenuEvent* e)
{
    QMenu menu;
    QAction* set = menu.addAction(QObject::tr("Set Color"));
    if (RunPopupMenu(&menu, GlobalOf(e)) != set)
        return true;
    QColor c;
    if (ChooseColour(array->HeadColor(), OwnerOf(array), LocalOf(e), &c))
        array->SetLineColor(c);
    Finish(array);
    return true;
}

// ShowMaskOptions decides between menu and window, so the click counts as handled whatever the
// user does there.
bool MaskMenu(TMask* mask, QContextMenuEvent* e)
{
    const QPoint at = GlobalOf(e);
    ShowMaskOptions(mask, &at);
    return true;
}

bool AnnotationMenu(TAnnotation* note, QContextMenuEvent* e)
{
    QMenu menu;
    QAction* colour = menu.addAction(QObject::tr("Set Color..."));
    std::map<QAction*, int> sizes;
    // Other shapes leave the map empty, so the lookup after the menu cannot match for them.
    if (note->GetShape() == TAnnotation::kText) {
        menu.addSeparator();
        AddChoices(menu.addMenu(QObject::tr("Text Size")), kTextSizes, int(std::size(kTextSizes)), note->TextSize(),
                   &sizes);
    }
    QAction* chosen = RunPopupMenu(&menu, GlobalOf(e));
    if (!chosen)
        return true;
    if (chosen == colour) {
        QColor c;
        if (ChooseColour(note->Color(), OwnerOf(note), LocalOf(e), &c))
            note->SetColor(c);
    } else if (auto it = sizes.find(chosen); it != sizes.end()) {
        note->SetTextSize(it->second);
    }
    Finish(note);
    return true;
}

bool MarkerMenu(TScaleMarker* marker, QContextMenuEvent* e)
{
    QMenu menu;
    QAction* colour = menu.addAction(QObject::tr("Set Color..."));
    // One map per submenu: a chosen action sits in at most one of them, and the map that holds it
    // tells which property to set.
    std::map<QAction*, int> sizes, orientations, widths;
    AddChoices(menu.addMenu(QObject::tr("Text Size")), kTextSizes, int(std::size(kTextSizes)), marker->TextSize(),
               &sizes);
    QMenu* orientation = menu.addMenu(QObject::tr("Orientation"));
    for (int o = 0; o < 2; ++o) {
        QAction* a = orientation->addAction(o == 0 ? QObject::tr("Horizontal") : QObject::tr("Vertical"));
        a->setCheckable(true);
        a->setChecked(marker->Orientation() == o);
        // The number stored is the orientation itself, 0 for horizontal and 1 for vertical.
        orientations[a] = o;
    }
    const int widthValues[] = {1, 2, 3, 4, 5};
    // The items are whole numbers, so a width of 2.5 is cut to 2 and checks that item; the marker
    // keeps 2.5 until an item is chosen.
    AddChoices(menu.addMenu(QObject::tr("Line Width")), widthValues, 5, int(marker->LineWidth()), &widths);
    QAction* chosen = RunPopupMenu(&menu, GlobalOf(e));
    if (!chosen)
        return false;
    if (chosen == colour) {
        QColor c;
        if (ChooseColour(marker->Color(), OwnerOf(marker), LocalOf(e), &c))
            marker->SetColor(c);
    } else if (auto s = sizes.find(chosen); s != sizes.end()) {
        marker->SetTextSize(s->second);
    } else if (auto o = orientations.find(chosen); o != orientations.end()) {
        marker->SetOrientation(o->second);
    } else if (auto w = widths.find(chosen); w != widths.end()) {
        marker->SetLineWidth(float(w->second));
    }
    Finish(marker);
    return true;
}

bool PolygonMenu(TPolygonSelection* polygon, QContextMenuEvent* e)
{
    // Without an event there is no point to test against the edges, so no menu is offered.
    if (!e || !polygon->IsFinished())
        return false;
    TWindow* w = OwnerOf(polygon);
    // The event is in window coordinates; the objects' screen is the central widget's.
    QPointF p(e->pos());
    // With the central widget at (0, 30), an event at (50, 80) becomes (50, 50). The edge test and
    // the new corner both use this shifted point.
    if (w && w->centralWidget())
        p -= QPointF(w->centralWidget()->geometry().topLeft());
    if (polygon->EdgeNear(p) < 0)
        return false;
    QMenu menu;
    QAction* insert = menu.addAction(QObject::tr("Insert Corner"));
    if (RunPopupMenu(&menu, GlobalOf(e)) == insert) {
        polygon->InsertVertex(p);
        // No mouse button is held after a menu, so no release would come to end a drag; it is
        // ended here.
        polygon->EndDrag();
        if (w)
            w->update();
    }
    return true;
}

} // namespace overlay_context_menus

bool RunOverlayContextMenu(TObject* object, QContextMenuEvent* e)
{
    using namespace overlay_context_menus;
    // Accepted before the dispatch, so the event does not travel on to a parent widget even when
    // the result is false.
    if (e)
        e->accept();
    // The first matching cast wins, so a class that derives from another one tested here has to be
    // tested before it.
    if (auto* array = dynamic_cast<TLineArray*>(object))
        return LineArrayMenu(array, e);
    if (auto* line = dynamic_cast<TLine*>(object))
        return LineMenu(line, e);
    if (auto* mask = dynamic_cast<TMask*>(object))
        return MaskMenu(mask, e);
    if (auto* marker = dynamic_cast<TScaleMarker*>(object))
        return MarkerMenu(marker, e);
    if (auto* note = dynamic_cast<TAnnotation*>(object))
        return AnnotationMenu(note, e);
    if (auto* polygon = dynamic_cast<TPolygonSelection*>(object))
        return PolygonMenu(polygon, e);
    return false;
}

void InstallOverlayContextMenus() { SetOverlayMenuHandler(&RunOverlayContextMenu); }
