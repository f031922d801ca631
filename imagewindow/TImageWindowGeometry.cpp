// Geometry and resampling commands of the image window: binning, mirroring,
// rotation, scaling, padding, oversampling, tiling, extraction of part of a
// stack, and calibration from a ruler. All but calibration leave the image
// alone and show a changed copy in a new window.
#include "imagewindow/TImageWindow.h"
#include "imagewindow/ImageCommandRows.h"
#include "imagewindow/ImageCommandFrame.h"
#include "imagewindow/RulerCalibration.h"

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/NumberDialogs.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/dialogs/TCalibrateImageDialog.h"
#include "imagewindow/dialogs/TExtractStackDialog.h"
#include "imagewindow/dialogs/TImagestackProcessModeDialog.h"
#include "imagewindow/dialogs/TNewPaddedImageDialog.h"
#include "imagewindow/dialogs/TRotateImageDialog.h"
#include "imagewindow/dialogs/TScaleImageDialog.h"
#include "stack/TImageStack.h"
#include "stack/TIntBox.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

#include <QAction>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace image_geometry {

// Each row holds a code, an action name, a slot and the test that enables it. The shared row
// helpers do the connecting, status and running, so a new command needs only a row and its slot.
const TImageCommandRow kGeometryRows[] = {
    {'Bin2', "actionBin2x2", &TImageWindow::doBinImageBy2, &TImageWindow::CanTransformGeometry},
    {'Bin3', "actionBin3x3", &TImageWindow::doBinImageBy3, &TImageWindow::CanTransformGeometry},
    {'Bin4', "actionBin4x4", &TImageWindow::doBinImageBy4, &TImageWindow::CanTransformGeometry},
    {'BinN', "actionBinNxN", &TImageWindow::doBinImageByN, &TImageWindow::CanTransformGeometry},
    {'flhr', "actionFlip_About_Horizontal_Axis", &TImageWindow::doFlipAboutHorizontalAxis,
     &TImageWindow::CanTransformGeometry},
    {'flvr', "actionFlip_about_Vertical_Axis", &TImageWindow::doFlipAboutVerticalAxis,
     &TImageWindow::CanTransformGeometry},
    {'rota', "actionRotate", &TImageWindow::doRotate, &TImageWindow::CanTransformGeometry},
    {'rtlf', "actionRotate_90_Deg_Counter_Clockwise", &TImageWindow::doRotateLeft, &TImageWindow::CanTransformGeometry},
    {'rtrg', "actionRotate_90_Deg_Clockwise", &TImageWindow::doRotateRight, &TImageWindow::CanTransformGeometry},
    {'scal', "actionScale", &TImageWindow::doScale, &TImageWindow::CanTransformGeometry},
    {'pad ', "actionPad", &TImageWindow::doPad, &TImageWindow::CanTransformGeometry},
    {'oSmp', "actionOversample", &TImageWindow::doOversample, &TImageWindow::CanTransformGeometry},
    {'RePt', "actionRepeat", &TImageWindow::doRepeat, &TImageWindow::CanTransformGeometry},
    {'ExSt', "actionExtract_Volume_to_New_Stack", &TImageWindow::doExtractRegionFromStack,
     &TImageWindow::CanExtractStack},
    {'clbr', "actionCalibrate", &TImageWindow::doCalibrate, &TImageWindow::CanCalibrate},
};

// nameLimitBytes > 0 cuts the result's name to that many UTF-8 bytes.
void RunGeometry(TImageWindow* window, const QString& prefix, bool useRegion,
                 std::function<void(TImage&)> onImage, std::function<void(TImageStack&)> onStack,
                 int nameLimitBytes = 0)
{
    // Fills in the common request: onImage handles a single picture, onStack a whole stack, and
    // useRegion says whether the selection limits the copy.
    TImageCommand command;
    command.prefix = prefix;
    command.useRegion = useRegion;
    command.nameLimitBytes = nameLimitBytes;
    command.onImage = std::move(onImage);
    command.onStack = std::move(onStack);
    RunImageCommand(window->Image(), window->CurrentSelection(), window, command);
}

