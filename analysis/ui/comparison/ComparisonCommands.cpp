/*
 * Compares an experimental image with the front simulation's results, or two images with each
 * other, and shows the figures in result tables. A loading command empties the register, closes
 * the old image's window, then registers and shows the new image. A simulation comparison runs its
 * dialog, lets the simulation window calculate what is lacking, matches the experiment to the
 * simulation's frame and reads the results one at a time through a callback. Events are handled
 * while it waits for a calculation, so the window is held by a QPointer and tested again
 * afterwards.
 */
#include "analysis/ui/comparison/ComparisonCommands.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QCoreApplication>

#include <optional>

#include "analysis/comparison/ComparisonSettings.h"
#include "analysis/comparison/ExperimentalImages.h"
#include "analysis/comparison/SimulationComparison.h"
#include "analysis/ui/comparison/TCompareTwoImagesDialog.h"
#include "analysis/ui/comparison/TImageComparisonDialog.h"
#include "analysis/ui/comparison/TResidualImageDisplay.h"
#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/StopFlag.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/ProgressDialogs.h"
#include "fileformats/ui/OpenImageFileDialog.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "plots/TResultTable.h"
#include "simulation/engine/ExitWaveOutputSettings.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/windows/SimulationResults.h"
#include "simulation/windows/TDisplayWindow.h"

