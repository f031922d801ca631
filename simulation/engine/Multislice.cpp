/*
 * Carries an electron wave through a stack of slices, using one transmission array per slice and a
 * shared propagator. TMultislice::Prepare checks the setup, builds the propagator and converts
 * each distinct potential once; Propagate then walks the slices and starts the stack again when it
 * runs out. SetTilt replaces the propagator alone, because the transmissions do not depend on the
 * tilt. RunMultislice does a whole run for a unit plane wave. A raised control.stop ends a run
 * with an error message.
 */
#include "simulation/engine/Multislice.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/platform/ParallelBlocks.h"

namespace MultisliceHelpers {

constexpr double kPi = 3.14159265358979323846;

bool CheckSetup(const TMultisliceSetup& s, QString& error)
{
    // Comparisons with NaN are false, so NaN fails here as well; isfinite catches infinite steps.
    // A cosine of 1 or -1 would mean parallel axes, which span no plane.
    const bool ok = s.width > 0 && s.height > 0 && s.aStar > 0 && s.bStar > 0 && std::isfinite(s.aStar) &&
                    std::isfinite(s.bStar) && s.sliceThickness > 0 && s.wavelength > 0 && s.gMax > 0 &&
                    std::abs(s.cosGammaStar) < 1.0;
    if (!ok)
        error = QStringLiteral("The multislice needs a positive sampling, cell, slice thickness, wavelength and g-max");
    return ok;
}

} // namespace MultisliceHelpers

// Fills one complex factor per frequency in Fourier order, zero outside the band limit. The work
// goes into a local array that is swapped in at the end, so `propagator` keeps its old content on
// failure.
bool CalculatePropagator(const TMultisliceSetup& s, TArray& propagator, bool normalise, QString& error, int threads)
{
    using MultisliceHelpers::kPi;
    if (!MultisliceHelpers::CheckSetup(s, error))
        return false;
    // Every sample is written below: a fresh buffer is first touched by the
    // threads that fill it.
    TArray out = TArray::Uninitialised(s.width, s.height, true);
    if (!out.HasData()) {
        error = QStringLiteral("Not enough memory for the propagator");
        return false;
    }
    const int W = s.width, H = s.height;
    const int nx = W / 2, ny = H / 2;
    // The band limit is a circle set by the smallest of the two half widths and gMax. With 256 x
    // 256 samples, steps of 0.01 and gMax 2, the half width 1.28 wins and the limit is 1.6384;
    // gMax 1 would lower it to 1.
    const double limit = std::min({(ny * s.bStar) * (ny * s.bStar), (nx * s.aStar) * (nx * s.aStar), s.gMax * s.gMax});
    const double kappa = -kPi * s.wavelength * s.sliceThickness;
    // An unnormalised forward and inverse transform pair multiplies a wave by W H; carrying the
    // reciprocal in the propagator avoids a separate scaling pass.
    const double norm = normalise ? 1.0 / (double(W) * H) : 1.0;
    const double a = s.aStar, b = s.bStar, c = s.cosGammaStar;
    auto metric = [a, b, c](double h, double k) { return h * h * a * a + k * k * b * b + 2.0 * h * k * a * b * c; };
    // Excitation measured from the Laue-circle centre; the constant |t|^2 keeps
    // the central beam's phase that of the untilted propagator.
    const double t2 = metric(s.tiltH, s.tiltK);
    // Stored row y holds k = y (y < ny) or y - H (y >= H - ny); with an odd
    // size the middle row and column hold no frequency and stay zero.
    constexpr int kBandRows = 32;
    const int bands = (H + kBandRows - 1) / kBandRows;
    float* data = out.Data();
    RunParallelBlocks(bands, threads, [&](int band) {
        for (int y = band * kBandRows, yEnd = std::min(H, y + kBandRows); y < yEnd; ++y) {
            float* row = data + 2 * std::size_t(y) * std::size_t(W);
            // The buffer starts uninitialised, so samples skipped below would otherwise hold
            // garbage.
            std::fill(row, row + 2 * std::size_t(W), 0.0f);
            // For H = 5, ny is 2: rows 0 and 1 hold k = 0 and 1, rows 3 and 4 hold -2 and -1,
            // while row 2 gives -3 and is skipped.
            const int k = y < ny ? y : y - H;
            if (k >= ny || k < -ny)
                continue;
            for (int h = -nx; h < nx; ++h) {
                const double g2 = metric(h, k);
                if (!(limit > g2))
                    continue;
                const double phi = kappa * (metric(h - s.tiltH, k - s.tiltK) - t2);
                float* p = row + 2 * (h < 0 ? h + W : h);
                p[0] = float(norm * std::cos(phi));
                p[1] = float(norm * std::sin(phi));
            }
        }
    });
    out.SetStorage(1);
    propagator.Swap(out);
    return true;
}

