/*
 * Runs two maximum entropy deconvolutions of a window's image, one with a blur from an image or a
 * Gaussian, the other with microscope settings. Each command asks for settings in a modal dialog,
 * gathers them into one input struct and hands it with a runner function to Run, which works on
 * copies under a progress window and displays the images that come back. The input struct only
 * borrows its images, so the commands keep the copies alive until Run returns.
 */
#include "analysis/ui/maxent/MaxEntCommands.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <memory>
#include <optional>

#include "analysis/maxent/MaxEntImages.h"
#include "analysis/ui/maxent/MaxEntParameters.h"
#include "analysis/ui/maxent/TMaximumEntropyDeconvolutionDialog.h"
#include "analysis/ui/maxent/TWPOMaximumEntropyDeconvolutionDialog.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/ProgressDialogs.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"

// The function-local static lives until the program ends, so each dialog starts from the
// parameters the previous run left.
TMaxEntParameters& MaxEntParameters()
{
    static TMaxEntParameters parameters;
    return parameters;
}

TWPOMaxEntParameters& WPOMaxEntParameters()
{
    static TWPOMaxEntParameters parameters;
    return parameters;
}

std::optional<TIntRect> MaxEntRegionOf(const TImageWindow& window)
{
    // An empty region counts as none, and Run then passes a null region.
    if (const std::optional<QRect> r = window.CommandRegionOfImage(); r && !r->isEmpty())
        return TIntRect{r->left(), r->top(), r->right(), r->bottom()}; // right, bottom exclusive
    return std::nullopt;
}

namespace maxent_commands {

// A copy of a chosen window's image: the run reads it after windows may
// have closed.
std::unique_ptr<TImage> CopyOf(const QPointer<TImageWindow>& window)
{
    // The QPointer turns null when its window is destroyed, so a closed window gives null here, as
    // does one without pixels.
    return window && window->Image() && window->Image()->HasPixels() ? std::make_unique<TImage>(*window->Image())
                                                                     : nullptr;
}

// Accepts null, so outputs a run did not produce can be passed straight in. Ownership is given up
// before Display; an image that has no window afterwards is deleted here.
void Show(std::unique_ptr<TImage> image)
{
    if (!image)
        return;
    TImage* shown = image.release();
    shown->SetModified(true);
    shown->Display();
    if (!shown->GetWindow())
        delete shown;
}

// The dialog on the window's image; false when cancelled or when the window
// or its image went meanwhile.
template <typename Dialog, typename Parameters>
bool AskSettings(TImageWindow* window, Parameters& p)
{
    if (!window || !window->Image() || !window->Image()->HasPixels())
        return false;
    // The modal dialog runs an event loop in which the window can be closed, hence the guarded
    // pointer and the second check after it.
    const QPointer<TImageWindow> alive = window;
    p.source = window;
    {
        Dialog dialog(&p, window);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return false;
        dialog.Store();
    }
    return alive && alive->Image() && alive->Image()->HasPixels();
}

// What both runs take alike: the noise choice (a chosen noise image copied
// into `noise`) and the iteration settings.
template <typename Parameters>
TMaxEntImageInputs CommonInputs(const Parameters& p, std::unique_ptr<TImage>& noise)
{
    noise = p.noiseSource == kNoiseImage ? CopyOf(p.noiseImage) : nullptr;
    TMaxEntImageInputs in;
    in.noiseSource = p.noiseSource;
    in.percentage = p.percentage;
    // Borrowed from the caller's `noise`, which must outlive the run.
    in.noiseImage = noise.get();
    in.showNoise = p.displayNoiseImage;
    in.settings = p.settings;
    return in;
}

using TRunner = bool (*)(const TMaxEntImageInputs&, TMaxEntImageOutputs&, const std::function<bool(int)>&, QString&);

// The run under a progress window whose Stop ends it after an iteration.
void Run(TImageWindow* window, TMaxEntImageInputs& in, TRunner runner, const char* title)
{
    const std::optional<TIntRect> region = MaxEntRegionOf(*window);
    // The progress callback processes events, so the user can change or close the window during
    // the run; the copy keeps the source stable.
    const std::unique_ptr<TImage> source = std::make_unique<TImage>(*window->Image());
    in.source = source.get();
    in.region = region ? &*region : nullptr;
    // At least 1, since the callback divides by it. With 20 iterations, i = 5 shows 25 percent.
    const int total = std::max(1, in.settings.iterations);
    TMaxEntImageOutputs out;
    QString error;
    OpenProgressWindow(title);
    const bool ok = runner(
        in, out,
        [total, title](int i) {
            SetProgressWindowValue(100 * i / total, title);
            QCoreApplication::processEvents();
            if (!gStopCalculation)
                return true;
            // Cleared once consumed, or the next run would stop at its first callback.
            gStopCalculation = false;
            return false;
        },
        error);
    CloseProgressWindow();
    if (!ok) {
        ShowAlert(error);
        return;
    }
    // A stopped run that still reports success is logged, and its images are shown like those of a
    // full run.
    if (out.run.stopped)
        AppendLineToLog(QStringLiteral("Stopped after iteration %1").arg(out.run.iterations));
    Show(std::move(out.blur));
    Show(std::move(out.noise));
    Show(std::move(out.predicted));
    Show(std::move(out.result));
}

} // namespace maxent_commands

void MaximumEntropyDeconvolution(TImageWindow* window)
{
    TMaxEntParameters& p = MaxEntParameters();
    if (!maxent_commands::AskSettings<TMaximumEntropyDeconvolutionDialog>(window, p))
        return;
    const std::unique_ptr<TImage> blur = p.blurSource == 0 ? maxent_commands::CopyOf(p.blurImage) : nullptr;
    std::unique_ptr<TImage> noise;
    TMaxEntImageInputs in = maxent_commands::CommonInputs(p, noise);
    // Source 0 supplies a blur image and 1 a Gaussian of the given half width; for a Gaussian the
    // blur image stays null.
    in.gaussianBlur = p.blurSource == 1;
    in.halfWidth = float(p.halfWidth);
    in.blurImage = blur.get();
    in.shiftBlurToOrigin = p.shiftToZero;
    in.showBlur = p.displayBlurImage;
    // Alt held as the iterations begin: the shown image is squared in phase.
    in.squareOutput = QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
    maxent_commands::Run(window, in, &MaximumEntropyDeconvolveImage, "Maximum Entropy Deconvolution");
}

void WPOMaximumEntropyDeconvolution(TImageWindow* window)
{
    TWPOMaxEntParameters& p = WPOMaxEntParameters();
    if (!maxent_commands::AskSettings<TWPOMaximumEntropyDeconvolutionDialog>(window, p))
        return;
    std::unique_ptr<TImage> noise;
    TMaxEntImageInputs in = maxent_commands::CommonInputs(p, noise);
    // No blur image or half width is set here; the microscope settings are passed instead.
    in.showBlur = p.showCTFImage;
    in.microscope = p.microscope;
    maxent_commands::Run(window, in, &WPOMaximumEntropyDeconvolveImage, "WPO Maximum Entropy Deconvolution");
}
