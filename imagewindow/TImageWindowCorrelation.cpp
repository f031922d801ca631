// Correlation and convolution commands of the image window: autocorrelation
// of the image, cross- and phase correlation of two chosen images (the shift
// and rotation between them go to the log), convolution or deconvolution of
// a chosen image by a chosen spread function, and template matching over the
// window's image. An image of a stack held in memory makes the whole stack's
// result, image by image under a progress window.
#include "imagewindow/TImageWindow.h"
#include "imagewindow/ImageCommandRows.h"
#include "imagewindow/ImageCommandFrame.h"

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/StopFlag.h"
#include "core/ui/ProgressDialogs.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "image/TemplateMatching.h"
#include "image/ImageAlignmentSeam.h"
#include "imagewindow/dialogs/TAlignImagesDialog.h"
#include "imagewindow/dialogs/TImageConvolutionDialog.h"
#include "imagewindow/dialogs/TImageCrossCorrelateDialog.h"
#include "imagewindow/dialogs/TPhaseCorrelateDialog.h"
#include "imagewindow/dialogs/TTemplateMatchingDialog.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <memory>
#include <new>
#include <optional>

namespace image_correlation {

// Each row ties a command code and a menu action to its slot and to the test that enables it.
// Template matching has two rows because its code and its menu item run different slots.
const TImageCommandRow kCorrelationRows[] = {
    {'acrl', "actionAuto_Correlation", &TImageWindow::doAutoCorrelate, &TImageWindow::CanCorrelate},
    {'ccrl', "actionCross_Correlation", &TImageWindow::doCrossCorrelate, &TImageWindow::CanCorrelate},
    {'Conv', "actionConvolute", &TImageWindow::doConvolution, &TImageWindow::CanCorrelate},
    {'DCnv', "actionDeconvolute", &TImageWindow::doDeConvolution, &TImageWindow::CanCorrelate},
    {'PCor', "actionPhase_Correlation", &TImageWindow::doPhaseCorrelate, &TImageWindow::CanCorrelate},
    {'al2I', "actionAlign_Two_Images", &TImageWindow::doAlignTwoImages, &TImageWindow::CanAlignTwoImages},
    {'tmpl', nullptr, &TImageWindow::doCommandTemplateMatching, &TImageWindow::CanTemplateMatch},
    // The menu item has no code of its own.
    {0, "actionTemplate_Matching", &TImageWindow::doTemplateMatching, &TImageWindow::CanTemplateMatch},
};

// Keeps result titles readable when a source image has no name, as in "Correlation of untitled
// with untitled".
QString NameOrUntitled(const QString& name) { return name.isEmpty() ? QStringLiteral("untitled") : name; }

using ImageOperation = std::function<TImage*(const TImage& image)>;
using PerImageStep = std::function<void(int index, const TImage& source, TImage& result)>;

// The stack's result image by image; false (nothing shown) when an image's
// operation refused it.
bool RunStackLoop(TImageStack* stack, const char* progressTitle, const ImageOperation& operation,
                  const PerImageStep& step, const QString& name)
{
    // The work is done on a copy of the stack, so a refusal halfway simply drops the copy and the
    // source stack stays as it was.
    std::unique_ptr<TImageStack> copy;
    try {
        copy = std::make_unique<TImageStack>(stack, static_cast<const QRect*>(nullptr));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const int n = copy->GetCount();
    if (n == 0)
        return false;
    OpenProgressWindow(progressTitle);
    for (int i = 0; i < n; ++i) {
        TStackImage* member = copy->Get(i);
        // A missing member counts as a refusal, just like an operation that returns null. The
        // progress window has to be closed on this way out too.
        std::unique_ptr<TImage> x(member ? operation(*member) : nullptr);
        if (!x) {
            CloseProgressWindow();
            return false;
        }
        // The step must run before the assignment below: until then *member still holds the source
        // pixels, which the log lines need for the rotation angle. Lines logged for earlier images
        // stay in the log even if a later image is refused.
        if (step)
            step(i, *member, *x);
        *member = *x;
        member->RebuildDisplay(true);
        // Counts finished images, so the bar ends at exactly 100: with three images it shows 33,
        // 66 and 100.
        SetProgressWindowValue(100 * (i + 1) / n, progressTitle);
    }
    CloseProgressWindow();
    return ShowCommandStack(std::move(copy), name);
}

// The shift of a correlation peak from the centre, as the log gives it: the
// displacement of the second image's content against the first, the sign
// the alignment commands log and apply.
void PeakShift(TImage& correlation, int* dx, int* dy)
{
    // The centre is at Width() / 2, Height() / 2 in integer division, and dy is positive when the
    // peak lies above it. In a 256 by 256 correlation a peak at x = 130, y = 120 gives dx = 2 and
    // dy = 8. The result holds only for a correlation that has not been flipped yet.
    int x = 0, y = 0;
    correlation.GetArray()->FindMaximum(&x, &y);
    *dx = x - correlation.Width() / 2;
    *dy = correlation.Height() / 2 - y;
}

// The log lines of a correlation: the peak's shift from the centre and the
// rotation between the correlated images.
void LogStackShift(int index, TImage& correlation, const TImage& source, const TImage& other)
{
    int dx = 0, dy = 0;
    PeakShift(correlation, &dx, &dy);
    // The rotation is measured on the two images themselves, not on the correlation, so source
    // must still hold its original pixels here.
    AppendToLog(QString::asprintf("Shift between image #%d in stack and image: %d, %d , Rotation: %.2f\n", index, dx,
                                  dy, double(FindRotationAngle(source, other))));
}

void LogShift(TImage& correlation, const TImage& a, const TImage& b)
{
    int dx = 0, dy = 0;
    PeakShift(correlation, &dx, &dy);
    AppendToLog(QString::asprintf("Shift between images: %d, %d , Rotation: %.2f\n", dx, dy,
                                  double(FindRotationAngle(a, b))));
}

// Returns the stack only when the command should work on all its images. A file-backed stack gives
// null, and the callers then treat its shown image as a single image.
TImageStack* CorrelationStackOf(TImage* image)
{
    if (!image || image->GetType() != TStackImage::kStackImageKind)
        return nullptr;
    TImageStack* stack = image->GetOwningStack();
    return stack && !stack->IsFileBacked() ? stack : nullptr;
}

// Overwrites the image's own array, so the stack branch of doAutoCorrelate passes members of a
// copy. The statistics come last because they must describe the new values.
void AutoCorrelateArray(TImage& image)
{
    TArray* a = image.GetArray();
    a->AutoCorrelation();
    a->ConvertStorage(1);
    a->ResetCaches();
    image.ComputeStatistics();
}

} // namespace image_correlation


// Lets through single images and stack frames with real pixel values, file-backed stacks included,
// since only the kind is checked. A volume's section fails both tests in the last line.
bool TImageWindow::CanCorrelate() const
{
    if (!fImage || !fImage->HasPixels() || fImage->IsComplex())
        return false;
    return IsSingleImage() || fImage->GetType() == TStackImage::kStackImageKind;
}

void TImageWindow::ConnectCorrelationCommands()
{
    ConnectCommandRows(image_correlation::kCorrelationRows);
}

// Unlike CanCorrelate, this also demands a real-space image; for the correlation commands that
// condition is set only on the enclosing menu.
bool TImageWindow::CanTemplateMatch() const
{
    return fImage && fImage->HasPixels() && !fImage->IsComplex() && !IsSectionImage() && fImage->IsRealSpace();
}

bool TImageWindow::CorrelationCommandStatus(std::uint32_t code, bool* enabled)
{
    return CommandRowStatus(image_correlation::kCorrelationRows, code, enabled);
}

void TImageWindow::RefreshCorrelationMenuItems()
{
    SetMenuEnabled("menuCorrelation_Convolution", fImage && fImage->HasPixels() && fImage->IsRealSpace());
    // The status value is not wanted here, hence the null pointer; each row is passed through the
    // same status call that answers a single code.
    for (const TImageCommandRow& r : image_correlation::kCorrelationRows)
        CorrelationCommandStatus(r.code, nullptr);
}

bool TImageWindow::RunCorrelationCommand(int code)
{
    // Zero marks the row whose menu item has no code, so it must not be looked up as a command: it
    // could match that row and start doTemplateMatching.
    if (code == 0)
        return false;
    return RunCommandRow(image_correlation::kCorrelationRows, code);
}

void TImageWindow::doAutoCorrelate()
{
    // The menu offers it for real single and stack images; through its code
    // any image, a volume's section included, gives its autocorrelation.
    if (!fImage || !fImage->HasPixels())
        return;
    const QString prefix = QStringLiteral("AutoCorrelation Function of ");
    if (TImageStack* stack = image_correlation::CorrelationStackOf(fImage)) {
        // Without a selection the region is empty as an optional and the whole frames are used; a
        // selection that covers no pixels ends the command instead.
        const std::optional<QRect> region = CommandRegion(CurrentSelection(), *fImage);
        if (region && region->isEmpty())
            return;
        std::unique_ptr<TImageStack> copy;
        try {
            copy = std::make_unique<TImageStack>(stack, region ? &*region : static_cast<const QRect*>(nullptr));
        } catch (const std::bad_alloc&) {
            return;
        }
        const int n = copy->GetCount();
        if (n == 0)
            return;
        OpenProgressWindow("Auto-Correlation in Progress");
        for (int i = 0; i < n; ++i) {
            // A missing member is skipped and the loop goes on, whereas RunStackLoop gives up the
            // whole result in that case.
            if (TStackImage* member = copy->Get(i)) {
                image_correlation::AutoCorrelateArray(*member);
                member->RebuildDisplay(true);
            }
            SetProgressWindowValue(100 * (i + 1) / n, "Auto-Correlation in Progress");
        }
        CloseProgressWindow();
        const QString name = prefix + stack->GetName();
        ShowCommandStack(std::move(copy), name);
        return;
    }
    // Any other image, the shown image of a file-backed stack included.
    TImageCommand command;
    // The shared command runner receives the selection as well, so the cropping done by hand for
    // stacks above is left to it here.
    command.prefix = prefix;
    command.onImage = &image_correlation::AutoCorrelateArray;
    command.sectionAsImage = true;
    RunImageCommand(fImage, CurrentSelection(), this, command);
}

void TImageWindow::doCrossCorrelate()
{
    if (!CanCorrelate())
        return;
    TImage* a = nullptr;
    TImage* b = nullptr;
    {
        // The inner block destroys the dialog before the calculation starts; only the two image
        // pointers are kept. They may belong to other windows, so the check on this window's image
        // says nothing about them.
        TImageCrossCorrelateDialog dialog(this);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
        a = dialog.GetFirstImage();
        b = dialog.GetSecondImage();
    }
    if (!a || !b)
        return;
    // Only the first image decides whether a whole stack is processed. The second is always used
    // as one image, even when it is a frame of a stack.
    if (TImageStack* stack = image_correlation::CorrelationStackOf(a)) {
        image_correlation::RunStackLoop(
            stack, "Cross-Correlation in Progress", [b](const TImage& image) { return image.CrossCorrelate(*b); },
            [b](int i, const TImage& source, TImage& x) {
                // The shift has to be read before the flip, which would mirror the peak. At height
                // 256 a peak in row 120 gives dy = 8; flipped it sits in row 135 and would give
                // -7.
                image_correlation::LogStackShift(i, x, source, *b);
                x.FlipVertical();
            },
            QStringLiteral("Correlation of ") + stack->GetName() + QStringLiteral(" with ")
                + image_correlation::NameOrUntitled(b->GetName()));
        return;
    }
    std::unique_ptr<TImage> x(a->CrossCorrelate(*b));
    if (!x)
        return;
    // Same order as in the stack branch: log the peak first, then flip the image for display.
    image_correlation::LogShift(*x, *a, *b);
    x->FlipVertical();
    ShowCommandResult(x.release(), QStringLiteral("Correlation of ") + image_correlation::NameOrUntitled(a->GetName())
                                       + QStringLiteral(" with ") + image_correlation::NameOrUntitled(b->GetName()));
}

namespace image_correlation {

// Convolution (lambda < 0) or deconvolution through the dialog.
void ConvolveByChosen(TImageWindow* window, bool deconvolve)
{
    // The deconvolve flag alone chooses the operation, the wording and the titles; lambda reaches
    // only Deconvolution.
    TImage* a = nullptr;
    TImage* b = nullptr;
    bool shift = false;
    float lambda = 0.01f;
    {
        TImageConvolutionDialog dialog(window);
        if (deconvolve) {
            dialog.convolutionText->setText(QStringLiteral("Choose Image to be deconvoluted"));
            // The field is looked up by its object name and may be absent, in which case its
            // preset text is left alone. The value matches the starting value of lambda above.
            if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("lambda")))
                edit->setText(QString::number(0.01f, 'g', 6));
        } else {
            dialog.convolutionText->setText(QStringLiteral("Choose Image to be convoluted"));
            if (auto* noise = dialog.findChild<QWidget*>(QStringLiteral("noise")))
                noise->hide();
        }
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
        if (deconvolve)
            lambda = dialog.Lambda();
        a = dialog.GetFirstImage();
        b = dialog.GetSecondImage();
        shift = dialog.ShiftCenter();
    }
    if (!a || !b)
        return;
    // Captures the choices by value, so the operation still works after the dialog is gone. One
    // function then serves both the single image and every frame of a stack.
    const ImageOperation operation = [b, shift, lambda, deconvolve](const TImage& image) {
        return deconvolve ? image.Deconvolution(b, shift, lambda) : image.Convolution(b, shift ? 1 : 0);
    };
    const QString prefix = deconvolve ? QStringLiteral("De-Convoluted ") : QStringLiteral("Convoluted ");
    if (TImageStack* stack = image_correlation::CorrelationStackOf(a)) {
        // The empty braces mean no per-image step: there is no peak to log after a convolution.
        image_correlation::RunStackLoop(stack, deconvolve ? "De-Convolution in Progress" : "Convolution in Progress", operation, {},
                     prefix + stack->GetName());
        return;
    }
    ShowCommandResult(operation(*a), prefix + a->GetName());
}

} // namespace image_correlation

