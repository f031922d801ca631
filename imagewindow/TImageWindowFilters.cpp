// Filter commands of the image window. Each works on a copy (of the image,
// or of the whole stack when the image belongs to a stack held in memory),
// names the result after the source and shows it in a new window.
#include "imagewindow/TImageWindow.h"
#include "imagewindow/ImageCommandRows.h"
#include "imagewindow/ImageCommandFrame.h"
#include "core/Alerts.h"

#include "image/TKernel.h"
#include "core/ui/NumberDialogs.h"
#include "image/TImage.h"
#include "imagewindow/dialogs/TImagestackProcessModeDialog.h"
#include "imagewindow/dialogs/TKernelConvolutionDialog.h"
#include "app/services/AppGlobals.h"
#include "imagewindow/dialogs/TUnsharpMaskDialog.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

#include <QAction>
#include <functional>
#include <memory>

namespace {

using ImageOp = std::function<void(TImage&)>;
using ResultOp = std::function<TImage*(const TImage&)>;
using StackOp = std::function<void(TImageStack&)>;

const TImageCommandRow kFilterRows[] = {
    {'shrp', "actionSharpen", &TImageWindow::doSharpen, &TImageWindow::CanSharpen},
    {'smth', "actionSmooth", &TImageWindow::doSmooth, &TImageWindow::CanSharpen},
    {'sobl', "actionSobel", &TImageWindow::doSobel, &TImageWindow::CanEdgeFilter},
    {'lapl', "actionLaplacian", &TImageWindow::doLaplacian, &TImageWindow::CanEdgeFilter},
    {'InVr', "actionInvert", &TImageWindow::doInvert, &TImageWindow::CanInvert},
    {'BGSW', "actionBGSWeak", &TImageWindow::doBGSFilterWeak, &TImageWindow::CanFilter},
    // The normal strength takes complex images too (their filtered real part).
    {'BGSN', "actionBGSNormal", &TImageWindow::doBGSFilterNormal, &TImageWindow::CanSharpen},
    {'BGSS', "actionBGSStrong", &TImageWindow::doBGSFilterStrong, &TImageWindow::CanFilter},
    {'BGSA', "actionBGSAdjustable", &TImageWindow::doBGSFilterAdjustable, &TImageWindow::CanFilter},
    {'WfWk', "actionWienerFilterWeak", &TImageWindow::doWienerFilterWeak, &TImageWindow::CanFilter},
    {'WfNr', "actionWienerFilterNormal", &TImageWindow::doWienerFilterNormal, &TImageWindow::CanFilter},
    {'WfSt', "actionWienerFilterStrong", &TImageWindow::doWienerFilterStrong, &TImageWindow::CanFilter},
    {'WfAd', "actionWienerFilterAdjustable", &TImageWindow::doWienerFilterAdjustable, &TImageWindow::CanFilter},
    {'SHRP', "actionUnSharpMask", &TImageWindow::doCommandUnsharpMask, &TImageWindow::CanSharpen},
    {'Kern', "actionKernelConvolution", &TImageWindow::doKernelConvolution, &TImageWindow::CanSharpen},
    {'rccd', "actionRemove_CCD_Defects", &TImageWindow::doRemoveCCDDefects, &TImageWindow::CanRemoveCCDDefects},
};

// The command frame: a section does nothing; an image of a stack in memory
// gives a filtered copy of the stack; the image of a stack kept in its file
// asks whether to filter the whole stack into a new file or only the shown
// image; anything else gives a filtered copy of the image (of the selected
// region when there is one). Either `inPlace` changes the copy or `result`
// makes a new image from it.
void RunOnCopy(TImage* image, const QString& prefix, const ImageOp& inPlace, const ResultOp& result,
               const StackOp& onStack)
{
    TImageCommand command;
    command.prefix = prefix;
    command.onImage = inPlace;
    if (result)
        command.makeResult = [result](TImage& copy) { return result(copy); };
    command.onStack = onStack;
    TWindow* window = image ? image->GetWindowAs<TWindow>() : nullptr;
    RunImageCommand(image, window ? window->CurrentSelection() : nullptr, window, command);
}

void InPlace(TImage* image, const QString& prefix, const ImageOp& op, const StackOp& onStack)
{
    RunOnCopy(image, prefix, op, {}, onStack);
}

// Laplacian and Sobel also take a volume's section, filtered as an image.
void InPlaceWithSections(TImage* image, const QString& prefix, const ImageOp& op, const StackOp& onStack)
{
    TImageCommand command;
    command.prefix = prefix;
    command.onImage = op;
    command.onStack = onStack;
    command.sectionAsImage = true;
    TWindow* window = image ? image->GetWindowAs<TWindow>() : nullptr;
    RunImageCommand(image, window ? window->CurrentSelection() : nullptr, window, command);
}

void Background(TImage* image, float strength)
{
    RunOnCopy(image, QStringLiteral("Background Subtracted Filtered "), {},
              [strength](const TImage& i) { return i.CreateBGSFilteredImage(strength); },
              [strength](TImageStack& s) { s.BackgroundSubtractFilter(strength); });
}

void Wiener(TImage* image, float strength)
{
    RunOnCopy(image, QStringLiteral("Wiener Filtered "), {},
              [strength](const TImage& i) { return i.CreateWienerFilteredImage(strength); },
              [strength](TImageStack& s) { s.WienerFilter(strength); });
}

// The adjustable strengths are asked first; a cancelled question does nothing.
bool AskStrength(const char* title, float* strength, QWidget* parent)
{
    *strength = 1.0f;
    return EditFloatValue(title, "Strength of filter (0.5-10) normal = 1", strength, parent);
}

} // namespace

