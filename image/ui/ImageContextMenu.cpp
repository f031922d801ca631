/*
 * Builds and runs the context menu of an image and turns the chosen entry into a TImageMenuChoice.
 * RunContextMenu is reached through the image event hooks and passes images in an image window on
 * to RunImageWindowMenu. There the entries are offered to the window for connection before the
 * menu opens; elsewhere the chosen action is compared with those just made, and acting on the
 * result is left to the caller. Both accept the event once the menu has closed.
 */
#include "image/ui/ImageContextMenu.h"
#include "core/ui/PopupMenuRunner.h"
#include "image/ImageEventSeams.h"
#include "image/TImage.h"
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

namespace {

// The order is binding: entry i stands for display mode i + 1 and for the choice DisplayModulus +
// i.
const char* const kDisplayModeTexts[5] = {"Display Modulus", "Display Phase", "Display Modulus Square",
                                          "Display Real Part", "Display Imaginary Part"};
// Ordered differently from the display modes: the real part is entry 0 here but entry 3 there, so
// an index must not be carried from one table to the other.
const char* const kExtractTexts[5] = {"Extract Real Part", "Extract Imaginary Part", "Extract Modulus",
                                      "Extract Modulus Square", "Extract Phase"};

void AddDisplayModeMenu(QMenu& menu, int currentMode, QAction* actions[5])
{
    QMenu* sub = menu.addMenu(QApplication::tr("Complex Display Mode"));
    for (int i = 0; i < 5; ++i) {
        actions[i] = sub->addAction(QApplication::tr(kDisplayModeTexts[i]));
        actions[i]->setCheckable(true);
        // Modes count from 1: mode 3 ticks entry 2, "Display Modulus Square", and a mode outside 1
        // to 5 ticks nothing.
        actions[i]->setChecked(currentMode == i + 1);
    }
}

// In an image window the entries call the window's slots; only Get Info
// comes back to the image.
TImageMenuChoice RunImageWindowMenu(TImage* image, const TImageMenuContent& c, QContextMenuEvent* event)
{
    QMenu menu;
    TImageWindowMenuActions actions;
    if (c.complex) {
        AddDisplayModeMenu(menu, c.complexDisplayMode, actions.displayMode);
        menu.addSeparator();
        for (int i = 0; i < 5; ++i)
            actions.extract[i] = menu.addAction(QApplication::tr(kExtractTexts[i]));
        menu.addSeparator();
    }
    actions.copy = menu.addAction(QApplication::tr("Copy"));
    actions.paste = menu.addAction(QApplication::tr("Paste"));
    actions.paste->setEnabled(c.pasteEnabled);
    actions.pasteInto = menu.addAction(c.pasteIntoPossible ? QApplication::tr("Paste Into Image")
                                                           : QApplication::tr("Paste Into"));
    actions.pasteInto->setEnabled(c.pasteIntoPossible);
    menu.addSeparator();
    QAction* info = menu.addAction(QApplication::tr("Get Info"));
    // The actions belong to the menu on this stack. They must be connected before the menu runs,
    // and their pointers must not be kept after this function returns.
    const TImageEventHooks& h = ImageEventHooks();
    if (h.connectImageWindowMenu)
        h.connectImageWindowMenu(image->GetWindow(), actions);
    QAction* chosen = RunPopupMenu(&menu, event->globalPos());
    event->accept();
    // A dismissed menu and every entry but Get Info give None.
    return chosen && chosen == info ? TImageMenuChoice::Info : TImageMenuChoice::None;
}

TImageMenuChoice RunContextMenu(TImage* image, const TImageMenuContent& c, QContextMenuEvent* event)
{
    if (c.inImageWindow)
        return RunImageWindowMenu(image, c, event);
    QMenu menu;
    // Stays null for data that are not complex, so the search below finds no match there; a null
    // choice has already returned by then.
    QAction* modes[5] = {};
    if (c.complex) {
        AddDisplayModeMenu(menu, c.complexDisplayMode, modes);
        menu.addSeparator();
    }
    QAction* live = nullptr;
    QAction* overlay = nullptr;
    if (c.simulated) {
        live = menu.addAction(QStringLiteral("Live Microscope Control"));
        live->setEnabled(c.liveEnabled);
        overlay = menu.addAction(QStringLiteral("Overlay Atoms"));
        overlay->setCheckable(true);
        overlay->setChecked(c.overlayChecked);
        menu.addSeparator();
    }
    QAction* showCopy = menu.addAction(QStringLiteral("Show Image in new Window"));
    menu.addSeparator();
    QAction* info = menu.addAction(QApplication::tr("Get Info"));

    QAction* chosen = RunPopupMenu(&menu, event->globalPos());
    event->accept();
    if (!chosen)
        return TImageMenuChoice::None;
    // Entry 2 becomes DisplayModulus + 2, which needs the five display choices to have consecutive
    // values in the order of the text table.
    for (int i = 0; i < 5; ++i)
        if (chosen == modes[i])
            return TImageMenuChoice(int(TImageMenuChoice::DisplayModulus) + i);
    if (chosen == showCopy)
        return TImageMenuChoice::ShowCopy;
    if (chosen == info)
        return TImageMenuChoice::Info;
    if (live && chosen == live)
        return TImageMenuChoice::LiveMicroscopeControl;
    if (overlay && chosen == overlay)
        return TImageMenuChoice::OverlayAtoms;
    return TImageMenuChoice::None;
}

} // namespace

void InstallImageContextMenu()
{
    // Starts from a copy of the hooks in force, so setting this one does not discard the others.
    TImageEventHooks hooks = ImageEventHooks();
    hooks.runContextMenu = &RunContextMenu;
    SetImageEventHooks(hooks);
}
