// Clipboard, duplicate and colour-table commands of the image window. None
// changes the pixels of the window's image.
#include "imagewindow/TImageWindow.h"

#include "app/window/Scrap.h"
#include "core/TDisplayObjectList.h"
#include "core/TObjectList.h"
#include "image/TImage.h"
#include "imagewindow/ImageCommandFrame.h"
#include "imagewindow/ImageControlTarget.h"
#include "core/ui/DialogRunner.h"
#include "imagewindow/dialogs/TCopyImageStackOptionDialog.h"
#include "overlays/lines/TLineTrace.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakList.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

#include <QAction>
#include <memory>
#include <vector>

namespace {

bool IsPlainImage(TObject* o)
{
    const std::uint32_t kind = o ? o->GetType() : 0;
    return kind == TImage::kImageKind || kind == 'simg';
}

TImageStack* InMemoryStackOf(TImage* image)
{
    if (!image || image->GetType() != TStackImage::kStackImageKind)
        return nullptr;
    TImageStack* stack = image->GetOwningStack();
    return stack && !stack->IsFileBacked() ? stack : nullptr;
}

// A copy of a single image of its own class: a simulated image stays one
// with its tiling and atom overlay, so nothing that goes by its kind meets a
// plain image.
TImage* CopyOfSingleImage(TObject* image) { return dynamic_cast<TImage*>(image->Clone()); }

void ShowNewImage(TImage* image, const QString& name)
{
    image->SetName(name);
    image->Display();
    if (!image->GetWindow())
        delete image;
}

// The clipboard's form of a whole stack (or volume): a copy of its first
// image that owns a copy of the stack, which Paste shows as a new stack.
class TStackScrapImage : public TStackImage {
public:
    explicit TStackScrapImage(std::unique_ptr<TImageStack> stack)
        : TStackImage(stack->GetImage(0), static_cast<TImageStack*>(nullptr)), fStack(std::move(stack))
    {
        SetOwningStack(fStack.get());
    }

private:
    std::unique_ptr<TImageStack> fStack;
};

void ShowStackCopy(TImageStack* source, const QString& name)
{
    auto copy = std::make_unique<TImageStack>(source, static_cast<const QRect*>(nullptr));
    if (copy->GetCount() == 0)
        return;
    ShowCommandStack(std::move(copy), name);
}

// What Paste makes of the clipboard's first object; false for objects the
// window itself pastes as display objects.
bool PasteImageObject(TObject* object)
{
    if (IsPlainImage(object)) {
        if (TImage* copy = CopyOfSingleImage(object))
            ShowNewImage(copy, QStringLiteral("untitled"));
        return true;
    }
    if (object && object->GetType() == TStackImage::kStackImageKind) {
        auto* image = static_cast<TImage*>(object);
        if (TImageStack* stack = image->GetOwningStack(); stack && !stack->IsFileBacked())
            ShowStackCopy(stack, QStringLiteral("untitled"));
        else
            ShowNewImage(new TImage(*image), QStringLiteral("untitled"));
        return true;
    }
    if (object && object->GetType() == TImage3D::kVolumeKind) {
        try {
            ShowVolume(std::make_unique<TImage3D>(*static_cast<TImage3D*>(object), static_cast<TIntBox*>(nullptr)),
                       QStringLiteral("untitled"));
        } catch (...) { // memory
        }
        return true;
    }
    if (object && object->GetType() == 'pict') {
        object->DisplayInObjectWindow(); // shows a copy of the picture
        return true;
    }
    return false;
}

struct PaletteRow {
    std::uint32_t code;
    const char* action;
    int kind;
    void (TImageWindow::*slot)();
};

const PaletteRow kPaletteRows[] = {
    {'gray', "actionGrayscale", kGrayPalette, &TImageWindow::doSetGrayScalePalette},
    {'blbd', "actionBlackbody_Pseudocolor", kBlackBodyPalette, &TImageWindow::doSetBlackBodyPalette},
    {'rnbo', "actionRainbow_Pseudocolor", kRainbowPalette, &TImageWindow::doSetRainbowPalette},
};

// Objects that refer to an image: a copy on the clipboard refers to none (its
// window may close first); pasted, it refers to the image it is pasted on.
void AttachToImage(TObject* object, TImage* image)
{
    if (auto* trace = dynamic_cast<TLineTrace*>(object))
        trace->SetSourceImage(image);
    else if (auto* lattice = dynamic_cast<TLattice*>(object))
        lattice->ownerImage = image;
}

// Clipboard objects that are no overlay of an image: text from another
// program, a crystal, a diffraction pattern.
bool IsOverlayForImage(TObject* object)
{
    const std::uint32_t kind = object ? object->GetType() : 0;
    return kind != 0 && kind != 'text' && kind != 'crys' && kind != 'diff';
}

} // namespace

void InstallImagePaste() { SetPasteHandler(&PasteImageObject); }

namespace {
// A new colour table, then the control window shows the image again.
void ApplyPalette(TImageWindow* window, void (TImage::*set)())
{
    TImage* image = window->Image();
    if (!image)
        return;
    (image->*set)();
    FollowImageInControlWindow(image, true);
    window->update();
}
} // namespace