bool TImageWindow::CanFilter() const
{
    // Any region: the filters do not need a square one.
    return fImage && fImage->HasPixels() && !fImage->IsComplex() && !IsSectionImage() && fImage->IsRealSpace();
}

void TImageWindow::ConnectFilterCommands()
{
    ConnectCommandRows(kFilterRows);
}

bool TImageWindow::FilterCommandStatus(std::uint32_t code, bool* enabled)
{
    return CommandRowStatus(kFilterRows, code, enabled);
}

bool TImageWindow::RunFilterCommand(int code)
{
    return RunCommandRow(kFilterRows, code);
}

void TImageWindow::doSharpen()
{
    if (CanSharpen())
        InPlace(fImage, QStringLiteral("Sharpened "), [](TImage& i) { i.Sharpen(); },
                [](TImageStack& s) { s.Sharpen(); });
}

void TImageWindow::doSmooth()
{
    if (CanSharpen())
        InPlace(fImage, QStringLiteral("Smoothed "), [](TImage& i) { i.Smooth(); }, [](TImageStack& s) { s.Smooth(); });
}

void TImageWindow::doSobel()
{
    if (CanEdgeFilter())
        InPlaceWithSections(fImage, QStringLiteral("Sobel of "), [](TImage& i) { i.Sobel(); }, [](TImageStack& s) { s.Sobel(); });
}

void TImageWindow::doLaplacian()
{
    if (CanEdgeFilter())
        InPlaceWithSections(fImage, QStringLiteral("Laplacian of "), [](TImage& i) { i.Laplacian(); },
                [](TImageStack& s) { s.Laplacian(); });
}

void TImageWindow::doInvert()
{
    if (CanInvert())
        InPlace(fImage, QStringLiteral("Inverse of "), [](TImage& i) { i.Invert(); }, [](TImageStack& s) { s.Invert(); });
}

void TImageWindow::doBGSFilterWeak() { if (CanFilter()) Background(fImage, 0.5f); }
void TImageWindow::doBGSFilterNormal() { if (CanSharpen()) Background(fImage, 1.0f); }
void TImageWindow::doBGSFilterStrong() { if (CanFilter()) Background(fImage, 4.0f); }
void TImageWindow::doWienerFilterWeak() { if (CanFilter()) Wiener(fImage, 0.5f); }
void TImageWindow::doWienerFilterNormal() { if (CanFilter()) Wiener(fImage, 1.0f); }
void TImageWindow::doWienerFilterStrong() { if (CanFilter()) Wiener(fImage, 4.0f); }

void TImageWindow::doBGSFilterAdjustable()
{
    float s = 1.0f;
    if (CanFilter() && AskStrength("Background Subtraction Filter", &s, this))
        Background(fImage, s);
}

void TImageWindow::doWienerFilterAdjustable()
{
    float s = 1.0f;
    if (CanFilter() && AskStrength("Wiener Filter", &s, this))
        Wiener(fImage, s);
}

void TImageWindow::doCommandUnsharpMask()
{
    // Whatever the kind of the image, a volume's section too when the code
    // asks (the menu leaves sections out): one new image window, of the
    // selection's bounding rectangle when there is one.
    if (!CanEdgeFilter())
        return;
    const std::optional<QRect> region = CommandRegionOfImage();
    if (region && region->isEmpty())
        return;
    if (std::unique_ptr<TImage> result = RunUnsharpMask(*fImage, region ? &*region : nullptr, fImage->GetName()))
        ShowCommandResult(result.release(), QStringLiteral("Unsharp Mask Filtered ") + fImage->GetName());
}

void TImageWindow::doKernelConvolution()
{
    if (!CanSharpen())
        return;
    std::unique_ptr<TKernel> kernel = AskConvolutionKernel(this);
    if (!kernel)
        return;
    const TKernel* k = kernel.get();
    TImageCommand command;
    command.prefix = QStringLiteral("Convoluted ");
    command.nameLimitBytes = 255;
    command.onImage = [k](TImage& i) { i.Convolute(k); };
    command.onStack = [k](TImageStack& s) { s.Convolute(k); };
    RunImageCommand(fImage, CurrentSelection(), this, command);
}

bool TImageWindow::CanRemoveCCDDefects() const { return CanInvert(); }

void TImageWindow::doRemoveCCDDefects()
{
    if (!CanRemoveCCDDefects())
        return;
    // Ten standard deviations unless Alt asks for another threshold.
    float t = 10.0f;
    if ((fAltHeld || IsAltKeyDown())
        && !EditFloatValue("Maximum times standard deviation to allow for a pixel value", "", &t, this))
        return;
    TImageStack* stack = fImage->GetType() == TStackImage::kStackImageKind ? fImage->GetOwningStack() : nullptr;
    if (stack && stack->IsFileBacked()) {
        bool whole = true;
        if (!AskImageStackProcessMode(this, &whole))
            return;
        if (whole) {
            stack->RemoveCCDDefects(t); // into a new file; this window keeps its image
            return;
        }
        stack = nullptr;
    }
    // In place, on the whole stack held in memory or on the image alone; the
    // log says how many pixels went, also when none did.
    if (stack) {
        stack->RemoveCCDDefects(t);
        // The log says which images were left as they were.
        if (stack->IsPartlyProcessed())
            ShowLog();
    } else {
        const int replaced = fImage->RemoveCCDDefects(t);
        AppendLineToLog(QString::asprintf("Remove CCD Defects: %d pixel%s above %g standard deviations or below 0 "
                                          "replaced in ",
                                          replaced, replaced == 1 ? "" : "s", double(t))
                        + fImage->GetName());
        ShowLog();
    }
    fImage->ComputeStatistics();
    ImageChanged(true);
    UpdateDisplay();
}
