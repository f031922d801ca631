/*
 * Takes a result array through calibration, repetition and resampling to a named image or a stack
 * window. MakeResultImage chains NewResultImage, which sets the pixel size from the cell geometry,
 * and RepeatResultImage, which changes that image in place. ResultName and AttachResultRecord both
 * look up thickness and focus by result kind and a zero-based index, and show the index counted
 * from 1. Failures come back as null or false with the message in error.
 */
#include "simulation/windows/SimulationResultImages.h"

#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

#include "image/TImage.h"
#include "simulation/engine/SimulatedRecords.h"
#include "simulation/engine/TSImage.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/windows/AtomOverlay.h"
#include "simulation/windows/SimulationResults.h"

#include <cmath>

TResultGeometry ResultGeometryOf(const TSimulation& sim)
{
    constexpr double kDeg = M_PI / 180.0;
    TResultGeometry g;
    // The cell edges as seen in projection: with a = 10 and beta = 120 degrees the width is 10 x
    // 0.866 = 8.66.
    g.width = float(sim.GetCellA() * std::sin(sim.GetCellBeta() * kDeg));
    g.height = float(sim.GetCellB() * std::sin(sim.GetCellAlpha() * kDeg));
    g.cellAngle = sim.mSpecimen ? sim.mSpecimen->GetCellAngle() : 90.0f;
    // Written as a negated range test so that a NaN angle also falls back to 90 degrees.
    if (!(g.cellAngle > 0.0f && g.cellAngle < 180.0f))
        g.cellAngle = 90.0f;
    return g;
}

std::unique_ptr<TImage> NewResultImage(const TSimulation& sim, const TArray& array, QString& error, bool simulated)
{
    if (array.Width() <= 0 || array.Height() <= 0) {
        error = QStringLiteral("The result holds no pixels");
        return nullptr;
    }
    const TResultGeometry g = ResultGeometryOf(sim);
    std::unique_ptr<TImage> image;
    if (simulated) {
        auto atoms = std::make_unique<TSImage>(array, g.cellAngle);
        // The overlay choice is a TSImage feature, so it is set while the pointer still has that
        // type.
        atoms->SetOverlay(AtomOverlayChoice(sim));
        image = std::move(atoms);
    } else {
        image = std::make_unique<TImage>(array, g.cellAngle);
    }
    // A degenerate cell leaves the image's own scale untouched, although the unit is still set
    // below.
    if (g.width > 0 && g.height > 0)
        image->SetScale(g.width / float(array.Width()), g.height / float(array.Height()));
    image->SetCalibrationUnit(1);
    image->UpdateUnitStrings();
    return image;
}

// Works on the image in place: after a false return it may already be scaled or tiled and should
// be discarded, as MakeResultImage does.
bool RepeatResultImage(TImage& image, int nx, int ny, QString& error, float zoom)
{
    if (nx < 1 || ny < 1 || nx > 100 || ny > 100) {
        error = QStringLiteral("The number of unit cells must lie between 1 and 100 (asked for %1 x %2)").arg(nx).arg(ny);
        return false;
    }
    const auto scale = [&] {
        // A zoom of exactly 1, zero or less counts as no scaling and succeeds.
        if (zoom > 0.0f && zoom != 1.0f && !image.ScaleBy(zoom)) {
            error = QStringLiteral("The image could not be scaled by %1").arg(double(zoom));
            return false;
        }
        return true;
    };
    // Shrinking comes first, which also keeps the tiled image small: a cell 100 pixels wide at
    // zoom 0.5 and nx = 3 is reduced to 50 pixels and then tiled to 150. Enlarging waits until the
    // cells are joined.
    if (zoom < 1.0f && !scale())
        return false;
    if ((nx > 1 || ny > 1) && !image.Tile(nx, ny)) {
        error = QStringLiteral("Not enough memory to repeat the result over %1 x %2 cells").arg(nx).arg(ny);
        return false;
    }
    if (zoom > 1.0f && !scale())
        return false;
    // The angle is corrected before the sampling; if the first fails, the second is not tried.
    if (!image.AdjustAngle() || !image.AdjustSampling()) {
        error = QStringLiteral("The result could not be resampled onto a rectangular grid");
        return false;
    }
    return true;
}