// A stack held in memory binned image by image (the images change size, so
// the stack cannot be binned in place).
bool ShowBinnedStack(TImageStack* stack, int n, const QString& name)
{
    // The new stack stays owned here until it is shown, so any early return frees the frames
    // binned so far and no partial stack appears.
    auto binned = std::make_unique<TImageStack>();
    for (int i = 0; i < stack->GetCount(); ++i) {
        TImage* source = stack->GetImage(i);
        if (!source)
            return false;
        std::unique_ptr<TImage> b(source->Bin(n));
        if (!b)
            return false;
        b->SetName(name);
        // The member is built from the binned image, which itself still belongs to the loop and is
        // freed at the end of the pass.
        auto* member = new TStackImage(b.get(), binned.get());
        // A refused member is not owned by the stack, so it has to be deleted here.
        if (!binned->Add(member)) {
            delete member;
            return false;
        }
    }
    // A stack without frames produces no window instead of an empty one.
    if (binned->GetCount() == 0)
        return false;
    binned->SetCurrentImage(0);
    return ShowCommandStack(std::move(binned), name);
}

bool BinFactorFits(const TImage& image, int n)
{
    // The factor may not exceed the shorter side: a 512x300 image takes 1 to 300. Beyond that, not
    // even one full block would fit.
    if (n >= 1 && n <= image.Width() && n <= image.Height())
        return true;
    ShowAlert(QStringLiteral("The binning factor must be between 1 and the image size"));
    return false;
}

// Needs a window with an image, which the callers ensure through CanTransformGeometry. A stack in
// memory is binned whole without a question, while a file-backed one asks whether to take the
// whole stack or the shown frame.
void Bin(TImageWindow* window, int n)
{
    TImage* image = window->Image();
    if (!BinFactorFits(*image, n))
        return;
    const QString prefix = QString::asprintf("Binned %dx%d ", n, n);
    const QString name = prefix + image->GetName();
    // Null for anything but a stack frame, so both stack branches below are skipped for ordinary
    // images.
    TImageStack* stack = image->GetType() == TStackImage::kStackImageKind ? image->GetOwningStack() : nullptr;
    if (stack && !stack->IsFileBacked()) {
        ShowBinnedStack(stack, n, name);
        return;
    }
    if (stack && stack->IsFileBacked()) {
        bool whole = true;
        // Cancelling the question ends the command, whereas answering with the shown frame falls
        // through to the single-image path.
        if (!AskImageStackProcessMode(window, &whole))
            return;
        if (whole) {
            // The binned frames go into a new file beside the stack's.
            delete stack->binImage(n);
            return;
        }
    }
    // Sections give nothing; anything else (the shown image of a file-backed
    // stack included) a binned copy.
    TImageCommand command;
    command.prefix = prefix;
    command.useRegion = false;
    // Binning changes the size, so it returns a new image through makeResult instead of altering
    // the copy.
    command.makeResult = [n](TImage& copy) { return copy.Bin(n); };
    RunImageCommand(image, nullptr, window, command);
}

// The factor the user typed (2 offered), asked with the prompt or, without
// one, as "Enter Integer Value"; a cancelled question keeps the 2 offered and
// the command goes on with it. False for a factor below 1.
bool AskFactor(const char* prompt, int* value, QWidget* parent)
{
    bool accepted = false;
    *value = prompt ? AskIntegerValue(prompt, 2, parent, &accepted) : EnterIntegerValue(2, parent, &accepted);
    if (!accepted)
        *value = 2;
    // Refuses 0 and negative numbers. A factor of 1 passes here, and BinFactorFits accepts it too.
    if (*value < 1) {
        ShowAlert(QStringLiteral("The factor must be a whole number of at least 1"));
        return false;
    }
    return true;
}

} // namespace image_geometry


bool TImageWindow::CanTransformGeometry() const
{
    // Sections are excluded, and so are images in Fourier space. Most slots below repeat this test
    // because they can also be reached by command code.
    return fImage && fImage->HasPixels() && !IsSectionImage() && fImage->IsRealSpace();
}

// The kind alone is not enough: ExtractStack reads the owning stack without a further test, so the
// frame must really have one.
bool TImageWindow::CanExtractStack() const
{
    return fImage && fImage->HasPixels() && fImage->GetType() == TStackImage::kStackImageKind
           && fImage->GetOwningStack();
}

// AsRuler gives null unless the selected object is a ruler, so the command needs a ruler to be
// selected.
bool TImageWindow::CanCalibrate() const { return fImage && fImage->HasPixels() && AsRuler(SelectedObject()); }

void TImageWindow::ConnectGeometryCommands()
{
    ConnectCommandRows(image_geometry::kGeometryRows);
}

bool TImageWindow::GeometryCommandStatus(std::uint32_t code, bool* enabled)
{
    return CommandRowStatus(image_geometry::kGeometryRows, code, enabled);
}

void TImageWindow::RefreshGeometryMenuItems()
{
    SetMenuEnabled("menuBin_Image", CanTransformGeometry());
    // 'ExSt' is left out because RefreshStackToolItems updates that item together with its text.
    // The null argument means the answer is not wanted; the call is made for its effect on the
    // menu item.
    for (const TImageCommandRow& r : image_geometry::kGeometryRows)
        if (r.code != 'ExSt')
            GeometryCommandStatus(r.code, nullptr);
}

