// The right click on an image window: the menu of the object under the
// pointer, "Merge" for a pasted image, the image's own menu, or with Alt
// held the window's menu of display modes, extractions and clipboard items.
#include "imagewindow/TImageWindow.h"

#include "app/window/Scrap.h"
#include "core/TDisplayObjectList.h"
#include "core/ui/PopupMenuRunner.h"
#include "image/TImage.h"
#include "imagewindow/ImageControlTarget.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <memory>

namespace {

// These are the two kinds the clipboard pastes into a window as a floating raster image;
// contextMenuEvent gives such an object only the Merge menu.
bool IsPastedImageKind(std::uint32_t kind) { return kind == 'imag' || kind == 'simg'; }

} // namespace

// Builds a fresh menu on each call and hands it over without a parent, so the caller must delete
// it; contextMenuEvent does so through a unique_ptr once the menu has run.
QMenu* TImageWindow::BuildWindowContextMenu()
{
    auto* menu = new QMenu;
    struct Item {
        const char* text;
        void (TImageWindow::*slot)();
    };
    auto addItem = [&](const Item& item) {
        QAction* a = menu->addAction(tr(item.text));
        connect(a, &QAction::triggered, this, item.slot);
        return a;
    };
    if (IsComplexImage()) {
        static const Item modes[] = {
            {QT_TR_NOOP("Display Modulus"), &TImageWindow::displayImageModulus},
            {QT_TR_NOOP("Display Phase"), &TImageWindow::displayImagePhase},
            {QT_TR_NOOP("Display Modulus Square"), &TImageWindow::displayImageModulusSquare},
            {QT_TR_NOOP("Display Real Part"), &TImageWindow::displayImageRealPart},
            {QT_TR_NOOP("Display Imaginary Part"), &TImageWindow::displayImageImaginaryPart},
        };
        static const Item extractions[] = {
            {QT_TR_NOOP("Extract Real Part"), &TImageWindow::extractImageRealPart},
            {QT_TR_NOOP("Extract Imaginary Part"), &TImageWindow::extractImageImaginaryPart},
            {QT_TR_NOOP("Extract Modulus"), &TImageWindow::extractImageModulus},
            {QT_TR_NOOP("Extract Modulus Square"), &TImageWindow::extractImageModulusSquare},
            {QT_TR_NOOP("Extract Phase"), &TImageWindow::extractImagePhase},
        };
        // The display modes count from 1 in the order of the modes table, so row i stands for mode
        // i + 1: mode 2 checks "Display Phase". Reordering the rows, or adding one without raising
        // the loop limit of 5, breaks the match.
        const int mode = fImage->GetComplexDisplayMode();
        for (int i = 0; i < 5; ++i) {
            QAction* a = addItem(modes[i]);
            a->setCheckable(true);
            a->setChecked(mode == i + 1);
        }
        menu->addSeparator();
        for (const Item& item : extractions)
            addItem(item);
        menu->addSeparator();
    }
    addItem({QT_TR_NOOP("Copy"), &TImageWindow::doCommandCopy});
    QAction* paste = menu->addAction(tr("Paste"));
    connect(paste, &QAction::triggered, this, &TWindow::doCommandPaste);
    paste->setEnabled(ScrapHasObjects());
    QAction* into = addItem({QT_TR_NOOP("Paste Into"), &TImageWindow::doCommandPasteInto});
    // Label and enabled state come from one test, the same one RefreshClipboardMenuItems uses, so
    // this menu and the menu bar agree.
    const bool canPasteInto = CanPasteInto();
    into->setText(canPasteInto ? tr("Paste Into Image") : tr("Paste Into"));
    into->setEnabled(canPasteInto);
    menu->addSeparator();
    addItem({QT_TR_NOOP("Get Info"), &TImageWindow::doEditImage})->setEnabled(CanShowImageInfo());
    return menu;
}

// Merges the pasted image's pixels at its place on the window, then removes the floating object.
// The membership test compares the pointer before anything reads through it, because the object
// may have gone while the menu was open.
void TImageWindow::MergePastedImage(TImage* pasted)
{
    if (!pasted || pasted == fImage || !fImage || !fDisplayObjects || !fDisplayObjects->Contains(pasted))
        return;
    // The object's rectangle is converted to image coordinates first; its top left corner then
    // tells Merge where the pixels go.
    QRect r = pasted->GetRect();
    ScreenToObject(r);
    // A complex image merged into a real one makes it complex: nothing is lost.
    fImage->Merge(pasted, r.left(), r.top());
    ImageChanged(true);
    UpdateDisplay();
    if (fImage->Height() != 1)
        FollowImageInControlWindow(fImage, true);
    // Remove deletes the object, so both members that may point at it are cleared beforehand.
    if (fHitObject == pasted)
        fHitObject = nullptr;
    fSelectedObject = nullptr;
    fDisplayObjects->Remove(pasted); // deletes it
    update();
}

void TImageWindow::contextMenuEvent(QContextMenuEvent* e)
{
    e->accept();
    SetModifierFlags(e->modifiers());
    // An object that is already selected keeps the menu wherever the click lands; the object under
    // the pointer is looked up only when nothing is selected.
    if (!fSelectedObject) {
        fHitObject = fDisplayObjects ? fDisplayObjects->FindAtPoint(ContentPoint(QPointF(e->pos()))) : nullptr;
        fSelectedObject = fHitObject;
        if (fSelectedObject)
            fSelectedObject->SetSelected(true);
    }
    if (TObject* selected = fSelectedObject) {
        if (IsPastedImageKind(selected->GetType())) {
            auto* pasted = dynamic_cast<TImage*>(selected);
            std::unique_ptr<QMenu> menu(new QMenu);
            QAction* merge = menu->addAction(tr("Merge"));
            // Only choosing Merge acts; closing the menu leaves the pasted image floating and
            // selected.
            if (RunPopupMenu(menu.get(), e->globalPos()) == merge)
                MergePastedImage(pasted); // checks that the object is still on the window
            return;
        }
        // When the object has shown its menu, the selection pointer is dropped, so the next right
        // click looks under the pointer again. An object that declines lets the click go on to the
        // region and the image.
        if (selected->ContextMenu(e)) {
            fSelectedObject = nullptr;
            return;
        }
    }
    // A region selection's own menu (a polygon's corner insertion) when the click is on it.
    if (!fAltHeld)
        if (TObject* region = CurrentSelection(); region && region->ContextMenu(e))
            return;
    if (!fAltHeld) {
        if (fImage)
            fImage->ContextMenu(e);
        return;
    }
    std::unique_ptr<QMenu> menu(BuildWindowContextMenu());
    RunPopupMenu(menu.get(), e->globalPos());
}