std::unique_ptr<TImageStack> TImageWindow::CopyOfShownStack() const
{
    const std::optional<QRect> region = CommandRegionOfImage();
    std::unique_ptr<TImageStack> whole;
    const TImageStack* source = InMemoryStackOf(fImage);
    if (!source && fImage->GetType() == TSectionImage::kSectionKind) {
        TImage3D* volume = static_cast<TSectionImage*>(fImage)->GetVolume();
        if (!volume)
            return nullptr;
        whole = std::make_unique<TImageStack>(volume);
        source = whole.get();
    }
    if (!source)
        return nullptr;
    if (!region)
        return whole ? std::move(whole) : std::make_unique<TImageStack>(source, static_cast<const QRect*>(nullptr));
    return std::make_unique<TImageStack>(source, &*region);
}

TObject* TImageWindow::CopyForClipboard(bool wholeStack) const
{
    if (wholeStack && IsSectionImage()) {
        // The volume itself, cut to the selection's columns and rows.
        std::unique_ptr<TImage3D> volume = CopyVolume(*static_cast<TSectionImage*>(fImage), CommandRegionOfImage());
        return volume ? volume.release() : nullptr;
    }
    if (wholeStack) {
        std::unique_ptr<TImageStack> stack = CopyOfShownStack();
        if (!stack || stack->GetCount() == 0)
            return nullptr;
        return new TStackScrapImage(std::move(stack));
    }
    // The displayed image alone, as a plain image, cut to the selection.
    if (!CurrentSelection() && IsSingleImage())
        return fImage->Clone();
    return CopyOfSelectedRegion(*fImage, CurrentSelection()).release();
}

bool TImageWindow::CopyToScrap(bool selectedObjects)
{
    ClearScrap();
    if (selectedObjects) {
        // The selected display objects themselves, newest first.
        for (auto* n = fDisplayObjects->GetHeadNode(); n; n = n->older)
            if (n->object && n->object->IsSelected())
                if (TObject* copy = n->object->Clone()) {
                    copy->SetSelected(false);
                    AttachToImage(copy, nullptr);
                    AddToScrap(copy);
                }
        SetScrapExported(false);
    } else {
        // Of a stack in memory or a volume the user may copy all images.
        bool wholeStack = false;
        if (InMemoryStackOf(fImage) || IsSectionImage()) {
            TCopyImageStackOptionDialog dialog(this);
            if (RunModalDialog(&dialog) != QDialog::Accepted)
                return false;
            wholeStack = dialog.CopyWholeStack();
        }
        TObject* copy = CopyForClipboard(wholeStack);
        if (!copy)
            return false;
        PutOnScrap(copy);
    }
    SetEnabled("actionPaste", true);
    SetEnabled("actionPasteInto", true);
    return true;
}

void TImageWindow::doCommandCopy()
{
    if (!fImage || !fImage->HasPixels() || !CopyToScrap(HasSelectedObject()))
        return;
    update();
    MakeFront();
    raise();
}

void TImageWindow::doCommandPaste()
{
    TObject* first = FirstScrapObject();
    if (!first || PasteScrapObject(first) || !fImage)
        return;
    // Display objects: copies over this image, the pasted ones selected.
    if (fDisplayObjects)
        fDisplayObjects->DeselectAll();
    TObjectList* scrap = ApplicationScrap().list;
    for (int i = 0; i < scrap->GetCount(); ++i) {
        TObject* source = scrap->Get(i);
        if (!IsOverlayForImage(source))
            continue;
        TObject* copy = source->Clone();
        if (!copy)
            continue;
        AddDisplayObject(copy);
        AttachToImage(copy, fImage);
        // A lattice and a peak list belong where they are on the image.
        if (copy->GetType() != TLattice::kLatticeKind && copy->GetType() != TPeakList::kPeakListKind)
            copy->Offset(20, 20);
        copy->SetSelected(true);
        if (auto* trace = dynamic_cast<TLineTrace*>(copy)) {
            // As a trace drawn here: it follows the image, the window its markers.
            fImage->AddListenerForCode(trace, 'chIM');
            trace->AddListenerForCode(this, TLineTrace::kMarkersChanged);
        }
        fSelectedObject = copy;
    }
    update();
}

bool TImageWindow::CanCut() const { return fCurrentSelection || HasSelectedObject(); }

void TImageWindow::doCommandClear()
{
    if (!CanCut())
        return;
    if (fCurrentSelection) {
        // Only the selection goes; nothing goes to the clipboard.
        SetCurrentSelection(nullptr);
        UserChangedSelection();
    } else {
        DeleteSelectedObjects();
        fSelectedObject = nullptr;
    }
    update();
}

void TImageWindow::doCommandCut() { doCommandClear(); }

