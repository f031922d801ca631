// The crystal's context menu, built fresh for every request so that its
// checks and enabled states read the crystal as it is now.
#include "crystal/ui/CrystalContextMenu.h"
#include "crystal/ui/ReciprocalLatticeOptions.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <functional>

#include "core/ui/PopupMenuRunner.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/TCrystalDrawingArea.h"
#include "crystal/ui/TEditPlaneDialog.h"
#include "crystal/ui/TNumberOfUnitCellsDialog.h"
#include "crystal/ui/TSetViewDirectionDialog.h"

const char* const kReciprocalLatticeMissing = "The reciprocal lattice view is not available in this version.";

namespace {

// Holds the one result of a menu. Add wires an item so that choosing it only stores its effect in
// `chosen`; RunCrystalContextMenu runs it later. The connections capture `this`, so a builder must
// not be copied or moved once Add has been called, and it has to stay alive while the menu runs.
struct TCrystalMenuBuilder {
    QMenu* menu;
    // Runs after the menu closed, so that a window the item opens or deletes
    // never sees the menu still up.
    std::function<bool()> chosen;
    // Set when nothing was chosen or the item leaves the drawing as it was
    // and lets the selected measurements have the request.
    bool passOn = true;

    // The effect answers whether the crystal has to be redrawn. `passes` is true for items that
    // also let the selected measurements answer the request. The check mark is set from the
    // crystal while the menu is built; it is the effect, not the action, that changes the
    // crystal's own flag.
    QAction* Add(QMenu* into, const char* text, const char* name, bool checked, bool checkable, bool enabled,
                 std::function<bool()> effect, bool passes = false)
    {
        // Menu texts come from tables as shown: a "&" is a character, not a shortcut mark.
        QAction* a = into->addAction(QObject::tr(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        a->setChecked(checked);
        a->setEnabled(enabled);
        QObject::connect(a, &QAction::triggered, menu, [this, effect, passes] {
            chosen = effect;
            passOn = passes;
        });
        return a;
    }
};

const char* NewWindowText(std::uint32_t kind)
{
    switch (kind) {
    case 'crys': return "Show Crystal in new window";
    case 'spec': return "Show Specimen in new window";
    case 'xsec': return "Show Cross-Section in new window";
    default: return "";
    }
}

} // namespace

// A factor of 0 keeps the radius in use: Space Filling stores 2.0, a Wireframe with 0.0 after it
// leaves that 2.0, and Ball & Stick then stores 0.5. Style and factor are set before
// UpdateAtomPixelRadii, so that the radii are brought up to date with the new values.
void ApplyModelStyle(TCrystal& x, int style, float factor, bool recentre)
{
    x.modelStyle = style;
    if (factor > 0.0f)
        x.atomRadiusFactor = factor;
    x.UpdateAtomPixelRadii();
    if (recentre)
        x.CenterInView();
}

// Builds the menu, waits for it to close and then runs the chosen effect. `area` may be null for a
// crystal shown outside a drawing area; it decides which items appear and who repaints. `event`
// may be null too, and then the measurements are not asked. The crystal must stay alive until this
// returns, because the effects hold a reference to it.
bool RunCrystalContextMenu(TCrystal* crystal, QWidget* parent, const QPoint& globalPosition, TCrystalDrawingArea* area,
                           QContextMenuEvent* event)
{
    if (!crystal)
        return false;
    TCrystal& x = *crystal;
    // For a cross-section the polyhedra, view direction, cell count, outline, zone axis and plane
    // items are still listed but disabled.
    const bool section = x.GetType() == 'xsec';
    QMenu menu(parent);
    menu.setObjectName(QStringLiteral("crystalContextMenu"));
    TCrystalMenuBuilder b{&menu, {}};

    QMenu* style = menu.addMenu(QStringLiteral("Model View"));
    style->setObjectName(QStringLiteral("menuCrystalModelView"));
    // A crystal window's Wireframe leaves the model where the user moved it.
    auto setStyle = [&x, area](int s, float factor) {
        const bool recentre = !(area && s == 1);
        return [&x, s, factor, recentre] {
            ApplyModelStyle(x, s, factor, recentre);
            return true;
        };
    };
    b.Add(style, "Ball & Stick", "actionCrystalBallAndStick", x.modelStyle == 0, true, true, setStyle(0, 0.5f));
    b.Add(style, "Wireframe", "actionCrystalWireframe", x.modelStyle == 1, true, true, setStyle(1, 0.0f));
    b.Add(style, "Space Filling", "actionCrystalSpaceFilling", x.modelStyle == 2, true, true, setStyle(2, 2.0f));

    QMenu* view = menu.addMenu(QObject::tr("View Options"));
    view->setObjectName(QStringLiteral("menuCrystalViewOptions"));
    // In a drawing area the area's commands run (they repaint it); elsewhere the
    // crystal's own view changes and the host repaints it.
    using AreaSlot = void (TCrystalDrawingArea::*)();
    // The area could be destroyed while the menu is up; the QPointer then turns null and the
    // effect does nothing.
    QPointer<TCrystalDrawingArea> latticeArea(area);
    auto viaArea = [latticeArea](AreaSlot slot, std::function<bool()> otherwise) -> std::function<bool()> {
        // The choice between the area's slot and `otherwise` is made here, while the menu is
        // built. The slot's effect returns false, since the area repaints itself and needs no
        // Invalidate from this function.
        if (!latticeArea)
            return otherwise;
        return [latticeArea, slot] {
            if (latticeArea)
                (latticeArea.data()->*slot)();
            return false;
        };
    };
    // The index is the displayMode value, 0, 1 or 2, that the checks below compare with.
    // latticeView(v) picks both the slot and the view by it, so the order must stay.
    const AreaSlot viewSlots[3] = {&TCrystalDrawingArea::doCommandViewRealLattice,
                                   &TCrystalDrawingArea::doCommandViewReciprocalLattice,
                                   &TCrystalDrawingArea::doCommandViewRealAndReciprocalLattice};
    // viaArea and viewSlots are captured by reference, which works because latticeView is called
    // only during the build; the effect it returns holds its own copies of the slot and of v.
    auto latticeView = [&x, &viaArea, &viewSlots](int v) {
        return viaArea(viewSlots[v], [&x, v] { return ChooseLatticeView(x, v); });
    };
    const bool reciprocal = CanViewReciprocalLattice(x);
    const QString missing = reciprocal ? QString() : QString::fromLatin1(kReciprocalLatticeMissing);
    b.Add(view, "View Real Lattice", "actionViewRealLattice", x.displayMode == 0, true, true, latticeView(0));
    b.Add(view, "View Reciprocal Lattice", "actionViewReciprocalLattice", x.displayMode == 1, true, reciprocal,
          latticeView(1))
        ->setToolTip(missing);
    b.Add(view, "View Real and Reciprocal Lattice", "actionViewRealAndReciprocal", x.displayMode == 2, true,
          reciprocal, latticeView(2))
        ->setToolTip(missing);
    view->addSeparator();
    b.Add(view, "Reciprocal Lattice Options...", "actionReciprocalLatticeOptions", false, false,
          CanEditReciprocalLatticeOptions(x),
          viaArea(&TCrystalDrawingArea::doSetReciprocalLatticeOptions,
                  [&x, parent] { return EditReciprocalLatticeOptions(x, parent); }));
    view->addSeparator();

    menu.addSeparator();
    b.Add(&menu, "Show Bonds", "actionCrystalShowBonds", x.showBonds, true, true, [&x] {
        x.showBonds = !x.showBonds;
        return true;
    });
    // Enabled only when a maker for the bonds window has been set. The effect returns false, so
    // nothing is redrawn from here, and the final `true` passes the request on.
    b.Add(&menu, "Edit Bonds...", "actionCrystalEditBonds", false, false, TCrystalObject::sBondsWindowMaker != nullptr,
          [&x, parent] {
              x.EditBonds(parent);
              return false;
          },
          true);
    b.Add(&menu, "Show Polyhedra", "actionCrystalShowPolyhedra", x.showPolyhedra, true, !section, [&x] {
        x.showPolyhedra = !x.showPolyhedra;
        if (x.showPolyhedra)
            x.BuildCoordinationShapes();
        return true;
    });
    // Enabled with the polyhedra style dialog.
    b.Add(&menu, "Edit Polyhedra", "actionCrystalEditPolyhedra", false, false,
          !section && x.CoordinationShapeCount() > 0 && TCrystalObject::sPolyhedraStyleWindowMaker != nullptr, [&x] {
              x.ShowPolyhedraStyleWindow();
              return false;
          },
          true);
    menu.addSeparator();
    b.Add(&menu, "Show Site Properties Inspector", "actionCrystalSiteInspector", false, false,
          TCrystalObject::sSiteBrowserMaker != nullptr, [&x] {
              x.ShowSiteBrowser();
              return false;
          },
          true);
    menu.addSeparator();
    b.Add(&menu, "Set View Direction...", "actionCrystalSetViewDirection", false, false, !section,
          [&x, parent] { return RunSetViewDirectionDialog(x, parent); });
    b.Add(&menu, "Number of Unit Cells To View...", "actionCrystalNumberOfCells", false, false, !section,
          [&x, parent] { return RunNumberOfUnitCellsDialog(x, parent); });
    menu.addSeparator();
    // Called once per menu, at one of two places further down depending on `area`, so the item
    // appears exactly once. Capturing by reference is enough, as both calls are in this function.
    auto addOutline = [&] {
        b.Add(&menu, "Draw Unit Cell Outline", "actionCrystalDrawOutline", x.drawUnitCellOutline, true, !section, [&x] {
            x.drawUnitCellOutline = !x.drawUnitCellOutline;
            return true;
        });
    };
    // The crystal window's drawing area lists the outline first; the crystal's
    // own menu after the zone axis.
    if (area)
        addOutline();
    b.Add(&menu, "Draw Origin", "actionCrystalDrawOrigin", x.drawOrigin, true, true, [&x] {
        x.drawOrigin = !x.drawOrigin;
        return true;
    });
    b.Add(&menu, "Draw Labels", "actionCrystalDrawLabels", x.drawLabels, true, true, [&x] {
        x.drawLabels = !x.drawLabels;
        return true;
    });
    b.Add(&menu, "Draw Zone Axis", "actionCrystalDrawZoneAxis", x.drawZoneAxis, true, !section, [&x] {
        x.drawZoneAxis = !x.drawZoneAxis;
        return true;
    });
    if (!area)
        addOutline();
    if (area) {
        QPointer<TCrystalDrawingArea> view(area);
        b.Add(&menu, "Plane Control...", "actionCrystalPlaneControl", false, false, !section, [&x, view] {
            if (view)
                ShowPlaneControl(x, view.data());
            return false;
        });
    }
    menu.addSeparator();
    const char* newWindow = NewWindowText(x.GetType());
    b.Add(&menu, newWindow, "actionCrystalInNewWindow", false, false, *newWindow && TCrystal::sObjectWindowMaker, [&x] {
        x.DisplayInObjectWindow();
        return false;
    }, true);
    // The one way a user reaches a specimen's extraction as a crystal.
    if (x.GetType() == 'spec')
        b.Add(&menu, "Extract Crystal", "actionCrystalExtractCrystal", false, false,
              TCrystal::sObjectWindowMaker != nullptr, [&x] {
                  x.ExtractCrystal();
                  return false;
              });
    b.Add(&menu, "Remove Annotations", "actionCrystalRemoveAnnotations", false, false, x.MeasurementCount() > 0, [&x] {
        x.ClearMeasurements(1);
        return true;
    });

    if (area) {
        menu.addSeparator();
        QMenu* back = menu.addMenu(QStringLiteral("Window Background Color"));
        back->setObjectName(QStringLiteral("menuCrystalBackground"));
        // texts, handlers and BackgroundMode() share one index: with mode 2 the check stands at
        // White, and handlers[2] is the white command. A new colour has to take the same position
        // in all three, and the array sizes and the loop count have to grow with it.
        const char* texts[7] = {"None", "Black", "White", "Red", "Green", "Blue", "Choose..."};
        using Slot = void (TCrystalDrawingArea::*)();
        const Slot handlers[7] = {&TCrystalDrawingArea::doCommandNoBackground,    &TCrystalDrawingArea::doCommandBlackBackground,
                               &TCrystalDrawingArea::doCommandWhiteBackground, &TCrystalDrawingArea::doCommandRedBackground,
                               &TCrystalDrawingArea::doCommandGreenBackground, &TCrystalDrawingArea::doCommandBlueBackground,
                               &TCrystalDrawingArea::doCommandCustomBackground};
        QPointer<TCrystalDrawingArea> guard(area);
        for (int i = 0; i < 7; ++i) {
            const QByteArray name = "actionCrystalBackground" + QByteArray::number(i);
            // Copied, because handlers goes out of scope at the end of this block, before the
            // effect runs.
            const Slot slot = handlers[i];
            b.Add(back, texts[i], name.constData(), area->BackgroundMode() == i, true, true, [guard, slot] {
                if (guard)
                    (guard.data()->*slot)();
                return false;
            });
        }
    }

    RunPopupMenu(&menu, globalPosition);
    // `chosen` is empty when the menu was closed without a choice, and then `changed` is false.
    const bool changed = b.chosen && b.chosen();
    if (changed)
        x.Invalidate();
    // The measurements' answer replaces `changed` as the result. Otherwise the last line decides:
    // a dismissed menu without an event gives false; Extract Crystal, whose effect returns false,
    // gives true without an area and false with one.
    if (event && b.passOn)
        return x.OfferContextMenuToSelectedMeasurements(event);
    // Any other item answers the request even when the drawing stayed as it
    // was, so the host does not offer a menu of its own after it; a drawing
    // area repaints only on a change.
    return area || b.passOn ? changed : true;
}
