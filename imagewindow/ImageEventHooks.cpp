/*
 * Supplies the functions through which image code reaches windows, keys, tools and the scrap
 * without naming the window classes itself. The helpers take a general host and cast it to the
 * window type they need, doing nothing or returning 0 when the cast fails. InstallImageEventHooks
 * registers them all.
 */
#include "imagewindow/ImageEventHooks.h"

#include <QAction>

#include "app/services/AppGlobals.h"
#include "app/floating/ToolWindow.h"
#include "app/window/Scrap.h"
#include "app/window/WindowRegistry.h"
#include "core/ui/TChooseTwoImagesDialog.h"
#include "image/ImageEventSeams.h"
#include "image/TImage.h"
#include "imagewindow/DrawingAreaHooks.h"
#include "imagewindow/TImageWindow.h"

namespace {

std::uint32_t KindOf(TObjectHost* host)
{
    auto* window = dynamic_cast<TWindow*>(host);
    return window ? window->Kind() : 0;
}

TObject* ScrapFirst() { return ScrapHasObjects() ? FirstScrapObject() : nullptr; }

void ConnectMenu(TObjectHost* host, const TImageWindowMenuActions& a)
{
    auto* w = dynamic_cast<TImageWindow*>(host);
    if (!w)
        return;
    using Slot = void (TImageWindow::*)();
    // Each entry pairs by index with a.displayMode, and those of the next table with a.extract.
    // The two orders differ: the modulus is entry 0 here but entry 2 among the extracts, so
    // reordering one table alone would wire items to the wrong slots.
    const Slot modes[5] = {&TImageWindow::displayImageModulus, &TImageWindow::displayImagePhase,
                           &TImageWindow::displayImageModulusSquare, &TImageWindow::displayImageRealPart,
                           &TImageWindow::displayImageImaginaryPart};
    const Slot extracts[5] = {&TImageWindow::extractImageRealPart, &TImageWindow::extractImageImaginaryPart,
                              &TImageWindow::extractImageModulus, &TImageWindow::extractImageModulusSquare,
                              &TImageWindow::extractImagePhase};
    for (int i = 0; i < 5; ++i) {
        if (a.displayMode[i])
            QObject::connect(a.displayMode[i], &QAction::triggered, w, modes[i]);
        if (a.extract[i])
            QObject::connect(a.extract[i], &QAction::triggered, w, extracts[i]);
    }
    if (a.copy)
        QObject::connect(a.copy, &QAction::triggered, w, &TWindow::doCommandCopy);
    if (a.paste)
        QObject::connect(a.paste, &QAction::triggered, w, &TWindow::doCommandPaste);
    if (a.pasteInto) {
        // The window pastes by its own rule: the item follows it.
        const bool into = w->CanPasteInto();
        a.pasteInto->setText(into ? QObject::tr("Paste Into Image") : QObject::tr("Paste Into"));
        a.pasteInto->setEnabled(into);
        QObject::connect(a.pasteInto, &QAction::triggered, w, &TWindow::doCommandPasteInto);
    }
}

void OpenObjectWindow(TObject* object, const QRect& rect, const QString& title)
{
    auto* window = new TWindow;
    window->AddDisplayObject(object);
    // The cascade position is added to the requested place: a rect at (10, 10) with a position of
    // (20, 20) opens at (30, 30), its size unchanged.
    window->setGeometry(rect.translated(TakeCascadePosition()));
    window->SetTitle(title);
    window->show();
}

std::vector<TImageWindowEntry> OpenImageWindows()
{
    std::vector<TImageWindowEntry> entries;
    for (TImageWindow* w : ImageWindowList()) {
        if (!w)
            continue;
        TImage* image = w->Image();
        // A window that holds no image is still listed, with type 0.
        entries.push_back({w, w->windowTitle(), image ? image->GetType() : 0u});
    }
    return entries;
}

} // namespace

void InstallImageEventHooks()
{
    // Starts from the hooks already set, so entries not assigned below keep their present
    // functions.
    TImageEventHooks hooks = ImageEventHooks();
    hooks.windowKind = &KindOf;
    hooks.altKeyDown = &IsAltKeyDown;
    hooks.shiftKeyDown = &IsShiftKeyDown;
    hooks.setCurrentTool = &SetCurrentTool;
    hooks.firstScrapObject = &ScrapFirst;
    hooks.connectImageWindowMenu = &ConnectMenu;
    hooks.openObjectWindow = &OpenObjectWindow;
    SetImageEventHooks(hooks);
    SetImageWindowSource(&OpenImageWindows);
    InstallDrawingAreaHooks();
}