namespace comparison_commands {

// Closes the window that shows a registered image (it owns the image); an
// image without a window is only forgotten.
void CloseWindowOf(TImage* image)
{
    // Callers pass whatever the register held, which is null when no image was loaded before.
    if (!image)
        return;
    for (TImageWindow* w : ImageWindowList())
        if (w && w->Image() == image) {
            // The mark is cleared first, so the window goes without counting as changed.
            w->SetModified(false);
            // Deleting a window may alter the window list, so the function returns at once instead
            // of stepping the loop further.
            delete w;
            return;
        }
}

// The image shown in a window of its own; false (image deleted) when it
// could not be shown.
bool Show(TImage* image)
{
    image->SetModified(false);
    image->Display();
    if (image->GetWindow())
        return true;
    // Without a window nothing owns the image, so it is deleted here. After false the caller's
    // pointer must not be used.
    delete image;
    return false;
}

QString TitleOf(const TImage& image)
{
    return image.GetName().isEmpty() ? image.GetFileInfo().fileName() : image.GetName();
}

// The simulation of the front display window, when one can be compared.
TDisplayWindow* ComparableWindow()
{
    TDisplayWindow* w = FrontDisplayWindow();
    // The tests run from left to right, so the specimen is reached only through an existing
    // simulation. FrameOf relies on this specimen test.
    return w && w->Simulation() && w->Simulation()->mSpecimen && !w->IsCalculating() ? w : nullptr;
}

// Runs the window's calculation step and waits for it (the interface keeps
// running); false when the window closed or the step did not finish.
bool RunStep(QPointer<TDisplayWindow> window, std::uint32_t code, std::int16_t needed)
{
    if (!window || !window->Simulation())
        return false;
    // A step whose result is already there is not run again. With several bits in needed, one set
    // bit would be enough.
    if (window->Simulation()->CalculationState() & needed)
        return true;
    window->handleCommand(int(code));
    // The calculation runs beside the interface: its window finishes it
    // from the event loop.
    while (window && window->IsCalculating())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    // Everything is tested afresh because the events handled in the loop can close the window,
    // which turns the QPointer null, or end the calculation without a result.
    return window && window->Simulation() && (window->Simulation()->CalculationState() & needed);
}

TSimulationFrame FrameOf(const TSimulation& sim)
{
    // The specimen must exist here. The cell sides are multiplied by the sines of their angles: a
    // side a of 10 with sinBeta 0.5 gives a frame width of 5, and a right angle leaves the side as
    // it is.
    const TSpecimen& s = *sim.mSpecimen;
    return TSimulationFrame{int(sim.mSamplingWidth), int(sim.mSamplingHeight), float(s.a * s.sinBeta),
                            float(s.b * s.sinAlpha), s.GetCellAngle()};
}

// The series reader keeps to the window: once the window has closed, nothing
// more is read.
TSimulatedSeries SeriesOf(QPointer<TDisplayWindow> window, int kind)
{
    // The window and its simulation must exist at this call; only the later reads test for them.
    TSimulation& sim = *window->Simulation();
    const TSimulationFrame frame = FrameOf(sim);
    TSimulatedSeries series;
    series.focusCount = FocusCount(sim);
    series.thicknessCount = ThicknessCount(sim);
    series.width = frame.width;
    series.height = frame.height;
    series.cellAngle = frame.cellAngle;
    series.cellWidth = frame.cellWidth;
    series.cellHeight = frame.cellHeight;
    // This pointer serves as the identity of the simulation the counts and sizes were taken from.
    // A window that meanwhile holds another simulation fails the test in the reader, so results of
    // two simulations are not mixed.
    TSimulation* bound = &sim;
    series.read = [window, bound, kind](int index, TArray& out, QString& error) {
        // The window is tested before bound is used, since bound may point to a deleted simulation
        // once the window is gone.
        if (!window || window->Simulation() != bound) {
            error = QStringLiteral("The simulation window was closed");
            return false;
        }
        return ReadSimulationResult(*bound, kind, index, false, out, error);
    };
    return series;
}

// A QPointer turns null when the user closes the map, so a later wave comparison does not delete
// it twice.
QPointer<TResidualImageDisplay> gWaveMap;
QPointer<TResultTable> gWaveTable;

// The user's exit-wave band limit and its switch, put back when the wave
// comparison ends however it ends: a refresh of the simulation meanwhile
// resets them.
class TKeptBandLimit {
public:
    ~TKeptBandLimit()
    {
        ExitWaveOutputSettings().bandLimited = fLimited;
        ExitWaveOutputSettings().bandLimit = fLimit;
    }

private:
    // Both values are read when the object is built, so it must be created before anything can
    // change the settings.
    const bool fLimited = ExitWaveOutputSettings().bandLimited;
    const float fLimit = ExitWaveOutputSettings().bandLimit;
};

// The comparison over the front simulation's images or exit waves.
void CompareWithSimulation(bool waves, int waveKind)
{
    // Held outside the if so that it lasts to the end of the function: each return below, from a
    // cancelled dialog to a failed match, puts the band limit back.
    std::optional<TKeptBandLimit> kept;
    if (waves)
        kept.emplace();
    {
        // The inner block destroys the dialog before the front window is looked up and any
        // calculation starts.
        TImageComparisonDialog dialog;
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
    }
    QPointer<TDisplayWindow> window = ComparableWindow();
    if (!window || !HasExperimentalImage()) {
        ShowAlert("No Current Simulation\nMake sure there is an active Simulation Window");
        return;
    }
    // Potentials come before exit waves, and a failed first step skips the second. Images need the
    // single 'calc' step.
    const bool ready = waves ? RunStep(window, 'clpp', kStatePotentials) && RunStep(window, 'clxw', kStateExitWaves)
                             : RunStep(window, 'calc', kStateImages);
    if (!ready) {
        // If the window was closed during the calculation, the user ended it and no message is
        // shown.
        if (window)
            ShowAlert(waves ? "The simulation has no exit waves to compare with"
                            : "The simulation has no images to compare with");
        return;
    }
    if (!HasExperimentalImage())
        return; // closed while the simulation ran
    // The waves were worked out in the simulation window: the experiment's window comes to the front again.
    if (TImage* experiment = ExperimentalImages().Experimental(); waves && experiment->GetWindow())
        experiment->Display();
    TMatchedExperiment matched;
    QString error;
    if (!MatchExperimentToSimulation(FrameOf(*window->Simulation()),
                                     waves ? TMatchedResult::ExitWaves : TMatchedResult::Images, matched, error)) {
        // A failed match with an empty error text ends the command silently.
        if (!error.isEmpty())
            ShowAlert(error);
        return;
    }
    const TComparisonSettings settings = ComparisonSettings();
    TSimulation& sim = *window->Simulation();
    const std::vector<float> focus = sim.FocusValues(), thicknesses = sim.OutputThicknesses();
    // Only a waveKind of 1 selects the phase; other values give the amplitude.
    const int kind = waves ? (waveKind == 1 ? kResultExitWavePhase : kResultExitWaveAmplitude) : kResultImage;
    TSimulatedSeries series = SeriesOf(window, kind);
    // A progress window with Stop: the comparison tests the stop flag after each result.
    const char* title = "Comparing Images";
    const int total = series.ItemCount();
    // The capture copies the old reader before the assignment replaces it; a lambda that looked up
    // series.read when called would call itself. The progress is the share of results already
    // done: index 3 of 12 shows 25. The max keeps an empty series from dividing by zero.
    series.read = [read = series.read, total, title](int index, TArray& out, QString& error) {
        SetProgressWindowValue(100 * index / std::max(1, total), title);
        return read(index, out, error);
    };

    // The map can be closed while the comparison runs, so it is held weakly and the sink tests it
    // for each residual.
    QPointer<TResidualImageDisplay> map;
    if (settings.method == kCompareDifferenceImage) {
        // One wave map is kept at a time: the map of the previous wave comparison goes before the
        // new one is made.
        if (waves && gWaveMap)
            delete gWaveMap.data();
        const float a = float(sim.mSpecimen->a);
        // The height uses the pixel size of the width, so that pixels are square: a = 4, b = 6 and
        // 128 pixels across give 4/128 = 0.03125 per pixel and 6/0.03125 = 192 rows.
        const int cellHeight = RoundToInt(sim.mSpecimen->b / (a / float(std::max(1, series.width))));
        // Exit waves do not vary with focus here, so their map has one column and a row for each
        // thickness.
        map = new TResidualImageDisplay(series.width, cellHeight, matched.experimental->CellAngle(),
                                        waves ? 1 : series.focusCount, series.thicknessCount);
        if (waves)
            gWaveMap = map;
    }
    const TResidualSink sink = [map](std::unique_ptr<TImage> residual) {
        // False tells the comparison that the residual was not taken, either because the map is
        // gone or because it refused the image.
        return map && map->AddImage(std::move(residual));
    };
    TComparisonOutcome out =
        waves ? CompareWithSimulatedWaves(*matched.experimental, matched.sigma.get(), series, settings, sink)
              : CompareWithSimulatedImages(*matched.experimental, matched.sigma.get(), series, settings, sink);
    CloseProgressWindow();
    // A cancelled comparison shows its figures so far, but no map of part of the residuals.
    if (!out.figures || out.cancelled) {
        // Deleting is harmless when no map was made or it was closed, as the pointer is then null.
        // With figures present, a cancelled run still goes on to the table.
        delete map.data();
        if (!out.figures)
            return;
    }
    if (map)
        map->show();
    // A stop or a missing result is told in the log; the table is named after the method alone.
    TResultTable* table = ShowComparisonTable(std::move(out.figures), settings, focus, thicknesses, waves);
    if (waves)
        gWaveTable = table;
}

} // namespace comparison_commands

