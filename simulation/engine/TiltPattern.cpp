/*
 * Sums the complex diffraction amplitudes of many beam tilts into one pattern.
 * IntegratedTiltPattern gives each tilt to ComputeTiltPattern with an array of its own, then adds
 * that array to a common sum under a mutex. ComputeTiltPattern checks its input, builds the tilt's
 * propagator, runs a plane wave through the slices and scatters the resulting beams onto pattern
 * pixels. The overloads for a single grating wrap it in a one-element list and forward.
 */
#include "simulation/engine/TiltPattern.h"

#include <cmath>
#include <mutex>

#include "simulation/engine/MultisliceStep.h"
#include "core/platform/ParallelBlocks.h"

namespace TiltPatternHelpers {

// Halves go away from zero, 2.5 to 3 and -2.5 to -3, so beams g and -g land symmetrically about
// the centre.
int RoundAway(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

} // namespace TiltPatternHelpers

bool ComputeTiltPattern(const TMultisliceSetup& setup, const std::vector<const TArray*>& gratings, int slices,
                        const TTiltPatternGeometry& g, const TTiltPatternItem& item, TArray& work, QString& error)
{
    const int W = setup.width, H = setup.height;
    if (gratings.empty()) {
        error = QStringLiteral("The cell has no phase grating");
        return false;
    }
    for (const TArray* grating : gratings)
        if (!grating || grating->Width() != W || grating->Height() != H || !grating->IsComplex()) {
            error = QStringLiteral("The phase grating does not have the sampling of the simulation (%1 x %2)").arg(W).arg(H);
            return false;
        }
    // Written as !(halfRange > 0) so that a NaN range is refused too.
    if (g.width <= 0 || g.height <= 0 || !(g.halfRange > 0) || work.Width() != g.width ||
        work.Height() != g.height || !work.IsComplex() || slices < 1) {
        error = QStringLiteral("The diffraction pattern needs a positive size, range and slice count");
        return false;
    }
    // The setup is shared by all workers, so the tilt goes into a copy.
    TMultisliceSetup tilted = setup;
    tilted.tiltH = item.tiltH;
    tilted.tiltK = item.tiltK;
    TArray propagator(1, 1, TArray::kComplex);
    if (!CalculatePropagator(tilted, propagator, true, error))
        return false;
    TArray wave(W, H, TArray::kComplex);
    wave = std::complex<float>(1.0f, 0.0f);
    // With three gratings and seven slices the loop below takes gratings 0, 1, 2, 0, 1, 2, 0, and
    // s = 6 alone passes false as the last argument.
    TMultisliceStep step;
    if (!step.Prepare(W, H, error))
        return false;
    // The last slice stays in reciprocal space: the pattern is read from there.
    for (int s = 0; s < slices; ++s)
        if (!step.Run(wave.Data(), gratings[std::size_t(s) % gratings.size()]->Data(), propagator.Data(), 1, {},
                      s + 1 < slices)) {
            error = QStringLiteral("No Fourier transform plan for %1 x %2").arg(W).arg(H);
            return false;
        }
    // The propagator carries 1/(W H); the pattern holds the unnormalised transform.
    const double p = 2.0 * g.halfRange / g.width;
    const float scale = float(W) * float(H);
    // For H = 8 this runs from -3 to 3: index -4 has no opposite partner and is left out.
    for (int y = -H / 2 + 1; y < H / 2; ++y) {
        for (int x = -W / 2 + 1; x < W / 2; ++x) {
            const double gx = x * setup.aStar;
            // With width 512 and halfRange 2, p is 1/128; gx = 0.5, sinGammaStar = 1 and offsetI =
            // 10 give column 64 + 256 - 10 = 310.
            const int column = TiltPatternHelpers::RoundAway(gx * g.sinGammaStar / p) + g.width / 2 - item.offsetI;
            // Rows count downwards, hence the minus sign here and the plus on offsetJ. The same p
            // serves both axes, so pixels stay square when height differs from width.
            const int row = item.offsetJ + g.height / 2 - TiltPatternHelpers::RoundAway((gx * g.cosGammaStar + y * setup.bStar) / p);
            if (column < 0 || column >= g.width || row < 0 || row >= g.height)
                continue;
            const float* v = wave.AtWrapped(x, y);
            float* o = work.At(column, row);
            // Added, not assigned: several beams can round to the same pixel.
            o[0] += v[0] * scale;
            o[1] += v[1] * scale;
        }
    }
    work.ResetCaches();
    return true;
}

bool ComputeTiltPattern(const TMultisliceSetup& setup, const TArray& grating, int slices,
                        const TTiltPatternGeometry& g, const TTiltPatternItem& item, TArray& work, QString& error)
{
    return ComputeTiltPattern(setup, std::vector<const TArray*>{&grating}, slices, g, item, work, error);
}

bool IntegratedTiltPattern(const TMultisliceSetup& setup, const TArray& grating, int slices,
                           const TTiltPatternGeometry& g, const std::vector<TTiltPatternItem>& items, TArray& pattern,
                           int threads, const std::atomic<bool>* stop, QString& error)
{
    return IntegratedTiltPattern(setup, std::vector<const TArray*>{&grating}, slices, g, items, pattern, threads, stop,
                                 error);
}

bool IntegratedTiltPattern(const TMultisliceSetup& setup, const std::vector<const TArray*>& gratings, int slices,
                           const TTiltPatternGeometry& g, const std::vector<TTiltPatternItem>& items, TArray& pattern,
                           int threads, const std::atomic<bool>* stop, QString& error,
                           const std::function<void(int done, int total)>& progress)
{
    // Summed apart from the caller's pattern, which stays untouched if anything before the swap
    // fails.
    TArray out(g.width, g.height, TArray::kComplex);
    if (!out.HasData()) {
        error = QStringLiteral("Failed to allocate requested memory");
        return false;
    }
    // Plans are made once here, before the workers share them.
    if (TMultisliceStep plans; !plans.Prepare(setup.width, setup.height, error))
        return false;
    std::mutex lock;
    std::atomic<bool> failed{false};
    QString firstError;
    int added = 0;  // under lock
    const bool done = RunParallelBlocks(int(items.size()), threads, [&](int i) {
        // After a failure the remaining items return at once.
        if (failed.load())
            return;
        TArray work(g.width, g.height, TArray::kComplex);
        QString message;
        if (!ComputeTiltPattern(setup, gratings, slices, g, items[std::size_t(i)], work, message)) {
            std::lock_guard<std::mutex> guard(lock);
            if (!failed.exchange(true))
                firstError = message;
            return;
        }
        // The lock also covers progress, so its counts rise one by one, but a slow callback holds
        // up the other workers.
        std::lock_guard<std::mutex> guard(lock);
        out += work;
        ++added;
        if (progress)
            progress(added, int(items.size()));
    }, stop);
    // Tested before the stop, so a real error is reported rather than a cancellation.
    if (failed.load()) {
        error = firstError;
        return false;
    }
    // A stop keeps the sum of the tilts finished before it.
    pattern.Swap(out);
    // A stop raised after the last tilt still counts as canceled, although the sum is then
    // complete.
    if (!done || (stop && stop->load())) {
        error = QStringLiteral("Calculation Canceled");
        return false;
    }
    return true;
}
