// Fourier-transform and complex-image commands of the image window: forward
// and inverse transforms, the power spectrum, masked transforms, Fourier
// masks, the linked transform window, the parts of a complex image and how a
// complex image is shown.
#include "imagewindow/TImageWindow.h"

#include <QAction>
#include <algorithm>
#include <memory>
#include <new>

#include "core/RectConversions.h"
#include "core/TDisplayObjectList.h"
#include "core/TMessage.h"
#include "image/ImageSeams.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/ImageCommandFrame.h"
#include "imagewindow/ImageControlTarget.h"
#include "imagewindow/TImageWidget.h"
#include "overlays/masks/MaskCombination.h"
#include "overlays/masks/TMask.h"
#include "overlays/selections/TSelection.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

namespace {

// The link code has two jobs. It selects the linked-transform command in kFourierRows, and it tags
// the messages that carry an image between linked windows. HasListenerFor(kLinkCode) therefore
// tells whether a linked window is attached to this one.
constexpr TCommandCode kLinkCode = 'Lfft';
// A window that listens for this code answers it in HandleMessage by sending its masked inverse
// transform back under kLinkCode.
constexpr TCommandCode kMaskChangedCode = 'cMsk';

// One row ties a command code to the object name of its menu action and to the slot that does the
// work. Connecting, status, menu refresh and running by code all read the same rows, so they
// cannot disagree about which slot belongs to a code.
struct FourierRow {
    std::uint32_t code;
    const char* action;
    void (TImageWindow::*slot)();
};

// Codes differ by case: 'MODU' extracts the modulus into a new image, while 'modu' only changes
// how the image is displayed. A new row also needs a case in FourierCommandEnabled, whose default
// answers false, and a row that sets a display mode needs one in DisplayModeOf as well.
const FourierRow kFourierRows[] = {
    {'fft ', "actionFFT", &TImageWindow::doCommandFFT},
    {'ifft', "actionIFFT", &TImageWindow::doCommandIFFT},
    {'Lfft', "actionLinked_Fourier_Transform", &TImageWindow::doCommandLinked_Fourier_Transform},
    {'pwsp', "actionPower_Spectrum", &TImageWindow::doPowerSpectrum},
    {'Cfft', "actionSoft_Circular_Masked_FFT", &TImageWindow::doCircular_Masked_FFT},
    {'Hfft', "actionHanning_Masked_FFT", &TImageWindow::doHanning_Masked_FFT},
    {'amsk', "actionApply_Masks", &TImageWindow::doApplyMasks},
    {'REAL', "actionReal_Part", &TImageWindow::extractImageRealPart},
    {'IMAG', "actionImaginary_Part", &TImageWindow::extractImageImaginaryPart},
    {'MODU', "actionModulus", &TImageWindow::extractImageModulus},
    {'MDSQ', "actionModulus_Square", &TImageWindow::extractImageModulusSquare},
    {'PHAS', "actionPhase", &TImageWindow::extractImagePhase},
    {'modu', "complexModulus", &TImageWindow::displayImageModulus},
    {'phas', "complexPhase", &TImageWindow::displayImagePhase},
    {'mdsq', "complexModulusSquare", &TImageWindow::displayImageModulusSquare},
    {'real', "complexRealPart", &TImageWindow::displayImageRealPart},
    {'imag', "complexImaginaryPart", &TImageWindow::displayImageImaginaryPart},
};

// Null means the code is not a Fourier command. Callers turn that into false, so a dispatcher can
// tell an unknown code from one handled here.
const FourierRow* FindFourierRow(std::uint32_t code)
{
    for (const FourierRow& r : kFourierRows)
        if (r.code == code)
            return &r;
    return nullptr;
}

// Maps a display command to the number compared with the image's GetComplexDisplayMode, so the
// numbers here must stay the ones the image stores. Zero marks a command that sets no display
// mode: it never gets a check mark, and RefreshFourierMenuItems handles it itself.
int DisplayModeOf(std::uint32_t code)
{
    switch (code) {
    case 'modu': return 1;
    case 'phas': return 2;
    case 'mdsq': return 3;
    case 'real': return 4;
    case 'imag': return 5;
    default: return 0;
    }
}

// Accepts null and answers false for it, so callers may ask before testing the image.
bool IsSection(TImage* image) { return image && image->GetType() == TSectionImage::kSectionKind; }

// Copy of the image over the region (whole without one), transformed.
TImage* TransformOfRegion(const TImage& image, const std::optional<QRect>& region)
{
    // An empty region differs from a missing one: no region means the whole image, whereas an
    // empty region has nothing to transform and gives null.
    if (region && region->isEmpty())
        return nullptr;
    TImage* copy = nullptr;
    try {
        // The constructor takes a pointer to the rectangle, and null stands for the whole image.
        // The caller owns the copy, so later failures here must delete it.
        copy = new TImage(image, region ? &*region : nullptr);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!copy->HasPixels()) {
        delete copy;
        return nullptr;
    }
    // The copy may come from a stack frame or a section. Giving it the plain image kind keeps code
    // that asks for the type from treating it as a member of a stack or volume.
    copy->SetType(TImage::kImageKind);
    copy->FFT();
    return copy;
}

// The masks drawn over an image's window, for the collector of the stacks'
// and images' mask operations.
std::vector<TMaskWeights> CollectWindowMasks(TImage* source, const TImage& target)
{
    // Without a source, or with a source shown in no window, the answer is an empty list rather
    // than a failure.
    auto* window = source ? source->GetWindowAs<TWindow>() : nullptr;
    return window ? CollectMaskWeights(window->DisplayObjects(), target) : std::vector<TMaskWeights>{};
}

// The image under a mask: its image window's or the one its image view
// shows (a view of an image list shows one of them).
TImage* ImageUnderMask(const TMask* mask)
{
    // Goes from the mask to its host and on to the host's widget, and any missing link ends in
    // null. The image window is tried first, then the image view, which has to be asked for the
    // image it currently shows.
    TObjectHost* host = mask ? mask->GetWindow() : nullptr;
    QWidget* widget = host ? host->HostWidget() : nullptr;
    if (auto* window = dynamic_cast<TImageWindow*>(widget))
        return window->Image();
    if (auto* view = dynamic_cast<TImageWidget*>(widget))
        return view->ShownImage();
    return nullptr;
}

} // namespace