bool TImageWindow::RunGeometryCommand(int code)
{
    return RunCommandRow(image_geometry::kGeometryRows, code);
}

// The test must come first, as Bin dereferences the window's image without checking it.
void TImageWindow::doBinImageBy2() { if (CanTransformGeometry()) image_geometry::Bin(this, 2); }
void TImageWindow::doBinImageBy3() { if (CanTransformGeometry()) image_geometry::Bin(this, 3); }
void TImageWindow::doBinImageBy4() { if (CanTransformGeometry()) image_geometry::Bin(this, 4); }

void TImageWindow::doBinImageByN()
{
    int n = 2;
    // The order of the two conditions keeps the question from appearing when the command could not
    // run anyway.
    if (CanTransformGeometry() && image_geometry::AskFactor(nullptr, &n, this))
        image_geometry::Bin(this, n);
}

// Mirroring about the horizontal axis exchanges top and bottom, which the image and stack classes
// call a vertical flip. The two names are not mixed up.
void TImageWindow::doFlipAboutHorizontalAxis()
{
    if (CanTransformGeometry())
        image_geometry::RunGeometry(this, QStringLiteral("Mirrored about horizontal axis "), true,
                    [](TImage& i) { i.FlipVertical(); }, [](TImageStack& s) { s.FlipVertical(); });
}

// The counterpart of the method above: the axis is vertical, so left and right change places and
// FlipHorizontal is the matching call.
void TImageWindow::doFlipAboutVerticalAxis()
{
    if (CanTransformGeometry())
        image_geometry::RunGeometry(this, QStringLiteral("Mirrored about vertical axis "), true,
                    [](TImage& i) { i.FlipHorizontal(); }, [](TImageStack& s) { s.FlipHorizontal(); });
}

void TImageWindow::doRotate()
{
    if (!CanTransformGeometry())
        return;
    float angle = 0.0f;
    int direction = -1;
    {
        // The inner block closes the dialog's lifetime before the command starts, so its two
        // answers are copied out first.
        TRotateImageDialog dialog(this);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
        angle = dialog.GetAngle();
        direction = dialog.GetDirection();
    }
    // A zero angle would only duplicate the image, and an infinite or undefined one has no result,
    // so neither opens a window.
    if (angle == 0.0f || !std::isfinite(angle))
        return;
    // The direction acts as a sign: 30 degrees with direction -1 becomes -30. The image and the
    // stack receive the same signed value.
    const float degrees = angle * float(direction);
    image_geometry::RunGeometry(this, QStringLiteral("Rotated "), true, [degrees](TImage& i) { i.Rotate(degrees); },
                [degrees](TImageStack& s) { s.RotateClockWise(degrees); });
}

void TImageWindow::doRotateLeft()
{
    if (CanTransformGeometry())
        image_geometry::RunGeometry(this, QStringLiteral("Rotated Left "), true, [](TImage& i) { i.RotateLeft(); },
                    [](TImageStack& s) { s.RotateLeft(); });
}

void TImageWindow::doRotateRight()
{
    if (CanTransformGeometry())
        image_geometry::RunGeometry(this, QStringLiteral("Rotated Right "), true, [](TImage& i) { i.RotateRight(); },
                    [](TImageStack& s) { s.RotateRight(); });
}

void TImageWindow::doScale()
{
    if (!CanTransformGeometry())
        return;
    float wp = 100.0f, hp = 100.0f;
    {
        TScaleImageDialog dialog(fImage, this);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
        wp = dialog.GetWidthPercent();
        hp = dialog.GetHeightPercent();
    }
    // A zero or negative size has no image; refuse it before any copy.
    const double nw = double(fImage->Width()) * wp / 100.0, nh = double(fImage->Height()) * hp / 100.0;
    // Written as !(wp > 0) so that an undefined number is refused as well, since every comparison
    // with it is false. The half-pixel limit applies per side: 300 pixels at 0.1 percent give 0.3
    // and are refused, while 1 pixel at 50 percent gives 0.5 and passes.
    if (!(wp > 0.0f) || !(hp > 0.0f) || !std::isfinite(wp) || !std::isfinite(hp) || nw < 0.5 || nh < 0.5) {
        ShowAlert(QStringLiteral("The new size must be at least one pixel in each direction"));
        return;
    }
    // The selection is ignored: the dialog and the size check both went by the whole image, so the
    // whole image is scaled.
    image_geometry::RunGeometry(this, QStringLiteral("Scaled "), false, [wp, hp](TImage& i) { i.Scale(wp, hp); },
                [wp, hp](TImageStack& s) { s.Scale(wp, hp); });
}