void TImageWindow::doConvolution()
{
    if (CanCorrelate())
        image_correlation::ConvolveByChosen(this, false);
}

void TImageWindow::doDeConvolution()
{
    if (CanCorrelate())
        image_correlation::ConvolveByChosen(this, true);
}

namespace image_correlation {

// The current selection of a window as the rectangle an operation takes;
// none without a window or selection.
std::optional<TIntRect> SelectedRect(TImageWindow* window, const TImage& image)
{
    // The window arrives from a QPointer in doPhaseCorrelate, so it is null when the window has
    // been closed; the operation then gets no rectangle.
    if (!window)
        return std::nullopt;
    const std::optional<QRect> r = CommandRegion(window->CurrentSelection(), image);
    if (!r)
        return std::nullopt;
    // In Qt, right() and bottom() are the last column and row inside the rectangle: a region at
    // 10, 20 of 100 by 50 pixels becomes 10, 20, 109, 69.
    return TIntRect{r->left(), r->top(), r->right(), r->bottom()};
}

// The stop button of the time bar and the global stop flag end a match.
TMatchProgress TimeBarProgress(TTimeBar& bar)
{
    // Holds a reference to the bar, so the returned function must not outlive it; the callers keep
    // both within one block. Returning false tells the match to stop.
    return [&bar](float fraction) {
        bar.SetProgress(fraction, nullptr);
        return !bar.canceled && !gStopCalculation;
    };
}

} // namespace image_correlation