// Hands the image and stack layers two functions to call, so their mask operations can reach the
// objects drawn in a window without depending on the window classes.
void InstallWindowMaskCollector()
{
    SetMaskCollector(&CollectWindowMasks);
    SetMaskImageFinder(&ImageUnderMask);
}

// ---- enabling

std::optional<QRect> TImageWindow::CommandRegionOfImage() const
{
    // An empty result can mean no image as well as no region, so callers that treat it as "the
    // whole image" must test fImage themselves.
    return fImage ? CommandRegion(CurrentSelection(), *fImage) : std::nullopt;
}

bool TImageWindow::HasSquareRegion() const
{
    if (!fImage)
        return false;
    // The cast fails both for no selection and for a selected object of another class. In either
    // case the sides of the whole image decide. A 200x200 selection on a 512x400 image passes,
    // while a 256x128 selection on a 512x512 image does not.
    if (const auto* s = dynamic_cast<const TSelection*>(CurrentSelection())) {
        // The sides are compared after conversion to whole pixels, so fractions in the drawn
        // rectangle count only as far as they survive the conversion.
        const TIntRect r = DoubleRectToIntRect(s->ObjectRect());
        return r.right - r.left == r.bottom - r.top;
    }
    return fImage->Width() == fImage->Height();
}

bool TImageWindow::IsComplexImage() const { return fImage && fImage->HasPixels() && fImage->IsComplex(); }

// Asks for real space but not for real values, so a complex image in real space can be transformed
// too. Since the inverse asks for the opposite space, the two are never enabled together.
bool TImageWindow::CanTransformForward() const
{
    return fImage && fImage->HasPixels() && fImage->IsRealSpace() && HasSquareRegion();
}

bool TImageWindow::CanTransformInverse() const { return IsComplexImage() && !fImage->IsRealSpace(); }

bool TImageWindow::ShowsMask() const
{
    return DisplayObjects() && DisplayObjects()->HasType(TMask::kMaskKind);
}

