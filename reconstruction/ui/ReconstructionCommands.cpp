/*
 * Starts the reconstruction runs from the application's commands and puts their progress and
 * results into windows. A command refuses if a run is going, lets a dialog fill an image-series
 * record, raises the running flag through a guard and calls the calculation with a sink. The
 * calculation talks back only through that sink, whose stop query also handles pending events, so
 * windows stay responsive and can be closed in the middle of a run. Finished images are then moved
 * out of the result into windows that own them. The running flag, the stop flag and the pointer to
 * the latest chi-square window are shared by the functions here.
 */
#include "reconstruction/ui/ReconstructionCommands.h"

#include <QDialogButtonBox>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

#include "analysis/ui/alignment/TAlignedImagesWindow.h"
#include "app/window/ApplicationCommands.h"
#include "app/window/TWindow.h"
#include "core/Alerts.h"
#include "core/StopFlag.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/ProgressDialogs.h"
#include "core/ui/QuestionDialogs.h"
#include "fileformats/open/TIERecord.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/PotentialReconstructor.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/selections/TSelection.h"
#include "plots/TGraphWindow.h"
#include "reconstruction/focalseries/GerchbergSaxton.h"
#include "reconstruction/focalseries/PotentialReconstruction.h"
#include "reconstruction/focalseries/ReconstructionSink.h"
#include "reconstruction/focalseries/ShiskeFilter.h"
#include "reconstruction/focalseries/TransportOfIntensity.h"
#include "reconstruction/ui/TPropagatedImagesWindow.h"
#include "reconstruction/ui/TReconstructionLogWindow.h"
#include "reconstruction/ui/TRunGSReconstructionDialog.h"
#include "reconstruction/ui/TRunShiskeFilterDialog.h"
#include "reconstruction/ui/TRunTIESeriesDialog.h"
#include "reconstruction/ui/TRunningChiSquareWindow.h"

namespace reconstructioncommands {

// Needed because events are handled during a run, so a menu command can arrive while an earlier
// one is still on the call stack.
bool gRunning = false;
// Becomes null by itself when the window is deleted on closing, so each use tests it first. It
// keeps pointing to the last run's window after that run has ended.
QPointer<TRunningChiSquareWindow> gChiSquareWindow;

// One run at a time: the commands refuse while one is going.
class TRunGuard {
public:
    // Guards must not be nested: the destructor sets the flag to false whatever it was before, so
    // an inner guard would end the protection of the outer one. Callers therefore test the flag
    // before making a guard.
    TRunGuard() { gRunning = true; }
    ~TRunGuard() { gRunning = false; }
    TRunGuard(const TRunGuard&) = delete;
    TRunGuard& operator=(const TRunGuard&) = delete;
};

// True means the caller must return at once; the user has already been told.
bool RefuseWhileRunning()
{
    if (!gRunning)
        return false;
    ShowAlert(QStringLiteral("A reconstruction is running: wait until it has finished or stop it."));
    return true;
}

// "Continue" or "Stop".
bool AskContinueOrStopDialog(const QString& question)
{
    // Declared before the dialog and so destroyed after it, which keeps the characters valid for
    // as long as the dialog exists.
    const QByteArray text = question.toLocal8Bit();
    TContinueCancelDialog dialog(text.constData());
    // Only the label changes; the button keeps its Cancel role and still rejects the dialog, which
    // the return value below reports as a stop.
    if (auto* box = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel))
            cancel->setText(QStringLiteral("Stop"));
    return RunModalDialog(&dialog) == QDialog::Accepted;
}

