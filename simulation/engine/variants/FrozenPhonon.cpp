/*
 * Averages multislice images and diffraction intensities over randomly displaced copies of a cell.
 * RunFrozenPhonons checks the job, settles the output slices and makes one propagator that the
 * workers share read-only. RunConfiguration then carries a plane wave through the whole thickness
 * for one index, drawing new displacements at each slice and collecting results at the output
 * slices. Finished parts wait in a map until their index is next, are summed in double precision
 * under one mutex, and are divided by the number of configurations at the end. A stop or a first
 * failure raises a shared flag that ends the remaining work.
 */
#include "simulation/engine/variants/FrozenPhonon.h"
#include "core/Rounding.h"
#include "core/platform/ProcessorCount.h"
#include "image/FFTPlans.h"
#include "simulation/engine/MultisliceStep.h"
#include "core/platform/WorkerPool.h"
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>

// For B = 3 this gives sqrt(2 / 78.96), about 0.159 A. Zero, negative and NaN values all fail the
// test B > 0 and take 0.5, about 0.065 A.
double ThermalDisplacementWidth(double B)
{
    const double b = B > 0.0 ? B : 0.5;
    return std::sqrt((2.0 / 3.0) * b / (8.0 * std::numbers::pi * std::numbers::pi));
}

// Works on a copy, because the caller needs the original B values again for the next draw: an atom
// that came back here with B = 0 would be given the width for 0.5.
std::vector<TPotentialAtom> ThermalConfiguration(const std::vector<TPotentialAtom>& atoms, double a, double b,
                                                 double c, std::mt19937_64& rng)
{
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<TPotentialAtom> out = atoms;
    for (TPotentialAtom& atom : out) {
        const double w = ThermalDisplacementWidth(atom.B);
        // Three numbers are drawn per atom even where a cell length is zero and that axis stays
        // unmoved, so the random stream advances by the same amount whatever the cell.
        const double dx = w * gauss(rng), dy = w * gauss(rng), dz = w * gauss(rng);
        atom.x = FractionalPart(atom.x + (a > 0 ? dx / a : 0.0));
        atom.y = FractionalPart(atom.y + (b > 0 ? dy / b : 0.0));
        atom.z = FractionalPart(atom.z + (c > 0 ? dz / c : 0.0));
        atom.B = 0.0;
    }
    return out;
}