// The single place that decides whether a Fourier command is available. The status query and the
// menu refresh use it, and several slots repeat the test because RunFourierCommand calls them
// without asking first.
bool TImageWindow::FourierCommandEnabled(std::uint32_t code) const
{
    const bool single = fImage && (fImage->GetType() == TImage::kImageKind || fImage->GetType() == 'simg');
    switch (code) {
    case 'fft ': return CanTransformForward();
    // A section has no power spectrum of its own (the slot does nothing for it).
    case 'pwsp': return !IsSection(fImage) && CanTransformForward();
    // Withdrawn while a listener for the link code is attached, which is how a window following
    // this one's region is recognised.
    case 'Lfft': return single && CanTransformForward() && !HasListenerFor(kLinkCode);
    case 'Cfft':
    case 'Hfft': return !IsSection(fImage) && CanTransformForward();
    case 'ifft': return CanTransformInverse();
    // The image's space does not matter here: masks can be applied to a real image as well as to a
    // transform, as long as one is drawn.
    case 'amsk': return fImage && fImage->HasPixels() && ShowsMask();
    case 'REAL': case 'IMAG': case 'MODU': case 'MDSQ': case 'PHAS': return IsComplexImage();
    case 'modu': case 'phas': case 'mdsq': case 'real': case 'imag': return IsComplexImage();
    default: return false;
    }
}

// Actions that FindAction does not find are skipped, so a window may lack some of them. Call this
// once per window, because Qt would add a second connection and run the slot twice for each click.
void TImageWindow::ConnectFourierCommands()
{
    for (const FourierRow& r : kFourierRows)
        if (QAction* a = FindAction(r.action))
            connect(a, &QAction::triggered, this, r.slot);
}

// Answers false and leaves both outputs untouched for a code outside the table. Either pointer may
// be null when the caller does not want that answer.
bool TImageWindow::FourierCommandStatus(std::uint32_t code, bool* enabled, bool* checked)
{
    const FourierRow* row = FindFourierRow(code);
    if (!row)
        return false;
    const bool e = FourierCommandEnabled(code);
    const int mode = DisplayModeOf(code);
    // Testing e before fImage is what makes the dereference valid: a code with a nonzero mode is
    // enabled only through IsComplexImage, which requires an image. For 'phas' the mode is 2, so
    // the item is checked when the image's mode is 2; 'PHAS' gives 0 and stays unchecked.
    const bool c = mode != 0 && e && fImage->GetComplexDisplayMode() == mode;
    if (enabled)
        *enabled = e;
    if (checked)
        *checked = c;
    return true;
}

void TImageWindow::RefreshFourierMenuItems()
{
    SetMenuEnabled("menuExtract_From_Complex", IsComplexImage());
    // Rows that set a display mode are passed over, so only transforms, masks and extractions are
    // refreshed in this loop.
    for (const FourierRow& r : kFourierRows)
        if (DisplayModeOf(r.code) == 0)
            SetEnabled(r.action, FourierCommandEnabled(r.code));
}

bool TImageWindow::RunFourierCommand(int code)
{
    const FourierRow* row = FindFourierRow(std::uint32_t(code));
    if (!row)
        return false;
    (this->*(row->slot))();
    // True says the code was recognised, not that anything happened. The slot makes its own checks
    // and may have returned without a result.
    return true;
}

// ---- transforms

void TImageWindow::doCommandFFT()
{
    if (!CanTransformForward())
        return;
    const QString title = QStringLiteral("Fourier Transform of ") + fImage->GetName();
    const TObject* selection = CurrentSelection();
    const std::optional<QRect> region = CommandRegionOfImage();
    TImageCommand command;
    command.prefix = QStringLiteral("Fourier Transform of ");
    // The cut has to come before the transform. Clearing afterwards would remove frequencies
    // instead of the pixels outside the shape.
    command.onImage = [selection, region](TImage& copy) {
        // Only the single image is cut to an oval or polygon.
        if (region)
            ClearOutsideShapedSelection(copy, *region, selection);
        copy.FFT();
    };
    command.onStack = [](TImageStack& s) { s.FFT(); };
    // A section stands for its volume, so the whole volume is copied and transformed in three
    // dimensions. The selection is not passed on here. The title is captured by value because
    // ShowVolume needs it, not the prefix.
    command.onSection = [title](TSectionImage& section) {
        std::unique_ptr<TImage3D> v = CopyVolume(section, std::nullopt);
        if (!v)
            return;
        v->FFT();
        ShowVolume(std::move(v), title);
    };
    RunImageCommand(fImage, CurrentSelection(), this, command);
}