namespace ccmd = comparison_commands;

bool LoadExperimentalImage()
{
    // The file is chosen before anything is replaced, so cancelling keeps the present experimental
    // image.
    std::unique_ptr<TImage> image(ChooseAndOpenImageFile());
    if (!image)
        return false;
    TImage* old = ExperimentalImages().Experimental();
    // The register is emptied before the window closes, because the window takes the image with it
    // and the register would point to a deleted one.
    RegisterExperimentalImage(nullptr, QString());
    ccmd::CloseWindowOf(old);
    TImage* shown = image.release();
    RegisterExperimentalImage(shown, ExperimentalImageName(ccmd::TitleOf(*shown), true));
    return ccmd::Show(shown);
}

bool LoadSigmaImage()
{
    std::unique_ptr<TImage> image(ChooseAndOpenImageFile());
    if (!image)
        return false;
    TImage* old = ExperimentalImages().Sigma();
    // Same order as for the experimental image: unregister, close, then register the new one.
    RegisterSigmaImage(nullptr, QString());
    ccmd::CloseWindowOf(old);
    TImage* shown = image.release();
    RegisterSigmaImage(shown, SigmaImageName(ccmd::TitleOf(*shown)));
    return ccmd::Show(shown);
}

bool UseFrontImageAsExperimentalImage()
{
    // From any window, the front image window's image.
    const TImageWindow* front = FrontImageWindow();
    const TImage* source = front ? front->Image() : nullptr;
    // Copied before the old experimental image goes: it may be the source.
    std::unique_ptr<TImage> copy;
    QString name;
    // A front image without pixels counts as no image: no copy is made and the register ends up
    // empty.
    if (source && source->HasPixels()) {
        copy = std::make_unique<TImage>(*source);
        name = ExperimentalImageName(source->GetName(), false);
    }
    TImage* old = ExperimentalImages().Experimental();
    RegisterExperimentalImage(nullptr, QString());
    ccmd::CloseWindowOf(old);
    // False here still means a change: the old experimental image has already been unregistered
    // and closed.
    if (!copy)
        return false;
    TImage* shown = copy.release();
    RegisterExperimentalImage(shown, name);
    return ccmd::Show(shown);
}

bool CanCompareWithSimulation() { return HasExperimentalImage() && ccmd::ComparableWindow(); }

// The wave kind is ignored for images, so 0 is only a filler.
void DoCompareImageWithSimulation() { ccmd::CompareWithSimulation(false, 0); }