void TImageWindow::doPad()
{
    if (!CanTransformGeometry())
        return;
    const std::optional<QRect> region = CommandRegion(CurrentSelection(), *fImage);
    if (region && region->isEmpty())
        return;
    // The region's right() and bottom() are its exclusive edges.
    const int sourceWidth = region ? region->right() - region->left() : fImage->Width();
    const int sourceHeight = region ? region->bottom() - region->top() : fImage->Height();
    TPaddedImageRecord record;
    // The dialog opens with twice the source size, so a 256x200 region suggests 512x400.
    record.newWidth = 2 * sourceWidth;
    record.newHeight = 2 * sourceHeight;
    {
        TNewPaddedImageDialog dialog(&record, this);
        dialog.setWindowTitle(QStringLiteral("Pad Image"));
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
    }
    // Padding may not shrink either side. Equal sizes are accepted, so one direction can stay as
    // it is.
    if (record.newWidth < sourceWidth || record.newHeight < sourceHeight) {
        ShowAlert(QStringLiteral("New Dimensions must be greater than the original image dimension"));
        return;
    }
    float value = record.padValue;
    if (record.padWithMean) {
        std::unique_ptr<TImage> part;
        try {
            // The mean is taken from the part that will be padded, not from the whole image, so
            // the border matches the pixels next to it.
            part = std::make_unique<TImage>(*fImage, region ? &*region : nullptr);
        } catch (const std::bad_alloc&) {
            return;
        }
        if (!part->HasPixels())
            return;
        // Computed once from the shown image; for a stack, this one value is used for all the
        // frames.
        value = float(part->GetArray()->GetMean());
    }
    const int w = record.newWidth, h = record.newHeight;
    // The last argument, 255, limits the name of the result to that many UTF-8 bytes.
    image_geometry::RunGeometry(
        this, QStringLiteral("Padded "), true, [w, h, value](TImage& i) { i.PadWithConstant(w, h, kPadCentred, value, 0.0f); },
        [w, h, value](TImageStack& s) { s.PadWithConstant(w, h, kPadCentred, value, 0.0f); }, 255);
}

void TImageWindow::doOversample()
{
    int n = 2;
    if (!CanTransformGeometry() || !image_geometry::AskFactor("Enter oversampling factor (2,3,4..):", &n, this))
        return;
    // The factor becomes part of the title, for example "Oversampled (x3) " before the image's
    // name. With a selection, only that part is oversampled.
    image_geometry::RunGeometry(this, QString::asprintf("Oversampled (x%d) ", n), true, [n](TImage& i) { i.Oversample(n); },
                [n](TImageStack& s) { s.Oversample(n); });
}

void TImageWindow::doRepeat()
{
    if (!CanTransformGeometry())
        return;
    int nx = 1, ny = 1;
    {
        // The dialog works with floating-point numbers but is read through its integer getters, so
        // the range test below sees whole counts.
        TGetTwoNumbersDialog dialog(QStringLiteral("Repeat in X Direction"), QStringLiteral("Repeat in Y Direction"),
                                    1.0f, 1.0f, this);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
        nx = dialog.GetFirstInteger();
        ny = dialog.GetSecondInteger();
    }
    // The stack layer counts repeats in 16 bits.
    if (nx < 1 || ny < 1 || nx > std::numeric_limits<short>::max() || ny > std::numeric_limits<short>::max()) {
        ShowAlert(QStringLiteral("The repeat counts must be whole numbers from 1 to 32767"));
        return;
    }
    // The range test above is what makes the narrowing to short lossless for the stack.
    image_geometry::RunGeometry(this, QStringLiteral("Repeated "), true, [nx, ny](TImage& i) { i.Repeat(nx, ny); },
                [nx, ny](TImageStack& s) { s.Repeat(short(nx), short(ny)); });
}

// The menu command keeps the selection's proportions; passing true would also square nearly square
// selections.
void TImageWindow::doExtractRegionFromStack() { ExtractStack(false); }