void TImageWindow::doCommandIFFT()
{
    if (!CanTransformInverse())
        return;
    const QString title = QStringLiteral("Inverse Fourier Transform of ") + fImage->GetName();
    TImageCommand command;
    command.prefix = QStringLiteral("Inverse Fourier Transform of ");
    // The inverse of the transform of a real image is real; any other stays complex.
    command.onImage = [](TImage& copy) { copy.IFFT(!copy.IsTransformOfReal()); };
    // Stacks and volumes pass a fixed false, where the single image asks its copy whether it is
    // the transform of a real image.
    command.onStack = [](TImageStack& s) { s.IFFT(false); };
    command.onSection = [title](TSectionImage& section) {
        std::unique_ptr<TImage3D> v = CopyVolume(section, std::nullopt);
        if (!v)
            return;
        v->IFFT(false);
        ShowVolume(std::move(v), title);
    };
    RunImageCommand(fImage, CurrentSelection(), this, command);
}

void TImageWindow::doPowerSpectrum()
{
    if (!FourierCommandEnabled('pwsp'))
        return;
    TImageCommand command;
    command.prefix = QStringLiteral("Power Spectrum of ");
    // This goes through makeResult because the spectrum is returned as an image instead of being
    // written into the copy. The leading :: selects the free function even if the class has a
    // member of that name.
    command.makeResult = [](TImage& copy) { return ::PowerSpectrum(copy); };
    command.onStack = [](TImageStack& s) { s.PowerSpectrum(); };
    RunImageCommand(fImage, CurrentSelection(), this, command);
}

void TImageWindow::doCircular_Masked_FFT()
{
    if (!FourierCommandEnabled('Cfft'))
        return;
    const std::optional<QRect> region = CommandRegionOfImage();
    // The disc spans the copy's width with a 10-pixel soft edge inside it.
    const int stackRadius = (region ? region->right() - region->left() : fImage->Width()) / 2;
    TImageCommand command;
    command.prefix = QStringLiteral("Soft Circular Masked FFT of ");
    // Results made from a stack get a different title prefix from those made from one image.
    command.stackPrefix = QStringLiteral("Circular Masked FFT of ");
    command.fileBackedShownImage = true;
    command.onImage = [](TImage& copy) {
        const int r = copy.Width() / 2;
        // A copy 256 pixels wide gives r = 128 and a mask radius of 118 with the 10-pixel edge.
        // Copies less than 20 wide would give a negative radius, which std::max turns into 0.
        copy.Mask(kSoftCircularMask, std::int16_t(std::max(0, r - 10)), 10);
        copy.FFT();
    };
    command.onStack = [stackRadius](TImageStack& s) {
        // The same rule as for one image, but with the radius worked out beforehand from the
        // region or image width. A region from 100 to 356 is 256 wide, since right() is an
        // exclusive edge here, and gives 128 - 10 = 118.
        s.Mask(kSoftCircularMask, short(std::max(0, stackRadius - 10)), 10);
        // If the stack reports itself partly processed after the mask step, the transform is left
        // out, so it does not run over a mix of masked and unmasked frames.
        if (!s.IsPartlyProcessed())
            s.FFT();
    };
    RunImageCommand(fImage, CurrentSelection(), this, command);
}

void TImageWindow::doHanning_Masked_FFT()
{
    if (!FourierCommandEnabled('Hfft'))
        return;
    TImageCommand command;
    command.prefix = QStringLiteral("Hanning Masked FFT of ");
    command.onImage = [](TImage& copy) {
        // The window must weight the pixels before the transform; it fades the borders that would
        // otherwise add streaks to the spectrum.
        copy.Mask(kHanningMask, 0, 0);
        copy.FFT();
    };
    command.onStack = [](TImageStack& s) {
        // The file-backed path does both steps on a frame in a single pass, then returns so that
        // the in-memory steps below do not weight the frames again.
        if (s.IsFileBacked()) {
            // Weighted and transformed frame by frame into one new file.
            s.ProcessEachImage(QStringLiteral("HanningMaskedFFT"), [](TImage& image) {
                image.Mask(kHanningMask, 0, 0);
                image.FFT();
            });
            return;
        }
        s.Mask(kHanningMask, 0, 0);
        if (!s.IsPartlyProcessed())
            s.FFT();
    };
    RunImageCommand(fImage, CurrentSelection(), this, command);
}

// ---- masks

