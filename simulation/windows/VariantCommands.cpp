/*
 * Connects the menu actions of the special image calculations to a display window, collects their
 * settings and shows what they produced. A triggered action passes its four-character code to the
 * window's handleCommand. PrepareVariantCommand turns such a code into a dialog and, once that is
 * accepted, stores a fresh TVariantRun in the simulation. ShowVariantResults later takes the
 * output out of that same run, so it needs a run prepared with the same code. The run is the state
 * both share, and its output is guarded by a lock because a calculation may still be adding to it.
 */
#include "simulation/windows/VariantCommands.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include <QAction>
#include <QFileInfo>

#include "core/Alerts.h"
#include "image/TImage.h"
#include "simulation/dialogs/ImageCalculationOptions.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/dialogs/TiltSeriesDialog.h"
#include "simulation/dialogs/IntegratedPatternDialog.h"
#include "image/statistics/RandomDistributionTest.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/SimulatedRecords.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/variants/VariantRun.h"
#include "simulation/windows/SimulationResultImages.h"
#include "simulation/windows/TDisplayWindow.h"
#include "imagewindow/ImageControlTarget.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

namespace VariantCommandsTables {

struct TVariantRow {
    const char* action;
    std::uint32_t code;
};
// A code listed here gets its action connected and passes VariantCommandAvailable. It also needs a
// case in PrepareVariantCommand, whose default refuses it.
const TVariantRow kVariantRows[] = {
    {"actionCalculate_Frozen_Phonon_Images", 'phni'},
    {"actionCalculate_Incoherent_Images", 'ichi'},
    {"actionCalculate_Tomography_Series", 'tilt'},
    {"actionCalculate_WPO_Images", 'cwpo'},
    {"actionCalculate_Integrated_Diffraction_Pattern", 'indp'},
};

QString TitleStem(const TSimulation& sim)
{
    return QFileInfo(sim.mDocumentPath).completeBaseName();
}

// A weak-phase-object image is a simulated image with a record of its own.
std::unique_ptr<TImage> ImageOf(const TSimulation& sim, const TVariantImage& shown, QString& error, bool wpo = false)
{
    // There are two routes: a cell image goes through MakeResultImage with its repeats and zoom,
    // while any other array becomes an image directly and is scaled and calibrated here. A null
    // return means failure.
    std::unique_ptr<TImage> image;
    if (shown.cellImage) {
        image = MakeResultImage(sim, shown.array, shown.repeatX, shown.repeatY, error, wpo || shown.simulated,
                                shown.zoom);
    } else {
        image = std::make_unique<TImage>(shown.array, 90.0f);
        // A zoom of 0 or below counts as not set, and 1 needs no work.
        if (shown.zoom > 0.0f && shown.zoom != 1.0f && !image->ScaleBy(shown.zoom)) {
            error = QStringLiteral("The image could not be scaled by %1").arg(double(shown.zoom));
            return nullptr;
        }
        // This has to follow the zoom, since the scale is extent per pixel of the final image: an
        // extent of 100 over 200 pixels gives 0.5, but 0.25 once the image was zoomed to 400.
        if (shown.extentX > 0.0f && shown.extentY > 0.0f) {
            image->SetScale(shown.extentX / float(image->Width()), shown.extentY / float(image->Height()));
            image->SetCalibrationUnit(1);
            image->UpdateUnitStrings();
            image->AdjustSampling();
        }
    }
    if (!image)
        return nullptr;
    // Rows of the results run upwards in the cell.
    if (shown.cellImage && !shown.flipped)
        image->FlipVertical();
    image->SetName(shown.name);
    if (wpo)
        image->SetInfo(new TWPOObjectInfo(shown.name.toUtf8().constData()));
    return image;
}

// The WPO series as a volume in the display window: 0.8 of the window's
// height, narrower than the window by 40 pixels at most, centred, the whole
// image surveyed, and followed by the image-control window.
void ShowWPOVolume(TDisplayWindow& window, const TSimulation& sim, const std::vector<std::unique_ptr<TImage>>& images)
{
    // The stack is local and serves to build the volume. The images themselves stay with the
    // caller, as each frame is made from a plain pointer.
    TImageStack stack;
    for (const std::unique_ptr<TImage>& image : images) {
        // The first image that could not be made ends the series, so the volume holds an unbroken
        // run from the start.
        if (!image)
            break;
        auto* frame = new TStackImage(image.get(), &stack);
        if (!stack.Add(frame))
            delete frame;
    }
    if (stack.GetCount() == 0)
        return;
    TImage3D* volume = nullptr;
    // The constructor reports failure by throwing a text, which is shown to the user; there is no
    // volume to delete in that case.
    try {
        volume = new TImage3D(&stack);
    } catch (const char* why) {
        ShowAlert(QString::fromLatin1(why));
        return;
    }
    const QString name = QStringLiteral("WPO Images for ") + QFileInfo(sim.mDocumentPath).completeBaseName();
    volume->SetName(name);
    volume->SetCurrentImage(0);
    TSectionImage* section = volume->GetSectionImage();
    if (!section) {
        delete volume;
        return;
    }
    section->SetName(name);
    section->SetSurveyMode(kEntireImage);
    const QRect client = window.ClientRect();
    const int w = section->Width(), h = section->Height();
    // In a client area of 1000 x 800, a 400 x 400 section gets 0.8 x 800 / 400 = 1.6 and is shown
    // at 640 x 640. A section 1000 wide and 400 high would need 1600 pixels, more than 960, so the
    // scale drops to 0.96. The max(1, ...) keeps an empty section from dividing by zero.
    double scale = 0.8 * client.height() / std::max(1, h);
    if (w * scale > client.width() - 40)
        scale = double(client.width() - 40) / std::max(1, w);
    const int shownWidth = int(std::lround(w * scale)), shownHeight = int(std::lround(h * scale));
    const QRect rect(client.center().x() - shownWidth / 2, client.center().y() - shownHeight / 2, shownWidth,
                     shownHeight);
    // Section and volume get the same rectangle, and the zoom is the scale that rectangle was
    // computed from; the three must be changed together.
    section->SetRect(rect);
    section->SetZoom(float(scale));
    volume->SetRect(rect);
    window.ShowObject(volume);
    FollowImageInControlWindow(section, true);
}

} // namespace VariantCommandsTables