namespace MultisliceHelpers {

bool MakesGrating(const TAbsorptionParameters& absorption)
{
    // For other types the potential array itself serves as the transmission, unchanged.
    return absorption.type >= 1 && absorption.type <= 3;
}

// Complex samples [first, end) of a potential into a phase grating; `in` may be `out`.
void PhaseGratingSamples(const float* in, float* out, std::size_t first, std::size_t end, double sigma, double dz,
                         const TAbsorptionParameters& absorption)
{
    const double x = sigma * dz;
    const double p = absorption.percentage / 100.0;
    const int type = absorption.type;
    const bool lenz = absorption.lenzModel;
    for (std::size_t i = first; i < end; ++i) {
        // Both parts are read before either is written, which in-place use depends on.
        const double vr = in[2 * i], vi = in[2 * i + 1];
        // Type 1 keeps the amplitude at 1, a pure phase object. Type 3, and type 2 with lenzModel,
        // absorb by the imaginary part; plain type 2 absorbs by a percentage of the real part.
        // With x = 0.01, vr = 20 and 10 percent, the phase is 0.2 and the amplitude exp(-0.02),
        // about 0.98.
        double amp = 1.0;
        if (type == 3 || (type == 2 && lenz))
            amp = std::exp(-x * vi);
        else if (type == 2)
            amp = std::exp(-p * x * vr);
        out[2 * i] = float(amp * std::cos(x * vr));
        out[2 * i + 1] = float(amp * std::sin(x * vr));
    }
}

} // namespace MultisliceHelpers

void MakePhaseGrating(TArray& slice, double sigma, double dz, const TAbsorptionParameters& absorption)
{
    if (!MultisliceHelpers::MakesGrating(absorption))
        return;
    slice.ToComplex();
    float* d = slice.Data();
    MultisliceHelpers::PhaseGratingSamples(d, d, 0, std::size_t(std::max(0, slice.Count())), sigma, dz, absorption);
    slice.ResetCaches();
}

bool TMultislice::Prepare(const TMultisliceSetup& setup, const std::vector<std::shared_ptr<const TArray>>& slices,
                          const TMultisliceControl& control, QString& error)
{
    fGratings.clear();
    fSliceOf.clear();
    fSetup = setup;
    if (slices.empty()) {
        error = QStringLiteral("There are no slice potentials to propagate through");
        return false;
    }
    if (!CalculatePropagator(setup, fPropagator, true, error, control.threads))
        return false;
    // Slices are told apart by address, not by content. For a stack A, B, A the sources are A, B
    // and fSliceOf is 0, 1, 0, so a repeated potential is converted and stored once.
    std::map<const TArray*, int> distinct;
    std::vector<const TArray*> sources;
    for (const auto& slice : slices) {
        if (!slice || slice->Width() != setup.width || slice->Height() != setup.height) {
            error = QStringLiteral("A slice potential does not have the sampling of the simulation (%1 x %2)")
                        .arg(setup.width)
                        .arg(setup.height);
            return false;
        }
        auto [it, added] = distinct.emplace(slice.get(), int(sources.size()));
        if (added)
            sources.push_back(slice.get());
        fSliceOf.push_back(it->second);
    }
    // The direct route reads two floats per sample, so a single real or empty source sends the
    // whole stack through the copying route.
    const bool fused = MultisliceHelpers::MakesGrating(setup.absorption) &&
                       std::all_of(sources.begin(), sources.end(),
                                   [](const TArray* a) { return a->IsComplex() && a->HasData(); });
    bool done;
    if (fused) {
        // Each grating straight from its source, in bands of rows over the
        // threads: the values of a copy through MakePhaseGrating, without the
        // copy, and the fresh pages of the new buffers touched in parallel.
        for (const TArray* source : sources) {
            fGratings.push_back(std::make_unique<TArray>(TArray::Uninitialised(setup.width, setup.height, true)));
            fGratings.back()->SetStorage(source->Storage());
        }
        constexpr int kBandRows = 32;
        const int bands = (setup.height + kBandRows - 1) / kBandRows;
        const std::size_t rowSamples = std::size_t(setup.width);
        const std::size_t samples = rowSamples * std::size_t(setup.height);
        done = RunParallelBlocks(int(sources.size()) * bands, control.threads, [&](int b) {
            // Blocks are numbered source by source: with 10 bands each, block 13 is band 3 of
            // source 1 and covers rows 96 to 127.
            const std::size_t i = std::size_t(b / bands), band = std::size_t(b % bands);
            const std::size_t begin = band * kBandRows * rowSamples;
            const std::size_t end = std::min(samples, begin + kBandRows * rowSamples);
            MultisliceHelpers::PhaseGratingSamples(sources[i]->Data(), fGratings[i]->Data(), begin, end, setup.sigma,
                                                   setup.sliceThickness, setup.absorption);
        }, control.stop);
    } else {
        for (const TArray* source : sources)
            fGratings.push_back(std::make_unique<TArray>(*source));
        done = RunParallelBlocks(int(fGratings.size()), control.threads, [&](int i) {
            MakePhaseGrating(*fGratings[std::size_t(i)], setup.sigma, setup.sliceThickness, setup.absorption);
        }, control.stop);
    }
    if (!done) {
        error = QStringLiteral("Calculation Canceled");
        return false;
    }
    // The thread count is settled here; Propagate and SetTilt use it and not the one in a later
    // control.
    fThreads = ParallelBlockCount(control.threads);
    return fStep.Prepare(setup.width, setup.height, error);
}