void TImageWindow::doApplyMasks()
{
    if (!FourierCommandEnabled('amsk'))
        return;
    // Ownership moves to a shared_ptr because the lambdas that capture the mask are stored in
    // std::function, which needs copyable callables. A captured unique_ptr would not compile. The
    // array lives as long as the last lambda holding it.
    std::shared_ptr<TArray> mask(CombinedMask(DisplayObjects(), *fImage).release());
    if (!mask)
        return;
    TImage* source = fImage;
    TImageCommand command;
    command.prefix = QStringLiteral("Masked ");
    // The mask was combined for the whole image, so it must be applied to the whole image; a copy
    // cut to the selection would not match it pixel for pixel. The call below passes no selection
    // for the same reason.
    command.useRegion = false;
    // The masks are drawn on the flat picture of a section, so the section is handled as an image
    // and its volume is left out.
    command.sectionAsImage = true;
    command.onImage = [mask](TImage& copy) { copy.MultiplyByMask(*mask); };
    command.onStack = [mask, source](TImageStack& s) {
        // A file-backed stack is given the source image, not the finished array. A stack in memory
        // multiplies each frame by the array combined above.
        if (s.IsFileBacked())
            s.ApplyMasks(source);
        else
            s.ProcessEachImage(QStringLiteral("ApplyMasks"), [mask](TImage& image) { image.MultiplyByMask(*mask); });
    };
    RunImageCommand(fImage, nullptr, this, command);
}

// Computes what a linked window receives after a mask edit. It works on a copy, so the transform
// shown here keeps its values. Null means there were no pixels to work on.
std::unique_ptr<TImage> TImageWindow::MaskedInverseTransform() const
{
    if (!fImage || !fImage->HasPixels())
        return nullptr;
    auto copy = std::make_unique<TImage>(*fImage);
    if (!copy->HasPixels())
        return nullptr;
    copy->SetType(TImage::kImageKind);
    // Masking has to precede the inverse, since it selects frequencies. With no mask drawn the
    // step is skipped and the result is the plain inverse.
    if (std::unique_ptr<TArray> mask = CombinedMask(DisplayObjects(), *copy))
        copy->MultiplyByMask(*mask);
    // Complex kept unless this is the transform of a real image.
    copy->IFFT(!copy->IsTransformOfReal());
    return copy;
}

// ---- the linked transform

void TImageWindow::doCommandLinked_Fourier_Transform()
{
    // The menu offers it for single images; its code also links the shown
    // image of a stack, or a section's region.
    if (!CanTransformForward() || HasListenerFor(kLinkCode))
        return;
    const QString title = QStringLiteral("Linked Fourier Transform of ") + fImage->GetName();
    const std::uint32_t kind = fImage->GetType();
    const bool single = kind == TImage::kImageKind || kind == 'simg';
    const std::optional<QRect> region = CommandRegionOfImage();
    // Kinds other than a single image or a stack frame can be linked only through a region.
    if (!region && !single && kind != TStackImage::kStackImageKind)
        return;
    TImage* transform = TransformOfRegion(*fImage, region);
    // Nothing here deletes the transform, neither on success nor on failure, so ownership goes
    // with the call and the pointer must not be used after a false.
    if (!ShowCommandResult(transform, title))
        return;
    auto* follower = transform->GetWindowAs<TImageWindow>();
    if (!follower)
        return;
    // The link runs in one of two directions. A selected region, or a stack frame even without a
    // region, makes the new window follow this one. A whole single image makes this window follow
    // the new one, so masks drawn on the transform filter the picture here.
    if (region || !single) {
        // The transform window follows this window's region.
        AddListener(follower);
        // Both halves are needed: AddListener delivers the messages, and the command code lets
        // them past the ListensTo test in HandleMessage.
        follower->AddCommandCode(kLinkCode);
    } else {
        // This window follows the masks edited in the transform window.
        follower->AddListener(this);
        // The transform window must accept mask changes, and this window must accept the filtered
        // images sent back under the link code. Leaving out either code breaks the round trip.
        follower->AddCommandCode(kMaskChangedCode);
        AddCommandCode(kLinkCode);
    }
}

// Sends only while a region exists, unlike SendFrameTransform, which falls back to the whole
// image.
void TImageWindow::SendRegionTransform()
{
    if (CommandRegionOfImage())
        SendFrameTransform();
}

void TImageWindow::UserChangedSelection()
{
    SendSelectionChanged();
    // With a selection, followers get the transform of the new region. Once it is gone, they get a
    // message without data, on which HandleMessage drops the link code.
    if (fCurrentSelection) {
        SendRegionTransform();
    } else if (HasListenerFor(kLinkCode)) {
        // Without an image the linked window stops following this one.
        TMessage message(kLinkCode);
        BroadcastMessage(message);
    }
}