void TImageWindow::doPhaseCorrelate()
{
    if (!CanCorrelate())
        return;
    TImage* a = nullptr;
    TImage* b = nullptr;
    // Guarded pointers turn null if a window is destroyed, which a plain pointer would not show
    // when the selections are read below.
    QPointer<TImageWindow> wa, wb;
    float cutoff = 0.0f, focus = 0.0f, lambda = 0.0f;
    {
        TPhaseCorrelateDialog dialog(this);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
        a = dialog.GetFirstImage();
        b = dialog.GetSecondImage();
        wa = dialog.GetFirstWindow();
        wb = dialog.GetSecondWindow();
        cutoff = dialog.GetCutoff();
        focus = dialog.GetFocusShift();
        lambda = dialog.GetWavelength();
    }
    if (!a || !b)
        return;
    // Each selection is taken from the window its image was chosen in, not from this window. With
    // a stack as first image, the same rectangle applies to all its frames.
    const std::optional<TIntRect> ra = image_correlation::SelectedRect(wa, *a);
    const std::optional<TIntRect> rb = image_correlation::SelectedRect(wb, *b);
    // The rectangles are copied into the function object, so the addresses passed to
    // PhaseCorrelation stay valid for each call. An absent rectangle is passed as null.
    const image_correlation::ImageOperation operation = [=](const TImage& image) {
        return image.PhaseCorrelation(b, ra ? &*ra : static_cast<const TIntRect*>(nullptr),
                                      rb ? &*rb : static_cast<const TIntRect*>(nullptr), cutoff, focus, lambda);
    };
    if (TImageStack* stack = image_correlation::CorrelationStackOf(a)) {
        // The step only logs; unlike the cross-correlation, this result is not flipped for
        // display.
        image_correlation::RunStackLoop(
            stack, "Phase-Correlation in Progress", operation,
            [b](int i, const TImage& source, TImage& x) { image_correlation::LogStackShift(i, x, source, *b); },
            QStringLiteral("Phase Correlation of ") + stack->GetName() + QStringLiteral(" with ")
                + image_correlation::NameOrUntitled(b->GetName()));
        return;
    }
    TImage* x = operation(*a);
    if (!x)
        return;
    const QString name = QStringLiteral("Phase Correlation of ") + image_correlation::NameOrUntitled(a->GetName())
                         + QStringLiteral(" with ") + image_correlation::NameOrUntitled(b->GetName());
    // Here the result is shown first and the shift is logged only if that succeeded, so x is read
    // again after it has been handed over. The early return keeps it from being touched after a
    // failure.
    if (!ShowCommandResult(x, name))
        return;
    image_correlation::LogShift(*x, *a, *b);
}