// The sink of the runs shown in windows: the chi-square window of a
// Gerchberg-Saxton run (closing it stops the run), or a stop window.
class TWindowSink : public TReconstructionSink {
public:
    // The second member remembers that there was a window at the start. Later a null window
    // pointer alone could not tell a closed window from a run that never had one.
    explicit TWindowSink(TRunningChiSquareWindow* window) : fWindow(window), fWatched(window != nullptr) {}
    explicit TWindowSink(const QString& stopText) : fStop(std::make_unique<TStopCalculationDialog>(stopText))
    {
        fStop->show();
    }
    void Status(const QString& text) override
    {
        if (fWindow)
            fWindow->SetStatusText(text);
    }
    void ChiSquare(int iteration, float chi) override
    {
        if (fWindow)
            fWindow->AddChiSquarePoint(iteration, chi);
    }
    // Events are handled first, so that a click on stop or the closing of a window counts in this
    // very query. Once set, the flag stays set, and later queries also answer true.
    bool StopRequested() override
    {
        ProcessEvents();
        // A progress window that was closed stops the run.
        if (fWatched && !fWindow)
            gStopCalculation = true;
        return gStopCalculation;
    }
    bool AskContinueOrStop(const QString& question, bool) override { return AskContinueOrStopDialog(question); }
    bool AskOkCancel(const QString& question, bool) override
    {
        const QByteArray text = question.toLocal8Bit();
        // The leading colons are needed: without them the name would find this member function
        // instead of the global one.
        return ::AskOkCancel(text.constData());
    }
    void LiveWave(const TImage& amplitude, const TImage& phase, int iteration) override
    {
        // New views open about 512 pixels wide; the phase beside the amplitude.
        const float opening = float(std::min(512.0 / amplitude.Width(), 512.0 / amplitude.Height()));
        // The smaller ratio makes the longer side 512 pixels: a 1024 x 512 wave gives min(0.5, 1)
        // = 0.5 and opens at 512 x 256, while a 256 x 256 wave is enlarged by 2.
        const bool opened =
            Show(fAmplitude, amplitude, QStringLiteral("Amplitude Iteration #%1").arg(iteration), QPoint(130, 90), opening);
        // Places the phase to the right of a newly opened amplitude: 1024 pixels at zoom 0.5 give
        // x = 512 + 140 = 652. The position matters only if the phase view is opened by this call.
        const double zoom = opened ? opening : 1.0;
        Show(fPhase, phase, QStringLiteral("Phase Iteration #%1").arg(iteration),
             QPoint(int(amplitude.Width() * zoom + 140), 90), opening);
    }

private:
    struct TLiveView {
        QPointer<TWindow> window;
        TImage* image = nullptr; // owned by the window
    };
    // One image window per live view, its pixels replaced every iteration
    // and its title naming the iteration. True when the window is new.
    static bool Show(TLiveView& view, const TImage& image, const QString& name, QPoint where, float zoom)
    {
        // The window must be tested before the image is touched: the image dies with its window,
        // and the plain pointer would then dangle. A change of size also opens a new view, since
        // the copy below needs equal pixel counts.
        if (!view.window || !view.image || view.image->Width() != image.Width() ||
            view.image->Height() != image.Height()) {
            auto* copy = new TImage(image);
            copy->SetName(name);
            copy->SetInitialZoom(zoom);
            copy->DisplayAt(where.x(), where.y());
            view.image = copy;
            view.window = dynamic_cast<TWindow*>(copy->GetWindow());
            return true;
        }
        // Overwriting the pixels in place keeps the image object the window already shows. The
        // array cannot notice writes through its data pointer, so its caches are reset before
        // anything is redrawn.
        std::copy(image.GetData(), image.GetData() + image.PixelCount(), view.image->GetData());
        view.image->GetArray()->ResetCaches();
        if (auto* shown = dynamic_cast<TImageWindow*>(view.window.data())) {
            shown->RetitleWithName(name);
            shown->ImageChanged(true);
        } else {
            view.image->RebuildDisplay(true);
        }
        view.window->update();
        return false;
    }

    QPointer<TRunningChiSquareWindow> fWindow;
    bool fWatched = false;
    // Lives as long as the sink, so the stop window disappears when the block holding the sink
    // ends.
    std::unique_ptr<TStopCalculationDialog> fStop;
    TLiveView fAmplitude, fPhase;
};

// Shows an image in a window of its own (the window owns it).
TImage* ShowInWindow(std::unique_ptr<TImage> image)
{
    if (!image)
        return nullptr;
    // Ownership leaves the smart pointer before the display; the returned pointer is only borrowed
    // and is valid while the window exists.
    TImage* shown = image.release();
    shown->Display();
    return shown;
}

// The aligned images of a run in the aligned-images window, which takes them.
void ShowAlignedImages(const TIERecord& record, std::vector<std::unique_ptr<TImage>>& images)
{
    if (images.empty())
        return;
    auto* window = new TAlignedImagesWindow(record, std::move(images));
    // A moved-from vector has no guaranteed content, so it is emptied explicitly for the caller.
    images.clear();
    window->show();
    window->raise();
}

// Needs y to be at least as long as x, because the loop runs over x and reads both. Empty x shows
// no window.
void ShowGraph(const QString& title, const std::vector<double>& x, const std::vector<double>& y, const QString& unit)
{
    if (x.empty())
        return;
    TArray xs(int(x.size()), 1, TArray::kReal), ys(int(y.size()), 1, TArray::kReal);
    for (std::size_t i = 0; i < x.size(); ++i) {
        xs.Data()[i] = float(x[i]);
        ys.Data()[i] = float(y[i]);
    }
    auto* window = new TGraphWindow(title, xs, ys, unit);
    window->show();
}

