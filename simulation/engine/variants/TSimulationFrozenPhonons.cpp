// Frozen-phonon images of a simulation: the job for RunFrozenPhonons made from
// the simulation's cell, slicing, output thicknesses and focus values; the
// averaged images (and on request the configurations' potentials and exit
// waves) left in the variant record for the windows.
#include <algorithm>
#include <numeric>
#include <chrono>
#include <map>
#include <mutex>

#include "core/Rounding.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/LensModel.h"
#include "simulation/engine/PotentialDriver.h"
#include "simulation/engine/SimulationImaging.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/variants/FrozenPhonon.h"
#include "simulation/engine/variants/SimulationPhasePlate.h"
#include "simulation/engine/variants/VariantRun.h"

// A non-zero seed is used as given, which makes a run repeatable; 0 asks for one from the clock.
// Setting the lowest bit keeps the result from being 0: a count of 1000 becomes 1001.
std::uint64_t VariantRunSeed(std::uint64_t asked)
{
    if (asked != 0)
        return asked;
    // Drawn once per run: every configuration then has its own stream.
    return std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) | 1u;
}

// Fills a job whose callbacks form the images and collect the extras, runs it, then sorts the
// results into stacks and images. The callbacks capture locals of this method by reference, so
// they are valid only until it returns. On a stop it returns false yet may leave potentials of
// finished configurations in the output, so false does not mean that the output is empty.
bool TSimulation::CalculateFrozenPhononImages(TVariantRun& run, QString& error)
{
    const TFrozenPhononSettings& s = run.phonons;
    run.output.Clear();
    if (s.configurations <= 0) {
        error = QStringLiteral("Number of configurations cannot be 0");
        return false;
    }
    if (!mSpecimen || !mMicroscope) {
        error = QStringLiteral("The simulation has no specimen or no microscope");
        return false;
    }
    if (mSamplingWidth < 1 || mSamplingHeight < 1 || !(mSliceThickness > 0.0f)) {
        error = mSamplingMessage.isEmpty() ? QStringLiteral("The simulation has no sampling or no slice thickness")
                                           : mSamplingMessage;
        return false;
    }
    const std::vector<float> thicknesses = OutputThicknesses();
    const std::vector<float> focusValues = FocusValues();
    if (thicknesses.empty() || focusValues.empty()) {
        error = QStringLiteral("There is no output thickness or focus value");
        return false;
    }
    // Every output thickness gets its own slice count; the accumulators follow
    // the outputs the run really makes, so an end thickness off the grid
    // cannot reach past them.
    std::vector<int> slicesOf;
    // Rounded to the nearest slice and at least 1. With slices of 2 A, outputs at 10 A and 10.4 A
    // both become 5 slices, so two thicknesses can share one count.
    for (float t : thicknesses)
        slicesOf.push_back(std::max(1, RoundToInt(double(t) / double(mSliceThickness))));

    TFrozenPhononJob job;
    job.cell = MakePotentialModel(*mSpecimen, mMicroscope);
    job.slicesPerCell = std::max(1, mSlicesPerCell);
    job.setup = MultisliceSetup();
    // The thickest output sets the depth; the thinner ones are taken on the way through the same
    // slices.
    job.totalSlices = *std::max_element(slicesOf.begin(), slicesOf.end());
    job.outputSlices = slicesOf;
    job.configurations = s.configurations;
    job.seed = VariantRunSeed(s.seed);
    // Must equal the number of images job.images appends for a wave, which is one per lens and so
    // one per focus value.
    job.imagesPerOutput = int(focusValues.size());
    const int w = mSamplingWidth, h = mSamplingHeight;
    std::vector<TLensModel> lenses;
    // The order of the lenses is the order of the focus values, and the image index at the end
    // depends on it.
    for (float f : focusValues)
        lenses.push_back(LensModel(f));
    const bool linear = mStrongCentralBeam;
    const std::atomic<bool>* stop = mRunControl.stop;
    // An active phase plate, centred, goes into every exit wave's spectrum
    // before the beams are chosen; the workers only read it.
    const TPhasePlate* phasePlate = mMicroscope->phasePlate.get();
    // A placeholder that SimulationPhasePlate resizes to w x h; it stays 1 x 1 and unused when no
    // plate is active.
    TArray plate(1, 1, TArray::kComplex);
    const bool withPlate = phasePlate && phasePlate->active;
    if (withPlate && !SimulationPhasePlate(w, h, mSpecimen->aStar, mSpecimen->bStar, mSpecimen->GetCellAngle(),
                                           *phasePlate, 0, 0, plate)) {
        error = QStringLiteral("Failed to allocate requested memory");
        return false;
    }

    // Shown extras, gathered from the workers under one lock and put in
    // configuration order afterwards, so the windows do not depend on threads.
    std::mutex extrasLock;
    // Pairs sort by configuration first, so the slices of one configuration lie next to each other
    // in slice order, whichever worker stored them first.
    std::map<std::pair<int, int>, TArray> potentials, waves;  // (configuration, slice or output)
    if (s.showPotentials || s.showAveragePotential)
        job.slicePotential = [&](int n, int slice, const TArray& potential) {
            // Copied before the lock is taken, so other workers wait only for the insertion and
            // not for the copying of a whole array.
            TArray copy(potential);
            std::lock_guard<std::mutex> guard(extrasLock);
            potentials.emplace(std::make_pair(n, slice), std::move(copy));
        };
    if (s.showExitWaves)
        job.exitWave = [&](int n, int output, const TArray& wave) {
            TArray copy(wave);
            std::lock_guard<std::mutex> guard(extrasLock);
            waves.emplace(std::make_pair(n, output), std::move(copy));
        };
    // Runs on the workers. It only reads the shared lenses and plate; the spectrum, beams and
    // image are its own, so it needs no lock.
    job.images = [&](const TArray& wave, int, std::vector<std::vector<float>>& images, QString& message) {
        // The transform works in place and the wave is const, hence the copy.
        TArray spectrum(wave);
        spectrum.FFT();
        if (withPlate)
            spectrum *= plate;
        TBeamList beams;
        // One selection, made with the first lens, serves every focus value, so the transform and
        // the choice of beams are done once per wave.
        SelectBeams(spectrum, lenses.front(), beams);
        for (const TLensModel& lens : lenses) {
            TArray image(1, 1, TArray::kReal);
            // Configurations already fill the cores: one thread per image.
            const bool ok = linear ? FormLinearImage(beams, lens, w, h, image)
                                   : FormNonLinearImage(beams, lens, w, h, image, 1, stop, message);
            // The linear path is given no message to fill, so a failure there gets its text here;
            // a message set by the non-linear path is kept.
            if (!ok) {
                if (message.isEmpty())
                    message = QStringLiteral("Failed to allocate requested memory");
                return false;
            }
            // Appended in lens order, w x h floats each, which is the layout the lookup by focus
            // below expects.
            images.emplace_back(image.Data(), image.Data() + std::size_t(w) * std::size_t(h));
        }
        return true;
    };

    std::mutex logLock;  // the workers' lines, one at a time
    if (mRunControl.log)
        job.log = [this, &logLock](const QString& line) {
            const std::lock_guard<std::mutex> hold(logLock);
            mRunControl.log(line);
        };
    TFrozenPhononControl control;
    control.threads = mRunControl.threads;
    control.stop = stop;
    control.progress = ProgressReporter("Calculating Frozen Phonon Images");
    if (mRunControl.log)
        mRunControl.log(QStringLiteral("Frozen phonons: %1 configurations of %2 slices, %3 images each")
                            .arg(s.configurations)
                            .arg(job.totalSlices)
                            .arg(thicknesses.size() * focusValues.size()));
    TFrozenPhononResult result;
    const bool ok = RunFrozenPhonons(job, control, result, error);
    if (mRunControl.log)
        mRunControl.log(QStringLiteral("IDLE"));
    TVariantOutput& out = run.output;
    // A complete run reports configurations 0 to n - 1; after a stop the list is replaced by the
    // finished ones, which keeps potentials of half-done configurations out of the output.
    std::vector<int> configurations(std::size_t(s.configurations));
    std::iota(configurations.begin(), configurations.end(), 0);
    if (!ok) {
        // A stop shows the potentials of the configurations it left finished, no averaged image.
        if (!(stop && stop->load()))
            return false;
        configurations = result.completed;
    }
    for (int n : configurations) {
        TVariantStack stack;
        stack.name = QStringLiteral("Config #%1 Slice Potentials").arg(n + 1);
        TArray sum(w, h, TArray::kComplex);
        int count = 0;
        // Starts at the first stored slice of configuration n and ends at the first key of another
        // one, so a configuration without stored potentials just skips the loop.
        for (auto it = potentials.lower_bound({n, 0}); it != potentials.end() && it->first.first == n; ++it) {
            if (s.showAveragePotential) {
                // Must come before the swap below, which takes the potential out of the map entry.
                sum += it->second;
                ++count;
            }
            if (s.showPotentials) {
                TVariantImage slice;
                slice.array.Swap(it->second);
                slice.name = QStringLiteral("Config #%1 Slice %2").arg(n + 1).arg(it->first.second + 1);
                stack.images.push_back(std::move(slice));
            }
        }
        if (s.showAveragePotential && count > 0) {
            // The mean is taken over the complex values and the modulus afterwards; the other
            // order would lose cancellation between values of different sign or phase.
            sum *= 1.0f / float(count);
            sum.Modulus(false);
            TVariantImage average;
            average.array.Swap(sum);
            average.name = QStringLiteral("Average Potential for onfiguration %1").arg(n + 1);
            out.images.push_back(std::move(average));
        }
        if (s.showPotentials && !stack.images.empty())
            out.stacks.push_back(std::move(stack));
    }
    // Placed after the loop above so that a stopped run can still show its potentials, but makes
    // no exit-wave stacks or averaged images.
    if (!ok)
        return false;
    if (s.showExitWaves) {
        for (std::size_t o = 0; o < result.outputs.size(); ++o) {
            TVariantStack stack;
            stack.name = QStringLiteral("Exit Waves Thickness %1").arg(o + 1);
            // Going through the configurations by number fixes the order within the stack. A wave
            // that was not stored is passed over, and the names keep the true configuration
            // number.
            for (int n = 0; n < s.configurations; ++n) {
                auto it = waves.find({n, int(o)});
                if (it == waves.end())
                    continue;
                TVariantImage wave;
                wave.array.Swap(it->second);
                wave.name = QStringLiteral("Config #%1 Exit Wave").arg(n + 1);
                stack.images.push_back(std::move(wave));
            }
            out.stacks.push_back(std::move(stack));
        }
    }

    // Image i + 1 is thickness i / nFocus, focus i % nFocus.
    const int nFocus = int(focusValues.size());
    // With 3 focus values, the second thickness (t = 1) and third focus (f = 2) give the name
    // Image 6, from 1 x 3 + 2 + 1.
    for (std::size_t t = 0; t < thicknesses.size(); ++t) {
        // Looked up by slice count rather than by position, as the run's list of outputs need not
        // match the thicknesses one to one. Thicknesses that share a count find the same entry and
        // show the same averaged images.
        const auto at = std::find(result.outputs.begin(), result.outputs.end(), slicesOf[t]);
        const int output = int(at - result.outputs.begin());
        for (int f = 0; f < nFocus; ++f) {
            const std::size_t index = std::size_t(output) * nFocus + f;
            // A count that was not found makes `output` one past the last entry, so the index must
            // not be used before this test.
            if (at == result.outputs.end() || index >= result.images.size()) {
                error = QStringLiteral("The frozen-phonon run made no image for %1 A").arg(double(thicknesses[t]));
                // Unlike a stop, this failure also removes the potentials and exit waves already
                // added, so no partial set of images is left.
                out.Clear();
                return false;
            }
            TVariantImage shown;
            TArray image(w, h, TArray::kReal, result.images[index].data());
            shown.array.Swap(image);
            shown.name = QStringLiteral("Image %1").arg(int(t) * nFocus + f + 1);
            shown.simulated = true;
            out.images.push_back(std::move(shown));
        }
    }
    return true;
}