std::unique_ptr<TImage> MakeResultImage(const TSimulation& sim, const TArray& array, int nx, int ny, QString& error,
                                        bool simulated, float zoom)
{
    std::unique_ptr<TImage> image = NewResultImage(sim, array, error, simulated);
    if (!image || !RepeatResultImage(*image, nx, ny, error, zoom))
        return nullptr;
    return image;
}

QString ResultName(const TSimulation& sim, int kind, int index)
{
    const QString base = sim.mBaseName;
    // Both values are printed without decimals, so a thickness of 49.6 appears as "T50A".
    const double t = ResultThickness(sim, kind, index), f = ResultFocus(sim, kind, index);
    switch (kind) {
    case kResultPotential: return QString::asprintf("%s Potential(%d)", qPrintable(base), index + 1);
    case kResultExitWave: return QString::asprintf("%s ExitWave-Complex T%.0fA", qPrintable(base), t);
    case kResultExitWaveIntensity: return QString::asprintf("%s ExitWave-Intensity T%.0fA", qPrintable(base), t);
    case kResultExitWaveAmplitude: return QString::asprintf("%s ExitWave-Amplitude T%.0fA", qPrintable(base), t);
    case kResultExitWavePhase: return QString::asprintf("%s ExitWave-Phase T%.0fA", qPrintable(base), t);
    case kResultImage: return QString::asprintf("%s Image T%.0fA F%.0fA", qPrintable(base), t, f);
    case kResultImagePlaneWave:
        return QString::asprintf("%s ImagePlane WaveFunction-Complex T%.0fA F%.0fA", qPrintable(base), t, f);
    default: return base;
    }
}

void AttachResultRecord(TImage& image, const TSimulation& sim, int kind, int index)
{
    const double t = ResultThickness(sim, kind, index), f = ResultFocus(sim, kind, index);
    // Holds the name format of the four exit-wave kinds, which leave the switch by break and share
    // the record made at the end. The other kinds return from inside the switch, so wave is not
    // null when it is used there.
    const char* wave = nullptr;
    switch (kind) {
    case kResultPotential: image.SetInfo(new TPotentialInfo(0, 0.0f)); return;
    case kResultExitWave: wave = "XWF Complex T%.0fA"; break;
    case kResultExitWaveIntensity: wave = "XWF Intensity at %.0fA"; break;
    case kResultExitWaveAmplitude: wave = "XWF Amplitude at %.0fA"; break;
    case kResultExitWavePhase: wave = "XWF Phase at %.0fA"; break;
    case kResultImage: image.SetInfo(new TImageInfo(index + 1, float(t), float(f))); return;
    case kResultImagePlaneWave: {
        auto* info = new TImageInfo(index + 1, float(t), float(f));
        info->SetName(QString::asprintf("Image WF Complex # %d, F = %.0fA, T = %.0fA", index + 1, f, t)
                          .toUtf8()
                          .constData());
        image.SetInfo(info);
        return;
    }
    default: return;
    }
    image.SetInfo(new TExitWaveInfo(QString::asprintf(wave, t).toUtf8().constData(), index + 1, float(t)));
}

void DisplayResultStack(const QString& name, std::vector<std::unique_ptr<TImage>> images,
                        const std::vector<float>& focus)
{
    auto* stack = new TImageStack;
    for (const std::unique_ptr<TImage>& image : images) {
        // The first missing image ends the stack; images after it are not shown.
        if (!image)
            break;
        auto* frame = new TStackImage(image.get(), stack);
        // A frame the stack did not accept has no owner and is deleted here.
        if (!stack->Add(frame))
            delete frame;
    }
    if (stack->GetCount() == 0) {
        delete stack;
        return;
    }
    stack->SetName(name);
    // Focus values go by position, so they are attached only when the counts match: five values
    // for three accepted frames are left out.
    if (focus.size() == std::size_t(stack->GetCount()))
        stack->SetFocusValues(focus);
    // From here on the stack belongs to its window and is not deleted here.
    stack->Display();
}