bool TImageWindow::CanPasteInto() const
{
    // A raster image smaller than this one on both axes floats over it until
    // merged. Stack frames and volume sections on the clipboard are pasted as
    // windows of their own, never into an image.
    TObject* first = FirstScrapObject();
    if (!IsPlainImage(first) || !fImage || !fImage->HasPixels())
        return false;
    const auto* image = dynamic_cast<const TImage*>(first);
    return image && image->GetDisplayType() == 1 && image->Width() < fImage->Width()
           && image->Height() < fImage->Height();
}

void TImageWindow::doCommandPasteInto()
{
    // The menu offers only a smaller raster image; the command takes any
    // plain image on the clipboard.
    if (!IsPlainImage(FirstScrapObject()))
        return;
    TImage* copy = CopyOfSingleImage(FirstScrapObject());
    if (!copy)
        return;
    copy->SetSurveyMode(kEntireImage);
    AddDisplayObject(copy);
    copy->SetSelected(true);
    fSelectedObject = copy;
    update();
}

bool TImageWindow::CanDuplicate() const { return fImage && fImage->HasPixels(); }

void TImageWindow::doCommandDuplicate()
{
    if (!CanDuplicate())
        return;
    if (HasSelectedObject()) {
        // Each selected object gets a selected copy beside it.
        std::vector<TObject*> selected;
        for (auto* n = fDisplayObjects->GetHeadNode(); n; n = n->older)
            if (n->object && n->object->IsSelected())
                selected.push_back(n->object);
        for (TObject* source : selected)
            if (TObject* copy = source->Clone()) {
                source->SetSelected(false);
                AttachToImage(copy, fImage);
                copy->SetSelected(true);
                copy->Offset(10, 10);
                AddDisplayObject(copy);
                fSelectedObject = copy;
            }
        update();
        return;
    }
    if (CurrentSelection()) {
        if (std::unique_ptr<TImage> part = CopyOfSelectedRegion(*fImage, CurrentSelection()))
            ShowNewImage(part.release(), fImage->GetName());
        return;
    }
    if (IsSectionImage()) {
        ShowVolume(CopyVolume(*static_cast<TSectionImage*>(fImage), std::nullopt), QStringLiteral("untitled"));
        return;
    }
    if (TImageStack* stack = InMemoryStackOf(fImage)) {
        ShowStackCopy(stack, QStringLiteral("untitled"));
        return;
    }
    // A single image keeps its class; the shown image of a stack kept in its
    // file becomes a plain image.
    std::unique_ptr<TImage> copy(IsSingleImage() ? CopyOfSingleImage(fImage)
                                                 : CopyOfSelectedRegion(*fImage, nullptr).release());
    if (copy)
        ShowNewImage(copy.release(), fImage->GetName());
}

void TImageWindow::doSetGrayScalePalette() { if (CanSetPalette()) ApplyPalette(this, &TImage::SetGrayScalePalette); }
void TImageWindow::doSetBlackBodyPalette() { if (CanSetPalette()) ApplyPalette(this, &TImage::SetBlackBodyPalette); }
void TImageWindow::doSetRainbowPalette() { if (CanSetPalette()) ApplyPalette(this, &TImage::SetRainbowPalette); }
void TImageWindow::doResetIndexedPalette() { ApplyPalette(this, &TImage::ResetIndexedPalette); }

void TImageWindow::ConnectClipboardCommands()
{
    for (const PaletteRow& r : kPaletteRows)
        if (QAction* a = FindAction(r.action))
            connect(a, &QAction::triggered, this, r.slot);
}

bool TImageWindow::ClipboardCommandStatus(std::uint32_t code, bool* enabled, bool* checked)
{
    for (const PaletteRow& r : kPaletteRows)
        if (r.code == code) {
            const bool e = CanSetPalette();
            if (enabled)
                *enabled = e;
            if (checked)
                *checked = e && fImage->GetPaletteKind() == r.kind;
            return true;
        }
    return false;
}

bool TImageWindow::RunClipboardCommand(int code)
{
    for (const PaletteRow& r : kPaletteRows)
        if (r.code == std::uint32_t(code)) {
            (this->*(r.slot))();
            return true;
        }
    return false;
}

void TImageWindow::RefreshClipboardMenuItems()
{
    const bool image = fImage && fImage->HasPixels();
    SetEnabled("actionCut", CanCut());
    SetEnabled("actionDelete", CanCut());
    SetEnabled("actionCopy", image);
    SetEnabled("actionDuplicate", CanDuplicate());
    // An empty clipboard leaves the item as the window framework set it.
    if (ScrapHasObjects()) {
        const bool into = CanPasteInto();
        SetActionText("actionPasteInto", into ? QStringLiteral("Paste Into Image") : QStringLiteral("Paste Into"));
        SetEnabled("actionPasteInto", into);
    }
}

void TImageWindow::on_actionColorModeMenuAboutToShow()
{
    const bool image = CanSetPalette();
    for (const PaletteRow& r : kPaletteRows)
        if (QAction* a = FindAction(r.action)) {
            a->setCheckable(true); // the current colour mode is shown checked
            a->setEnabled(image);
            a->setChecked(image && fImage->GetPaletteKind() == r.kind);
        }
}