using namespace VariantCommandsTables;

bool VariantCommandAvailable(std::uint32_t code)
{
    for (const auto& row : kVariantRows)
        if (row.code == code)
            return true;
    return false;
}

void ConnectVariantCommands(TDisplayWindow& window)
{
    // An action the window does not have is skipped. The window is also the connection's context
    // object, so Qt drops the connection when the window is destroyed and the captured reference
    // is not used afterwards.
    for (const auto& row : kVariantRows)
        if (QAction* a = window.FindAction(row.action)) {
            const std::uint32_t code = row.code;
            QObject::connect(a, &QAction::triggered, &window, [&window, code] { window.handleCommand(int(code)); });
        }
}

// Returns true only when a new run has been stored and the calculation can start. On a cancelled
// dialog, a refused value or a failed preparation it returns false and the simulation keeps its
// former run.
bool PrepareVariantCommand(std::uint32_t code, TDisplayWindow& window, bool alt)
{
    TSimulation* sim = window.Simulation();
    if (!sim || !VariantCommandAvailable(code))
        return false;
    auto run = std::make_shared<TVariantRun>();
    run->code = code;
    // The tilt-series settings live as long as the simulation.
    if (sim->mVariantRun && sim->mVariantRun->tiltReady) {
        run->tilt = sim->mVariantRun->tilt;
        run->tiltReady = true;
    }
    switch (code) {
    case 'phni': {
        // These options start from their defaults at each command, as do those for 'ichi' and
        // 'cwpo'; only the tilt settings are carried on.
        TFrozenPhononOptions options;
        if (!RunFrozenPhononDialog(options, &window, QStringLiteral("Frozen Phonon Options for ") + TitleStem(*sim)))
            return false;
        if (options.numConfigurations <= 0) {
            ShowAlert(QStringLiteral("Number of configurations cannot be 0"));
            return false;
        }
        run->phonons.configurations = options.numConfigurations;
        run->phonons.showPotentials = options.showPotentials;
        run->phonons.showAveragePotential = options.showAveragePotential;
        run->phonons.showExitWaves = options.showExitWaves;
        break;
    }
    case 'ichi': {
        TIncoherentImageOptions options;
        if (!RunIncoherentImageDialog(options, &window,
                                      QStringLiteral("Calculate Incoherent Images -  ") + TitleStem(*sim)))
            return false;
        run->incoherent.beamPoints = options.numPointsBeamSpread;
        run->incoherent.focusPoints = options.numPointsEnergySpread;
        run->incoherent.repeatX = options.numX;
        run->incoherent.repeatY = options.numY;
        break;
    }
    // With Alt the result is false although the test was shown, because there is no run to start.
    case 'indp': {
        // Alt: the check of the random-number generator instead.
        if (alt) {
            ShowRandomDistributionTest();
            return false;
        }
        // Both values stay 0 without a microscope, and the dialog then gets a wavelength of 0.
        float lambda = 0, sigma = 0;
        if (sim->mMicroscope)
            ElectronWavelengthAndSigma(sim->mMicroscope->voltage, &lambda, &sigma);
        // A reference into the new run, so what the dialog changes is already in place. Thickness,
        // g-max and divergence are proposed from the simulation each time.
        TIntegratedPatternSettings& p = run->pattern;
        p.thickness = sim->mThicknessEnd;
        p.gMax = sim->mGMax;
        p.divergence = sim->mMicroscope ? sim->mMicroscope->divergence * 1000.0f : 0.0f;
        if (!RunIntegratedPatternDialog(p, lambda,
                                        QStringLiteral("Calculate Integrated Diffraction Pattern for ") + TitleStem(*sim),
                                        &window))
            return false;
        break;
    }
    case 'cwpo': {
        TWPOParameters p;
        if (!RunWPOSeriesDialog(p, &window))
            return false;
        TWPOSettings& s = run->wpo;
        s.repeatX = p.numX;
        s.repeatY = p.numY;
        s.zoom = p.zoom;
        s.startLimit = p.startRes;
        s.endLimit = p.endRes;
        s.step = p.decrement;
        s.thickness = p.thickness;
        s.byReflections = p.automatic;
        s.asStack = p.imageStack;
        break;
    }
    case 'tilt': {
        TTiltSeriesSettings& t = run->tilt;
        // The simulation fills these settings once; after that tiltReady keeps the user's earlier
        // choices from being overwritten.
        if (!run->tiltReady && sim->mSpecimen) {
            TTiltSeriesSource source;
            source.name = sim->mBaseName;
            for (int i = 0; i < 3; ++i)
                source.zoneAxis[i] = sim->mZoneAxis[i];
            source.firstFocus = sim->mFocusStart;
            source.sliceCount = sim->mSlicesPerCell;
            source.subSlicing = sim->mCompleteCell || sim->mSpecimen->subSlicing;
            source.slicesPerCell = sim->mSlicesPerCell;
            t.InitFromSimulation(sim, source);
            run->tiltReady = true;
        }
        // Each command offers slices thin enough for the curvature of the Ewald
        // sphere at g-max: c / (0.25 / (g-max^2 lambda)), truncated.
        const float sliceLength = 0.25f / (sim->mGMax * sim->mWavelength * sim->mGMax);
        // With g-max 2 and wavelength 0.025 the slice length is 0.25 / 0.1 = 2.5, and a cell with
        // c = 12 gets int(4.8) = 4 slices; a very short cell still gets 1. A g-max or wavelength
        // of 0 makes the length infinite, and the slice count is then left alone.
        if (std::isfinite(sliceLength) && sliceLength > 0.0f)
            t.numSlices = std::max(1, int(sim->GetCellC() / sliceLength));
        // Set anew at each command, even over kept settings: the result file "gold" at 256 x 256
        // gives "gold256x256_".
        t.baseName = QFileInfo(sim->mResultPath).completeBaseName() +
                     QString::asprintf("%dx%d_", sim->mSamplingWidth, sim->mSamplingHeight);
        if (!RunTiltSeriesDialog(t, &window))
            return false;
        // The zone-axis cell is built here, on the interface thread; the series runs on a worker.
        QString error;
        if (!sim->PrepareTiltSeries(*run, error)) {
            ShowAlert(error);
            return false;
        }
        break;
    }
    default: return false;
    }
    // The last step, after everything that can fail, so the simulation does not see a
    // half-prepared run.
    sim->mVariantRun = std::move(run);
    return true;
}