void TImageWindow::doTemplateMatching()
{
    if (!CanTemplateMatch())
        return;
    TImage* chosen = nullptr;
    bool normalize = false;
    TImageWindow* chosenWindow = nullptr;
    {
        TTemplateMatchingDialog dialog(this);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
        chosen = dialog.GetTemplateImage();
        chosenWindow = dialog.GetTemplateWindow();
        normalize = dialog.GetNormalize();
    }
    if (!chosen)
        return;
    // The match subtracts the template's mean in place: it works on a copy so
    // that no shown image changes.
    std::unique_ptr<TImage> templ;
    // The selection counts only when the template was chosen from this very window; the searched
    // image then supplies its own template.
    if (chosenWindow == this) {
        const std::optional<QRect> region = CommandRegion(CurrentSelection(), *fImage);
        if (region && !region->isEmpty()) {
            std::unique_ptr<TImage> part = std::make_unique<TImage>(*fImage, &*region);
            if (!part->HasPixels())
                return;
            // A second copy is needed because the cut-out itself goes to a window: the match
            // alters this one and leaves the shown one as it was cut.
            templ = std::make_unique<TImage>(*part);
            if (!ShowCommandResult(part.release(), QStringLiteral("template")))
                return;
        }
    }
    // Without a usable selection the whole chosen image becomes the template, again as a copy.
    if (!templ)
        templ = std::make_unique<TImage>(*chosen);
    if (!templ->HasPixels())
        return;
    std::unique_ptr<TImage> x;
    {
        // The block takes the time bar down before the result is shown, and the progress function
        // that refers to the bar goes with it.
        TTimeBar bar(QStringLiteral("Template Matching in Progress"), this);
        const TMatchProgress progress = image_correlation::TimeBarProgress(bar);
        x.reset(fImage->IsComplex() ? templ->TemplateMatchComplex(fImage, normalize, progress)
                                    : templ->TemplateMatch(fImage, normalize, progress));
    }
    // No image from the match, no window: nothing is shown and no message is given.
    if (x)
        ShowCommandResult(x.release(), QStringLiteral("Cross-Correlation Image"));
}