bool TMultislice::SetTilt(double tiltH, double tiltK, QString& error)
{
    // Tried on a copy: fSetup takes the new tilt only once the propagator exists, so the two stay
    // in step on failure.
    TMultisliceSetup setup = fSetup;
    setup.tiltH = tiltH;
    setup.tiltK = tiltK;
    if (!CalculatePropagator(setup, fPropagator, true, error, fThreads))
        return false;
    fSetup = setup;
    return true;
}

const TArray& TMultislice::Transmission(int sliceIndex) const
{
    return *fGratings[std::size_t(fSliceOf[std::size_t(sliceIndex)])];
}

bool TMultislice::Propagate(TArray& wave, int count, const std::function<bool(int, const TArray&, QString&)>& output,
                            const TMultisliceControl& control, QString& error)
{
    if (fGratings.empty()) {
        error = QStringLiteral("The multislice was not prepared");
        return false;
    }
    if (wave.Width() != fSetup.width || wave.Height() != fSetup.height || !wave.HasData()) {
        error = QStringLiteral("The incident wave does not have the sampling of the simulation (%1 x %2)")
                    .arg(fSetup.width)
                    .arg(fSetup.height);
        return false;
    }
    wave.ToComplex();
    const int perCell = SlicesPerCell();
    const QString noPlan = QStringLiteral("No Fourier transform plan for %1 x %2").arg(fSetup.width).arg(fSetup.height);
    auto stopped = [&] { return control.stop && control.stop->load(); };
    // The number counts slices passed, so 1 means the wave behind the first slice. Without
    // outputAt each slice is reported.
    auto wanted = [&](int slice) { return output && (!control.outputAt || control.outputAt(slice)); };
    // n counts finished slices and moves inside the body, by one or by a whole fused run.
    for (int n = 0; n < count;) {
        if (stopped()) {
            error = QStringLiteral("Calculation Canceled");
            return false;
        }
        if (fReciprocal) {
            auto spectrum = [this, n](const float* s) { fReciprocal(n, s); };
            if (!fStep.Run(wave.Data(), Transmission(n % perCell).Data(), fPropagator.Data(), fThreads, spectrum)) {
                error = noPlan;
                return false;
            }
            ++n;
            if (control.progress)
                control.progress(n, count);
        } else {
            // Fused up to the next slice whose wave is looked at.
            int end = n + 1;
            // With count 10 and output wanted at 4 and 8, the runs go from 0 to 4, 4 to 8 and 8 to
            // 10.
            while (end < count && !wanted(end))
                ++end;
            const int first = n;
            const int ran = fStep.RunSteps(
                wave.Data(), end - n, [&](int k) { return Transmission((first + k) % perCell).Data(); },
                fPropagator.Data(), fThreads, [&](int k) {
                    if (control.progress)
                        control.progress(first + k, count);
                    return !stopped();
                });
            if (ran < 0) {
                error = noPlan;
                return false;
            }
            n += ran;
            // A run cut short has no output due; the test at the top of the loop sets the error.
            // Should the flag be cleared in between, the work goes on from n.
            if (n < end)
                continue; // stopped
            if (control.progress)
                control.progress(n, count);
        }
        if (wanted(n) && !output(n, wave, error))
            return false;
    }
    // The samples were changed through the raw pointer, so values cached from the old ones must
    // go.
    wave.ResetCaches();
    return true;
}

bool RunMultislice(const TMultisliceSetup& setup, const std::vector<std::shared_ptr<const TArray>>& slices, int count,
                   TArray& wave, const TMultisliceControl& control, QString& error)
{
    TMultislice ms;
    if (!ms.Prepare(setup, slices, control, error))
        return false;
    // The incident wave is 1 everywhere. The former content of `wave` is not an input and is
    // replaced only on success.
    TArray start(setup.width, setup.height, TArray::kComplex);
    start = std::complex<float>(1.0f, 0.0f);
    if (!ms.Propagate(start, count, {}, control, error))
        return false;
    wave.Swap(start);
    return true;
}