void TImageWindow::SendFrameTransform()
{
    // Tested first so that no transform is computed when nobody would receive it.
    if (!fImage || !HasListenerFor(kLinkCode))
        return;
    const std::optional<QRect> region = CommandRegionOfImage();
    std::unique_ptr<TImage> transform(TransformOfRegion(*fImage, region));
    if (!transform)
        return;
    // The message holds a bare pointer to an image that is freed when this method returns.
    // Receivers must copy what they need during the broadcast, as AdoptImage does.
    TMessage message(kLinkCode, transform.get());
    BroadcastMessage(message);
}

// Pulls the transform straight from the source window instead of waiting for a message, using the
// source's own region. The display is refreshed only if the image was really taken over.
void TImageWindow::on_actionSelectionChanged(TImageWindow* source)
{
    if (!source || !source->Image())
        return;
    std::unique_ptr<TImage> transform(TransformOfRegion(*source->Image(), source->CommandRegionOfImage()));
    if (transform && AdoptImage(*transform))
        UpdateDisplay();
}

void TImageWindow::on_actionMaskChanged(TImageWindow* source) { on_actionSelectionChanged(source); }

bool TImageWindow::AdoptImage(const TImage& received)
{
    if (!fImage || !received.HasPixels())
        return false;
    const bool owned = fImage->GetOwningStack() || IsSection(fImage);
    // Equal sizes let the pixels be copied into the existing array, so pointers to the image stay
    // valid. For a frame or section the real or complex kind must match too. A 128x128 result for
    // a 256x256 plain image goes on to ReplaceImage; for a stack frame it is refused.
    if (received.Width() == fImage->Width() && received.Height() == fImage->Height() && fImage->GetArray()
        && (!owned || received.IsComplex() == fImage->IsComplex())) {
        *fImage->GetArray() = *received.GetArray();
        // Must follow the array assignment, so the image agrees with its new contents before the
        // display is rebuilt from it.
        fImage->SyncWithArray();
        // The space is a property of the image and not of its array. Without this line the forward
        // and inverse commands would be enabled by the space of the old picture.
        fImage->SetRealSpace(received.IsRealSpace());
        fImage->RebuildDisplay(true);
        return true;
    }
    // A frame of a stack or a section belongs to its stack or volume.
    if (owned)
        return false;
    return ReplaceImage(received, true);
}

// Differs from AdoptImage in taking the received name and kind along. Frames and sections go
// through AdoptImage, which never replaces them.
bool TImageWindow::TakeImageCopy(const TImage& received)
{
    if (!fImage || !received.HasPixels())
        return false;
    if (fImage->GetOwningStack() || IsSection(fImage))
        return AdoptImage(received);
    return ReplaceImage(received, false);
}