// Takes the images out of the result one after another, so it can be called only once per result.
// Parts the run did not produce are null or empty and are skipped.
void ShowGerchbergSaxtonResults(TIERecord& record, TGSResult& result)
{
    if (result.optimumFocus) {
        result.optimumFocus->SetDisplayType(kLinePlotDisplay);
        ShowInWindow(std::move(result.optimumFocus));
    }
    if (result.damping2D)
        ShowInWindow(std::move(result.damping2D));
    ShowGraph(QStringLiteral("Average CTF Frequency Damping"), result.dampingX, result.dampingY,
              QStringLiteral("1/Angstrom"));
    TImage* wave = nullptr;
    if (result.exitWave) {
        // Size and rectangle are read before the move, after which the result no longer holds the
        // wave.
        const int w = result.exitWave->Width(), h = result.exitWave->Height();
        const TIntRect r = result.reconstructionRect;
        wave = ShowInWindow(std::move(result.exitWave));
        // The reconstruction area marked on the wave when it is not the whole image.
        if (wave && (r.right - r.left != w || r.bottom - r.top != h))
            if (auto* window = dynamic_cast<TWindow*>(wave->GetWindow())) {
                // The rectangle takes its values in the order top, left, bottom, right.
                window->SetCurrentSelection(new TSelection(TDoubleRect{double(r.top), double(r.left),
                                                                       double(r.bottom), double(r.right)}));
                window->update();
            }
    }
    ShowAlignedImages(record, result.alignedImages);
    // On failure the windows opened so far stay, the images still held by the result are freed,
    // and neither the log nor the drift is shown.
    if (!ShowPropagatedImagesWindow(record, result)) {
        // As a run without memory for its images: the run ends here.
        result = TGSResult();
        if (gChiSquareWindow)
            gChiSquareWindow->SetFinished();
        return;
    }
    if (gChiSquareWindow)
        gChiSquareWindow->SetFinished();
    auto* log = new TReconstructionLogWindow(result.parameterPath, record, result.shifts.empty() ? nullptr : &result.shifts);
    AppendToTextWindow(log, result.parameterText);
    log->resize(800, 400);
    log->show();
    if (result.drift)
        ShowInWindow(std::move(result.drift));
}

} // namespace reconstructioncommands

using namespace reconstructioncommands;

bool ReconstructionRunning() { return gRunning; }

// True also when there is nothing to show, so that the caller carries on; false only when memory
// ran out.
bool ShowPropagatedImagesWindow(const TIERecord& record, TGSResult& result)
{
    if (!result.propagatedWindow || !result.exitWaveCopy)
        return true;
    // These pointers are borrowed: the result keeps owning the images, whereas the exit wave copy
    // is handed over to the window.
    std::vector<const TImage*> waves, amplitudes;
    for (const auto& k : result.keptAmplitudes)
        waves.push_back(k.get());
    for (const auto& a : result.amplitudes)
        amplitudes.push_back(a.get());
    TPropagatedImagesWindow* window = nullptr;
    try {
        window = new TPropagatedImagesWindow(record, waves, amplitudes, std::move(result.exitWaveCopy),
                                             result.wavesSupplied);
    } catch (const std::bad_alloc&) {
        ShowAlert(QStringLiteral("Out of Memory"));
        return false;
    }
    window->show();
    return true;
}

// Null before the first run and after the window has been closed.
TRunningChiSquareWindow* LastChiSquareWindow() { return gChiSquareWindow; }

// Does not test for a run in progress itself, so the caller must do that first. Returns whether
// the reconstruction completed.
bool RunGerchbergSaxtonWithWindows(TIERecord& record, TGSResult& result)
{
    const TRunGuard guard;
    auto* window = new TRunningChiSquareWindow(nullptr);
    // Closing must delete the window, since the sink recognises a closed window by its pointer
    // turning null.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setGeometry(400, 400, 450, 300);
    window->show();
    gChiSquareWindow = window;
    bool done = false;
    {
        TWindowSink sink(window);
        done = GerchbergSaxtonReconstructExitWave(record, sink, result);
    }
    // Both outcomes mark the chi-square window as finished; after a success the results function
    // does it.
    if (done)
        ShowGerchbergSaxtonResults(record, result);
    else if (gChiSquareWindow)
        gChiSquareWindow->SetFinished();
    // A stop leaves the flag set; clearing it keeps this run's stop from ending a later one.
    gStopCalculation = false;
    return done;
}