void DoCompareWavesWithSimulation(int kind) { ccmd::CompareWithSimulation(true, kind); }

void DoCompareTwoImages()
{
    std::unique_ptr<TImage> first, second;
    {
        TCompareTwoImagesDialog dialog;
        if (RunModalDialog(&dialog) != QDialog::Accepted || !dialog.FirstImage() || !dialog.SecondImage())
            return;
        // Copies are taken while the dialog lives, since its destruction at the end of this block
        // deletes the images it holds.
        first = std::make_unique<TImage>(*dialog.FirstImage());
        second = std::make_unique<TImage>(*dialog.SecondImage());
    }
    const TComparisonSettings settings = ComparisonSettings();
    // The comparison needs pixels in pairs, so sizes must agree, and a complex image cannot be
    // paired with a real one.
    if (first->Width() != second->Width() || first->Height() != second->Height()
        || first->IsComplex() != second->IsComplex()) {
        ShowAlert("Images need to have the same dimensions");
        return;
    }
    std::unique_ptr<TImage> residual;
    // No sigma image takes part here. The residual is asked for only by the difference-image
    // method; otherwise the pointer is null.
    std::unique_ptr<TImage> result = CompareTwoImages(*first, *second, settings.region, settings, nullptr,
                                                      settings.method == kCompareDifferenceImage ? &residual : nullptr);
    if (!result) {
        ShowAlert("The two images cannot be compared over this region");
        return;
    }
    if (settings.method == kCompareDifferenceImage && residual) {
        // A single residual needs a map of one column and one row, with a right cell angle.
        auto* map = new TResidualImageDisplay(residual->Width(), residual->Height(), 90.0f, 1, 1);
        // When the map cannot take the residual, the command ends without showing the figure
        // either.
        if (!map->AddImage(std::move(residual))) {
            delete map;
            ShowAlert("Memory Failure !");
            return;
        }
        map->show();
    }
    ShowComparisonValue(std::move(result), settings);
}

namespace comparison_commands {

TResultTable* MakeTable(std::unique_ptr<TImage> result, const TComparisonSettings& settings)
{
    result->SetName(ComparisonTitle(settings.method, settings.exact));
    // From here the table owns the image, so the pointer is released and not kept by the caller.
    TImage* image = result.release();
    TResultTable* table = HasShiftCells(settings) ? new TShiftResultTable(image) : new TResultTable(image);
    // The limits depend on the method, as for some a high figure is the best match and for others
    // a low one.
    const TMeritLimits limits = MeritLimits(settings.method);
    table->SetMeritLimits(limits.best, limits.worst);
    return table;
}

} // namespace comparison_commands

TResultTable* ShowComparisonTable(std::unique_ptr<TImage> result, const TComparisonSettings& settings,
                                  const std::vector<float>& focusValues, const std::vector<float>& thicknesses,
                                  bool singleColumn)
{
    if (!result)
        return nullptr;
    TResultTable* table = ccmd::MakeTable(std::move(result), settings);
    // Table columns count from 1 and the focus list from 0: column 3 takes focusValues[2]. A
    // column beyond the list is titled 0 instead of reading past its end.
    for (int c = 1; c <= table->Columns(); ++c) {
        if (singleColumn)
            table->SetColumnTitle(c, QString());
        else
            table->SetColumnTitleNumber(c, c - 1 < int(focusValues.size()) ? focusValues[std::size_t(c - 1)] : 0.0f);
    }
    // Rows follow the same shift by one, with 0 for a missing thickness.
    for (int r = 1; r <= table->Rows(); ++r)
        table->SetRowTitleNumber(r, r - 1 < int(thicknesses.size()) ? thicknesses[std::size_t(r - 1)] : 0.0f);
    table->show();
    table->raise();
    return table;
}

TResultTable* ShowComparisonValue(std::unique_ptr<TImage> result, const TComparisonSettings& settings)
{
    if (!result)
        return nullptr;
    TResultTable* table = ccmd::MakeTable(std::move(result), settings);
    // Both correlation methods share a title, and any method not named here, the difference image
    // among them, is titled ChiSquare.
    const char* title = settings.method == kCompareXCF || settings.method == kCompareFourierXCF ? "XCF"
                        : settings.method == kCompareRMSD                                       ? "RMSD"
                        : settings.method == kCompareFMAD                                       ? "FMAD"
                                                                                                : "ChiSquare";
    table->SetColumnTitle(1, QLatin1String(title));
    table->SetRowTitle(1, QString());
    table->show();
    table->raise();
    return table;
}
