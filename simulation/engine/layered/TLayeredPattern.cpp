// The integrated diffraction pattern of a layered simulation: for every
// tilt of the divergence disc a plane wave goes through the whole stack, and
// the intensities of its beams are added into one pattern, each tilt's
// beams shifted by the tilt's place in the pattern. The tilts run one after
// the other; each walk uses the threaded kernels, and the layers are read
// once for all tilts (only the propagators change with the tilt).
#include <algorithm>
#include <cmath>

#include "core/Rounding.h"
#include "image/TArray.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/layered/LayerKernels.h"
#include "simulation/engine/layered/TLayeredSimulation.h"
#include "simulation/engine/variants/IntegratedPattern.h"
#include "simulation/engine/variants/VariantRun.h"

namespace layered_pattern {

// Intensities below this fraction of the strongest are shown as this fraction.
constexpr float kPatternFloor = 1e-10f;

// log of every sample; samples no beam reached (and rounding noise) get a
// floor of kPatternFloor times the strongest, so the display range stays finite.
void LogarithmOfPattern(TArray& pattern)
{
    float* d = pattern.Data();
    const int n = pattern.Count();
    float largest = 0.0f;
    for (int i = 0; i < n; ++i)
        largest = std::max(largest, d[i]);
    const float smallest = largest > 0.0f ? largest * kPatternFloor : 1.0f;
    for (int i = 0; i < n; ++i)
        d[i] = std::max(d[i], smallest);
    pattern.Log();
    pattern.ResetCaches();
}

} // namespace layered_pattern

bool TLayeredSimulation::CalculateIntegratedPattern(TVariantRun& run, QString& error)
{
    const TIntegratedPatternSettings& s = run.pattern;
    run.output.Clear();
    if (!CheckStackIsUsable(error))
        return false;
    if (!mSpecimen) {
        error = QStringLiteral("The simulation has no specimen");
        return false;
    }
    if (s.width < 8 || s.height < 8 || s.width > 4096 || s.height > 4096 || !(s.gMax > 0.0f)) {
        error = QStringLiteral("The pattern needs 8 to 4096 samples across and a positive g-max");
        return false;
    }
    if (s.gMax > mGMax) {
        error = QStringLiteral("gmax is greater than gmax for the calculated potential. Set gmax in parameters to twice "
                               "the value and rerun the potential calculation");
        return false;
    }
    const TMultisliceSetup setup = MultisliceSetup();
    const int radius = IntegratedPatternRadius(s.width, s.divergence, s.gMax, setup.wavelength);
    const double pixel = 2.0 * s.gMax / s.width;  // 1/A
    const double sinGammaStar = mSpecimen->sinGammaStar, cosGammaStar = mSpecimen->cosGammaStar;
    const auto tilts = IntegratedPatternTilts(radius, mLaueCircle[0], mLaueCircle[1], pixel, mSpecimen->aStar,
                                              mSpecimen->bStar, cosGammaStar, sinGammaStar);
    TArray pattern(s.width, s.height, TArray::kReal);
    if (!pattern.HasData()) {
        error = QStringLiteral("Failed to allocate requested memory");
        return false;
    }
    pattern = 0.0f;
    const int W = mSamplingWidth, H = mSamplingHeight;
    const int last = int(fLayers.stacking.size()) - 1;
    const TTiltPatternItem* current = nullptr;
    TLayerWalkHooks hooks;
    hooks.progress = false;
    // The beams of the bottom slice, straight from the normalised spectrum.
    hooks.reciprocal = [&](int slice, const float* spectrum) {
        if (slice != last)
            return;
        for (int i = 1 - H / 2; i < H / 2; ++i) {
            for (int j = 1 - W / 2; j < W / 2; ++j) {
                const double x = j * setup.aStar * sinGammaStar;
                const double y = j * setup.aStar * cosGammaStar + i * setup.bStar;
                const int column = s.width / 2 - current->offsetI + RoundToInt(x / pixel);
                const int row = s.height / 2 + current->offsetJ - RoundToInt(y / pixel);
                if (column < 0 || column >= s.width || row < 0 || row >= s.height)
                    continue;
                const std::size_t at = std::size_t(i < 0 ? i + H : i) * std::size_t(W) + std::size_t(j < 0 ? j + W : j);
                const float re = spectrum[2 * at], im = spectrum[2 * at + 1];
                pattern.Data()[std::size_t(row) * std::size_t(s.width) + std::size_t(column)] += re * re + im * im;
            }
        }
    };
    TLayerKernels kernels;
    kernels.control = {mRunControl.threads, mRunControl.stop, {}};
    const int total = int(tilts.size());
    for (int t = 0; t < total; ++t) {
        current = &tilts[std::size_t(t)];
        if (mRunControl.log)
            mRunControl.log(QStringLiteral("Calculating Tilt #%1 of %2").arg(t + 1).arg(total));
        if (!kernels.SetTilt(current->tiltH, current->tiltK, error))
            return false;
        TArray wave(1, 1, TArray::kComplex);
        if (!PlaneWaveThroughStack(wave, kernels, hooks, error)) {
            // A stop shows the pattern of the tilts summed so far (a tilt
            // adds its beams only once it has left the stack).
            if (!(mRunControl.stop && mRunControl.stop->load()))
                return false;
            error.clear();
            break;
        }
        if (mRunControl.log)
            mRunControl.log(QStringLiteral("IDLE"));
        ReportProgress("Calculating Multislice Diffraction Image", t + 1, total);
    }
    layered_pattern::LogarithmOfPattern(pattern);
    TVariantImage image;
    image.array.Swap(pattern);
    image.cellImage = false;
    image.name = QStringLiteral("Integrated Diffraction Pattern - ") + mBaseName;
    run.output.images.push_back(std::move(image));
    run.patternTilts = total;
    return true;
}