void ShowVariantResults(TDisplayWindow& window, std::uint32_t code)
{
    // Results of another command are not shown under this code.
    TSimulation* sim = window.Simulation();
    if (!sim || !sim->mVariantRun || sim->mVariantRun->code != code)
        return;
    // Taken under the run's lock: 'ichi' adds images while it runs.
    TVariantOutput out;
    {
        // The swap leaves an empty output in the run, so a later call shows just what was added
        // since. The lock is held for the swap alone; the slow image making below works on the
        // local copy.
        const std::lock_guard<std::mutex> hold(sim->mVariantRun->outputLock);
        std::swap(out, sim->mVariantRun->output);
    }
    // One message for the whole call: a later failure replaces an earlier one, and it is shown
    // after the images have been placed.
    QString error;
    for (const TVariantStack& shown : out.stacks) {
        std::vector<std::unique_ptr<TImage>> images;
        for (const TVariantImage& item : shown.images)
            images.push_back(ImageOf(*sim, item, error, code == 'cwpo'));
        if (code == 'cwpo')
            ShowWPOVolume(window, *sim, images);
        else
            DisplayResultStack(shown.name, std::move(images), shown.focus);
    }
    // Images for the display window go side by side, row after row.
    const QRect client = window.ClientRect();
    // A margin of 2 pixels, also used as the gap between images. Comparing left and top with 2
    // further down tells whether a row or the page is still empty.
    int left = 2, top = 2;
    bool erased = false;
    for (const TVariantImage& shown : out.images) {
        std::unique_ptr<TImage> image = ImageOf(*sim, shown, error, code == 'cwpo');
        // The first image that cannot be made ends the display; those already placed stay.
        if (!image)
            break;
        if (!shown.inDisplayWindow) {
            image->Display();
            image.release();  // its window owns it now
            continue;
        }
        // The flag is set with the first image for this window, so an automatic erase happens at
        // most once per call and does not wipe images placed a moment before.
        if (!erased && window.AutomaticErase())
            window.EraseAll();
        erased = true;
        const int w = image->Width(), h = image->Height();
        // In a window 600 wide, images of 256 go to left = 2 and 260; the third would reach 518 +
        // 256 = 774 and starts a new row at top = 260. An image wider than the window is still
        // placed when it is first in its row.
        if (left > 2 && left + w > client.width()) {
            left = 2;
            top += h + 2;
        }
        // The first row is shown even when it is too tall. Otherwise the loop stops here, and the
        // image at hand is freed by its unique_ptr.
        if (top > 2 && top + h > client.height()) {
            error = QStringLiteral("Not all images did fit on the page");
            break;
        }
        image->SetRect(QRect(client.left() + left, client.top() + top, w, h));
        left += w + 2;
        window.AddDisplayObject(image.release());
    }
    if (!error.isEmpty())
        ShowAlert(error);
    // The path is read from the run itself, not from the output taken above. A stack that opened
    // without images is not displayed and is deleted here.
    const TVariantRun& run = *sim->mVariantRun;
    if (code == 'tilt' && run.tilt.openImageStack && !run.writtenPath.isEmpty()) {
        auto* stack = new TImageStack(run.writtenPath);
        if (stack->GetCount() > 0)
            stack->Display();
        else
            delete stack;
    }
}