namespace image_correlation {

// The match of mean-free copies, shown under the operation's own name.
void TemplateMatchAndShow(const TImage& templ, const TImage& search, bool normalize, QWidget* parent)
{
    std::unique_ptr<TImage> x;
    {
        TTimeBar bar(QStringLiteral("Template Matching in Progress"), parent);
        x.reset(MatchTemplateOfCopies(templ, search, normalize, image_correlation::TimeBarProgress(bar)));
    }
    if (x) {
        // The name is taken before release(), which empties x; argument evaluation order is not
        // fixed, so reading it inside the call could go through a null pointer.
        const QString name = x->GetName();
        ShowCommandResult(x.release(), name);
    }
}

} // namespace image_correlation

void TImageWindow::doCommandTemplateMatching()
{
    if (!CanTemplateMatch())
        return;
    TImage* templ = nullptr;
    bool normalize = false;
    {
        TTemplateMatchingDialog dialog(this);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
        templ = dialog.GetTemplateImage();
        normalize = dialog.GetNormalize();
        // This variant compares images, not windows, and clears the selection after cutting the
        // template, while doTemplateMatching leaves the selection in place.
        if (templ == fImage && CurrentSelection()) {
            const std::optional<QRect> region = CommandRegion(CurrentSelection(), *fImage);
            if (region && !region->isEmpty()) {
                auto part = std::make_unique<TImage>(*fImage, &*region);
                if (!part->HasPixels())
                    return;
                // The raw pointer is kept because release() below gives up ownership while the
                // match still needs the pixels. The match works on copies, so the shown template
                // keeps its values.
                templ = part.get();
                if (!ShowCommandResult(part.release(), QStringLiteral("template")))
                    return;
            }
            SetCurrentSelection(nullptr);
        }
    }
    if (templ && templ->HasPixels())
        image_correlation::TemplateMatchAndShow(*templ, *fImage, normalize, this);
}