// The 1 added to the index keeps seed 0 with index 0 from starting at zero, which the mixing steps
// would leave at zero. The arithmetic is unsigned, so overflow simply wraps.
std::mt19937_64 FrozenPhononGenerator(std::uint64_t seed, int index)
{
    // splitmix64 of (seed, index): neighbouring indices give unrelated streams.
    std::uint64_t z = seed + 0x9E3779B97F4A7C15ull * (std::uint64_t(index) + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return std::mt19937_64(z ^ (z >> 31));
}

// Displaces the atoms of the whole cell on each call, even when one slice is wanted, so rng moves
// on by a full cell per slice and successive slices are independent draws.
bool CalculateFrozenPhononPotential(const TPotentialModel& cell, int slice, int slices, std::mt19937_64& rng,
                                    TArray& potential, QString& error)
{
    TPotentialModel model = cell;
    model.atoms = ThermalConfiguration(cell.atoms, cell.a, cell.b, cell.c, rng);
    // The displacements stand for the thermal scattering: no absorptive or Lenz term.
    model.absorption = TAbsorptionParameters();
    // The slice's atoms are projected with the slice's share of the volume, for example a quarter
    // of the cell's with four slices. An index beyond the last slice is taken as the last.
    if (slice >= 0 && slices > 1) {
        auto lists = DistributeAtomsIntoSlices(model.atoms, model.c, slices);
        model.atoms = std::move(lists[size_t(std::min(slice, slices - 1))]);
        model.volume = cell.volume / slices;
    }
    // One thread here, because RunFrozenPhonons already spreads the configurations over the
    // workers.
    TPotentialRunControl serial;
    serial.threads = 1;
    return CalculateProjectedPotential(model, potential, serial, error);
}

namespace frozen_phonon {

// The averaged quantities of one configuration, until they are added in order.
struct TConfigurationResult {
    std::vector<std::vector<float>> images;       // output * imagesPerOutput + focus
    std::vector<std::vector<float>> diffraction;  // per output
};

// Runs configuration n from the entrance plane to the last slice. Its wave, buffers and generator
// are local, so workers share nothing writable through it. On false, out may hold some outputs
// already and has to be discarded, as the caller does.
bool RunConfiguration(const TFrozenPhononJob& job, const std::vector<int>& outputs, const TArray& propagator, int n,
                      const std::atomic<bool>* stop, TConfigurationResult& out, QString& error)
{
    const int w = job.setup.width, h = job.setup.height, count = w * h;
    std::mt19937_64 rng = FrozenPhononGenerator(job.seed, n);
    TArray wave(w, h, TArray::kComplex), slice(w, h, TArray::kComplex), spectrum(w, h, TArray::kComplex);
    for (int i = 0; i < count; ++i) {
        wave.Data()[2 * i] = 1.0f;
        wave.Data()[2 * i + 1] = 0.0f;
    }
    // FFTW lets a plan run on other arrays only if their alignment matches the one it was made
    // for, so the spectrum buffer must exist before the plan is chosen.
    fftwf_plan forwardSpectrum = CachedFFTPlan(w, h, -1, fftwf_alignment_of(spectrum.Data()) == 0);
    TMultisliceStep step;
    if (!forwardSpectrum || !step.Prepare(w, h, error)) {
        error = QStringLiteral("No Fourier transform for %1 x %2 samples").arg(w).arg(h);
        return false;
    }
    const int S = std::max(job.slicesPerCell, 1);
    size_t next = 0;
    for (int t = 0; t < job.totalSlices; ++t) {
        if (stop && stop->load()) {
            error = QStringLiteral("Calculation Canceled");
            return false;
        }
        // The slice index repeats with the cell: with S = 4, t = 5 is slice 1 of the second
        // repeat, with displacements of its own.
        if (!CalculateFrozenPhononPotential(job.cell, t % S, S, rng, slice, error))
            return false;
        // The view must come before the phase grating is made, since that step turns the same
        // array into the transmission function.
        if (job.slicePotential)
            job.slicePotential(n, t, slice);
        MakePhaseGrating(slice, job.setup.sigma, job.setup.sliceThickness, job.setup.absorption);
        if (!step.Run(wave.Data(), slice.Data(), propagator.Data(), 1)) {
            error = QStringLiteral("No Fourier transform for %1 x %2 samples").arg(w).arg(h);
            return false;
        }
        if (job.log)
            job.log(QString::asprintf("MSLICE[%d]: slice #%d of %d", n + 1, t + 1, job.totalSlices));
        // outputs is ascending and free of duplicates, so one cursor is enough: with outputs 4 and
        // 10 the branch is taken at t = 3 and t = 9.
        if (next < outputs.size() && t + 1 == outputs[next]) {
            if (job.exitWave)
                job.exitWave(n, int(next), wave);
            std::vector<std::vector<float>> images;
            if (job.log)
                for (int k = 0; k < job.imagesPerOutput; ++k)
                    job.log(QString::asprintf("Config #%d - Calc. image #%d of %d", n + 1,
                                              int(next) * job.imagesPerOutput + k + 1,
                                              int(outputs.size()) * job.imagesPerOutput));
            if (job.images) {
                if (!job.images(wave, int(next), images, error))
                    return false;
                // Images are stored flat, at output * imagesPerOutput + focus, so a wrong count
                // from one output would shift the images of all later ones.
                if (int(images.size()) != job.imagesPerOutput) {
                    error = QStringLiteral("The image maker returned %1 images instead of %2")
                                .arg(images.size()).arg(job.imagesPerOutput);
                    return false;
                }
                for (auto& image : images)
                    out.images.push_back(std::move(image));
            }
            // The transform is done in place on a copy, because the real-space wave still has to
            // enter the next slice.
            std::copy_n(wave.Data(), 2 * size_t(count), spectrum.Data());
            auto* sd = reinterpret_cast<fftwf_complex*>(spectrum.Data());
            fftwf_execute_dft(forwardSpectrum, sd, sd);
            std::vector<float> intensity(static_cast<size_t>(count));
            // An unnormalised forward transform of a wave of amplitude 1 puts count into the zero
            // beam, so dividing the squared modulus by count squared makes that beam 1.
            const double scale = 1.0 / (double(count) * double(count));
            for (int i = 0; i < count; ++i)
                intensity[size_t(i)] = float((double(sd[i][0]) * sd[i][0] + double(sd[i][1]) * sd[i][1]) * scale);
            out.diffraction.push_back(std::move(intensity));
            ++next;
        }
    }
    return true;
}

// The sums take their shape from the first part added and stay empty when a part has no images.
// They are double so that many float contributions do not lose digits.
void AddInto(std::vector<std::vector<double>>& sum, const std::vector<std::vector<float>>& part)
{
    if (sum.size() < part.size())
        sum.resize(part.size());
    for (size_t i = 0; i < part.size(); ++i) {
        if (sum[i].size() < part[i].size())
            sum[i].resize(part[i].size(), 0.0);
        for (size_t j = 0; j < part[i].size(); ++j)
            sum[i][j] += part[i][j];
    }
}

// m must be positive and equal the number of parts added; the run calls this after all M are
// merged.
std::vector<std::vector<float>> Averaged(const std::vector<std::vector<double>>& sum, int m)
{
    std::vector<std::vector<float>> out(sum.size());
    for (size_t i = 0; i < sum.size(); ++i) {
        out[i].resize(sum[i].size());
        for (size_t j = 0; j < sum[i].size(); ++j)
            out[i][j] = float(sum[i][j] / m);
    }
    return out;
}

} // namespace frozen_phonon

bool RunFrozenPhonons(const TFrozenPhononJob& job, const TFrozenPhononControl& control, TFrozenPhononResult& result,
                      QString& error)
{
    using namespace frozen_phonon;
    result = {};
    if (job.configurations <= 0) {
        error = QStringLiteral("Number of configurations cannot be 0");
        return false;
    }
    if (job.totalSlices <= 0 || job.setup.width <= 0 || job.setup.height <= 0) {
        error = QStringLiteral("The frozen-phonon run has no slices or no sampling");
        return false;
    }
    if (job.images && job.imagesPerOutput <= 0) {
        error = QStringLiteral("The frozen-phonon run has no focus values");
        return false;
    }
    // Requests outside 1..totalSlices are dropped and the last slice is added. With 10 slices, a
    // request of 12, 4, 10, 4 becomes 4, 10, the ascending order RunConfiguration relies on.
    std::vector<int> outputs;
    for (int s : job.outputSlices)
        if (s >= 1 && s <= job.totalSlices)
            outputs.push_back(s);
    outputs.push_back(job.totalSlices);
    std::sort(outputs.begin(), outputs.end());
    outputs.erase(std::unique(outputs.begin(), outputs.end()), outputs.end());

    TArray propagator(job.setup.width, job.setup.height, TArray::kComplex);
    if (!CalculatePropagator(job.setup, propagator, true, error))
        return false;

    const int M = job.configurations;
    // More threads than configurations would have nothing to do, so the count is held to 1..M.
    const int threads = std::clamp(control.threads > 0 ? control.threads : UsableThreadCount(), 1, M);
    std::mutex mutex;
    std::map<int, TConfigurationResult> done;  // finished, not yet added
    std::atomic<bool> failed{false};
    QString failure;
    std::atomic<bool> localStop{false};
    std::vector<std::vector<double>> imageSum, diffractionSum;
    int merged = 0;
    // Configurations are added in index order, so every thread count gives the same sums.
    const auto mergeReady = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        const int before = merged;
        // Adds the unbroken run of finished indices that starts at merged. If 2 and 1 finish
        // before 0, both wait in the map, and the arrival of 0 lets all three be added in order.
        for (auto it = done.find(merged); it != done.end(); it = done.find(merged)) {
            AddInto(imageSum, it->second.images);
            AddInto(diffractionSum, it->second.diffraction);
            done.erase(it);
            ++merged;
        }
        return merged != before;
    };
    // The process's kept threads run the configurations; this thread merges and reports.
    RunBlocksOnWorkers(
        M, threads, false,
        [&](int n) {
            // The caller's stop is passed on through localStop, which also ends the multislices
            // already running. The exchange lets just one thread do this.
            if (control.stop && control.stop->load() && !localStop.exchange(true)) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failed.exchange(true))
                    failure = QStringLiteral("Calculation Canceled");
            }
            if (failed.load())
                return;
            TConfigurationResult part;
            QString message;
            const bool ok = RunConfiguration(job, outputs, propagator, n, &localStop, part, message);
            std::lock_guard<std::mutex> lock(mutex);
            if (!ok) {
                // The first failure keeps its message. It is stored before localStop is raised, so
                // the cancellations that this provokes in other configurations cannot replace it.
                if (!failed.exchange(true))
                    failure = message;
                localStop = true;
            } else {
                done.emplace(n, std::move(part));
            }
        },
        &localStop,
        [&](int) {
            if (control.stop && control.stop->load() && !localStop.exchange(true)) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failed.exchange(true))
                    failure = QStringLiteral("Calculation Canceled");
            }
            if (mergeReady() && control.progress && !failed.load())
                control.progress(merged, M);
        });
    // Picks up configurations that finished after the last report. If some are still absent and no
    // failure was recorded, the run was cut short and counts as cancelled.
    mergeReady();
    if (!failed.load() && merged < M) {
        failed = true;
        failure = QStringLiteral("Calculation Canceled");
    }
    if (!failed.load() && control.progress)
        control.progress(merged, M);
    if (failed.load()) {
        error = failure;
        result = {};
        // The merged indices come first, then those still waiting in the map, which are all
        // higher: merged = 3 with 4 and 6 waiting gives 0, 1, 2, 4, 6.
        for (int n = 0; n < merged; ++n)
            result.completed.push_back(n);
        for (const auto& finished : done)
            result.completed.push_back(finished.first);
        return false;
    }
    result.images = Averaged(imageSum, M);
    result.diffraction = Averaged(diffractionSum, M);
    result.outputs = outputs;
    return true;
}