bool TImageWindow::ReplaceImage(const TImage& received, bool keepKindAndName)
{
    TImage* copy = nullptr;
    try {
        // The copy is made before the old image is touched, so running out of memory leaves the
        // window as it was.
        copy = new TImage(received);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The image's copy leaves the name behind.
    copy->SetName(keepKindAndName ? fImage->GetName() : received.GetName());
    if (keepKindAndName)
        copy->SetType(fImage->GetType());
    TImage* old = fImage;
    // The order matters: the old image is detached, the window is pointed at the copy, and only
    // then is the old one deleted, so fImage never refers to freed memory. Pointers to the old
    // image held elsewhere are dead after this.
    old->SetWindow(nullptr);
    fImage = copy;
    fImage->SetWindow(this);
    delete old;
    fImage->RebuildDisplay(true);
    SizeWindowToImage();
    return true;
}

bool TImageWindow::HandleMessage(TMessage* message)
{
    if (!message || !ListensTo(message->code))
        return false;
    switch (message->code) {
    case 'chFc':
    case kLinkCode: {
        const auto* received = message->DataAs<const TImage>();
        // A message without data ends the link: the code is removed, and later messages with it
        // stop at the test above.
        if (!received) {
            RemoveCode(message->code);
            UpdateDisplay();
            return false;
        }
        AdoptImage(*received);
        // Passes the change on, so a window following a region of this one is updated in turn.
        // This happens for the link code only, not for 'chFc'.
        if (message->code == kLinkCode)
            SendRegionTransform();
        UpdateDisplay();
        return false;
    }
    case 'cMrk':
        update();
        return true;
    case kMaskChangedCode: {
        update();
        if (HasListenerFor(kLinkCode)) {
            // The filtered image must outlive the broadcast, because the message carries only its
            // pointer; the window at the other end copies it through AdoptImage.
            if (std::unique_ptr<TImage> filtered = MaskedInverseTransform()) {
                TMessage out(kLinkCode, filtered.get());
                BroadcastMessage(out);
            }
            update();
        }
        return false;
    }
    default: return false;
    }
}

// ---- parts of a complex image

void TImageWindow::ExtractPart(const QString& prefix, const std::function<void(TImage&)>& onImage,
                               const std::function<void(TImageStack&)>& onStack,
                               const std::function<void(TArray3D&)>& onVolume)
{
    // The menu offers the parts of complex images only; a code asks for
    // them from a real image too, and the operations take it as it is.
    if (!fImage || !fImage->HasPixels())
        return;
    const QString title = prefix + fImage->GetName();
    const std::optional<QRect> region = CommandRegionOfImage();
    TImageCommand command;
    command.prefix = prefix;
    command.onImage = onImage;
    command.onStack = onStack;
    command.onSection = [title, region, onVolume](TSectionImage& section) {
        // The region is passed on, so unlike the Fourier transform of a section, this cuts the
        // volume to the selection.
        std::unique_ptr<TImage3D> v = CopyVolume(section, region);
        if (!v || !v->GetData())
            return;
        onVolume(*v->GetData());
        // The operation changed only the array. The volume's own flags are corrected next, before
        // ResetSectionImage, so the section is built from a volume that already counts as real.
        v->SetComplex(false);
        v->SetRealTransform(true);
        v->ResetSectionImage();
        ShowVolume(std::move(v), title);
    };
    RunImageCommand(fImage, CurrentSelection(), this, command);
}

// The three callables perform the same extraction for an image, a stack and a section's volume.
// The other four extraction commands follow this pattern.
void TImageWindow::extractImageRealPart()
{
    ExtractPart(QStringLiteral("Real Part of "), [](TImage& i) { i.Real(false); },
                [](TImageStack& s) { s.Real(false); }, [](TArray3D& a) { a.RealPart(); });
}

void TImageWindow::extractImageImaginaryPart()
{
    ExtractPart(QStringLiteral("Imaginary Part of "), [](TImage& i) { i.Imaginary(false); },
                [](TImageStack& s) { s.Imaginary(false); }, [](TArray3D& a) { a.ImaginaryPart(); });
}

void TImageWindow::extractImageModulus()
{
    ExtractPart(QStringLiteral("Modulus of "), [](TImage& i) { i.Modulus(); }, [](TImageStack& s) { s.Modulus(); },
                [](TArray3D& a) { a.Modulus(); });
}

// The stack and volume operations for this part are called Intensity, and the image uses a free
// function.
void TImageWindow::extractImageModulusSquare()
{
    ExtractPart(QStringLiteral("Modulus Square of "), [](TImage& i) { ConvertImageToModulusSquare(&i); },
                [](TImageStack& s) { s.Intensity(); }, [](TArray3D& a) { a.Intensity(); });
}

void TImageWindow::extractImagePhase()
{
    ExtractPart(QStringLiteral("Phase of "), [](TImage& i) { i.Phase(false); }, [](TImageStack& s) { s.Phase(); },
                [](TArray3D& a) { a.Phase(); });
}

// ---- display modes

void TImageWindow::SetComplexDisplayMode(int mode)
{
    // Stored whatever the image holds; a real image simply shows its values.
    if (!fImage || !fImage->HasPixels())
        return;
    // The mode must be stored before the rebuild, which produces the picture from it. The pixel
    // values are not changed.
    fImage->SetComplexDisplayMode(mode);
    fImage->RebuildDisplay(true);
    // An image of a single row is not passed to the control window.
    if (fImage->Height() > 1)
        FollowImageInControlWindow(fImage, true);
    // Line traces on the image (and the window's listeners) sample the new mode.
    TMessage changed(kImageChangedCode, fImage);
    // The image and the window each have their own listeners, so the change is broadcast from
    // both.
    fImage->BroadcastMessage(changed);
    TMessage windowChanged(kImageChangedCode, fImage);
    BroadcastMessage(windowChanged);
    update();
}