// The aligner is a function supplied from elsewhere; as long as none is set the command stays
// disabled, and doAlignTwoImages can call it without a further check.
bool TImageWindow::CanAlignTwoImages() const
{
    return fImage && fImage->HasPixels() && !fImage->IsComplex() && IsSingleImage() && ImagePairAligner();
}

void TImageWindow::doAlignTwoImages()
{
    if (!CanAlignTwoImages())
        return;
    TAlignImagesChoices c;
    {
        TAlignImagesDialog dialog(this);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
        c = dialog.GetSettings();
    }
    // The windows are held by guarded pointers because the alignment may outlast them; each pass
    // tests both windows and their images again.
    QPointer<TImageWindow> first = c.first, second = c.second;
    if (!first || !second || !first->Image() || !second->Image())
        return;
    // Two passes: the second refines what the first left after its
    // interpolated shift. The log tells the whole shift applied; the second
    // pass's own measure is only the remainder, near 0, which would read as if
    // the image had not moved.
    FPoint shift{};
    for (int pass = 0; pass < 2 && first && second && first->Image() && second->Image(); ++pass) {
        const FPoint step = ImagePairAligner()(first->Image(), second->Image(), c.method, c.cutoff, c.focus, c.wavelength);
        // The passes add up: a first step of 12.4 and a second of 0.05 are logged as dx = 12.450.
        shift.x += step.x;
        shift.y += step.y;
    }
    // Only the second window is needed from here on, since it is the one redrawn; the shift is
    // still logged if the first has closed.
    if (!second)
        return;
    AppendToLog(QString::asprintf("Image Shift dx = %.3f, dy = %.3f\n", shift.x, shift.y));
    second->ImageChanged(true);
    second->UpdateDisplay();
}