void RunGerchbergSaxtonCommand()
{
    if (RefuseWhileRunning())
        return;
    // A reference to the application's own record, so the run works on that record itself; the two
    // commands below start from a fresh one each time.
    TIERecord& record = ApplicationIERecord();
    {
        TRunGSReconstructionDialog dialog(&record, nullptr);
        // Only a real OK (the form verified and stored) runs.
        RunModalDialog(&dialog);
        if (dialog.result() != QDialog::Accepted)
            return;
    }
    TGSResult result;
    RunGerchbergSaxtonWithWindows(record, result);
}

void RunShiskeFilterCommand()
{
    if (RefuseWhileRunning())
        return;
    TIERecord record;
    {
        TRunShiskeFilterDialog dialog(&record, nullptr);
        // Only a real OK (the form verified and stored) runs.
        RunModalDialog(&dialog);
        if (dialog.result() != QDialog::Accepted)
            return;
    }
    const TRunGuard guard;
    TShiskeResult result;
    {
        // The inner block removes the stop window before the result is shown. The early return
        // also releases the guard, so the next command is accepted.
        TWindowSink sink(QStringLiteral("Shiske Projected Potential Reconstruction in Progress"));
        if (!ApplyShiskeFilters(record, sink, result))
            return;
    }
    ShowInWindow(std::move(result.potential));
}

void RunTransportOfIntensityCommand()
{
    if (RefuseWhileRunning())
        return;
    TIERecord record;
    record.imageCount = 3;
    {
        TRunTIESeriesDialog dialog(&record, nullptr);
        // Only a real OK (the form verified and stored) runs.
        RunModalDialog(&dialog);
        if (dialog.result() != QDialog::Accepted)
            return;
    }
    const TRunGuard guard;
    TTIEResult result;
    {
        TWindowSink sink(QStringLiteral("Transport of Intensity Reconstruction in Progress"));
        if (!TIEReconstructLowResolutionExitWave(record, sink, result))
            return;
    }
    ShowInWindow(std::move(result.phase));
    ShowAlignedImages(record, result.aligned);
}

// A null wave is ignored without a message, because it is tested before the running flag.
void RunPotentialReconstruction(std::unique_ptr<TImage> exitWave)
{
    if (!exitWave || RefuseWhileRunning())
        return;
    const TRunGuard guard;
    TReconstructionSink sink;
    sink.ClearStop();
    sink.ShowLog();
    // The live view: its closing stops the run (the run keeps its own data).
    QPointer<TWindow> live;
    // Set while the live pointer is null, it means the view was opened and then closed. In that
    // state it may only be tested, not followed, as the image went with its window.
    TImage* shown = nullptr;
    auto current = [&](const TImage& potential) {
        if (!live) {
            if (shown) {
                gStopCalculation = true; // the user closed the view
                return;
            }
            auto* copy = new TImage(potential);
            copy->SetName(QStringLiteral("Current Potential"));
            copy->Display();
            shown = copy;
            live = dynamic_cast<TWindow*>(copy->GetWindow());
            return;
        }
        // Relies on every potential of the run having the size of the first one, for which the
        // view was made.
        std::copy(potential.GetData(), potential.GetData() + potential.PixelCount(), shown->GetData());
        shown->GetArray()->ResetCaches();
        shown->RebuildDisplay(true);
        live->UpdateDisplay();
    };
    // Each slice count's potential is shown as soon as that count is done.
    ReconstructPotentialFromExitWave(*exitWave, TPotentialRun{}, sink, current,
                                     [](std::unique_ptr<TImage> result) { ShowInWindow(std::move(result)); });
    // The intermediate view is no longer needed, as each finished potential has a window of its
    // own.
    if (live)
        live->close();
}

void InstallReconstructionWindows()
{
    RegisterApplicationCommand("actionGerchberg_Saxton", &RunGerchbergSaxtonCommand);
    RegisterApplicationCommand("actionShiske_Filter_Restoration", &RunShiskeFilterCommand);
    RegisterApplicationCommand("actionLow_Resolution_TIE_Method", &RunTransportOfIntensityCommand);
    // Passes the run and the running query as function pointers, so that image windows can use
    // them without depending on this module.
    SetPotentialReconstructor({&RunPotentialReconstruction, &ReconstructionRunning});
}