void TImageWindow::ExtractStack(bool squareSelection)
{
    if (!CanExtractStack())
        return;
    TImageStack* stack = fImage->GetOwningStack();
    const int count = stack->GetCount();
    const int W = fImage->Width(), H = fImage->Height();
    TIntBox box;
    QString name;
    if (std::optional<QRect> region = CommandRegion(CurrentSelection(), *fImage)) {
        if (region->isEmpty())
            return;
        // Nearly square selections become square, with an even side.
        // (right() and bottom() are the exclusive edges here.)
        const int w = region->right() - region->left(), h = region->bottom() - region->top();
        // Only sides differing by less than 2 are evened out: 101x100 becomes 100x100, and 101x101
        // also becomes 100x100 through the integer division, but 120x100 stays as drawn. A 1x1
        // selection gives side 0 and is dropped.
        if (squareSelection && std::abs(w - h) < 2) {
            const int side = std::min(w, h) / 2 * 2;
            if (side < 1)
                return;
            // setRight stores an exclusive edge here, so left 10 and side 100 give 110, without
            // the -1 that Qt's inclusive right edge would need.
            region->setRight(region->left() + side);
            region->setBottom(region->top() + side);
        }
        // The copies read the box's x1 and y1 as exclusive edges, as the
        // region's right() and bottom() are.
        box = {region->left(), region->top(), 0, region->right(), region->bottom(), count - 1};
        // completeBaseName removes only the last extension, so "a.b.tif" becomes "a.b". The plain
        // command keeps the stack's full name.
        name = QStringLiteral("Extracted Stack From ")
               + (squareSelection ? QFileInfo(stack->GetName()).completeBaseName() : stack->GetName());
    } else {
        // Without a selection the user types the box. The upper limits start at the full width,
        // height and frame count.
        TExtractStackRecord record;
        record.title = QStringLiteral("Extracted Stack From ") + QFileInfo(stack->GetName()).completeBaseName();
        record.x2 = W;
        record.y2 = H;
        record.z2 = count;
        {
            TExtractStackDialog dialog(&record, this);
            if (RunModalDialog(&dialog) != QDialog::Accepted)
                return;
        }
        // The two corners may be typed in either order and may lie outside the image. With a width
        // of 256, x1 = 300 and x2 = -20 give left 0 and right 256.
        const int left = std::max(0, std::min(record.x1, record.x2));
        const int right = std::min(W, std::max(record.x1, record.x2));
        const int top = std::max(0, std::min(record.y1, record.y2));
        const int bottom = std::min(H, std::max(record.y1, record.y2));
        if (right - left <= 0) {
            ShowAlert(QStringLiteral("Width must be greater than zero"));
            return;
        }
        if (bottom - top <= 0) {
            ShowAlert(QStringLiteral("Height must be greater than zero"));
            return;
        }
        // Frame numbers count from 1 in the dialog. If both exceed the count, last ends up below
        // first and the command stops without a message.
        const int first = std::max(1, std::min(record.z1, record.z2));
        const int last = std::min(count, std::max(record.z1, record.z2));
        if (last < first)
            return;
        // Frames become zero-based with both ends included, unlike the exclusive right and bottom.
        // Typing 3 and 5 gives 2 to 4, which is three frames.
        box = {left, top, first - 1, right, bottom, last - 1};
        name = record.title;
    }
    std::unique_ptr<TImageStack> extracted;
    try {
        extracted = std::make_unique<TImageStack>(stack, &box);
    } catch (const std::bad_alloc&) {
        return;
    }
    // Nothing was copied, so no window is opened.
    if (extracted->GetCount() == 0)
        return;
    ShowCommandStack(std::move(extracted), name);
}

void TImageWindow::doCalibrate()
{
    // CanCalibrate is asked first because it also vouches for fImage, which is used without a
    // further test below.
    TObject* ruler = CanCalibrate() ? AsRuler(SelectedObject()) : nullptr;
    if (!ruler)
        return;
    const float length = RulerAccess().length(ruler);
    TCalibrateImageDialog dialog(fImage, length, this);
    if (RunModalDialog(&dialog) != QDialog::Accepted)
        return;
    // The hook is optional and therefore tested. The scale and unit are read from the image only
    // after the dialog was accepted, so the ruler shows the calibration the image now has.
    if (RulerAccess().setCalibration)
        RulerAccess().setCalibration(ruler, fImage->XScale(), fImage->GetCalibrationUnit());
    // Calibration acts on the window's own image, which is why it has to be marked as modified and
    // the change announced.
    fImage->SetModified(true);
    ImageChanged(false);
}

void TImageWindow::RefreshStackToolItems()
{
    GeometryCommandStatus('ExSt', nullptr);
    StatisticsCommandStatus('SckA', nullptr);
    // The text follows what the command will do: a selection is extracted directly, while without
    // one a dialog asks for the volume, hence the dots.
    SetActionText("actionExtract_Volume_to_New_Stack", CurrentSelection()
                                                           ? QStringLiteral("Extract New Stack from Selection")
                                                           : QStringLiteral("Extract New Stack from Volume..."));
}
