// The multislice of a layered simulation: one slice per stacking entry, each
// the phase grating of the layer the entry names with that layer's thickness.
// Every distinct layer is read once per run and keeps its transmission
// function and propagator for the whole run.
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include <QFile>

#include "core/Matrix4.h"
#include "image/TArray.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/MultislicePrintout.h"
#include "simulation/engine/Multislice.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/layered/LayerKernels.h"
#include "simulation/engine/layered/LayerStacking.h"
#include "simulation/engine/layered/TLayeredSimulation.h"

namespace layered_multislice {

// The intensity left inside the band limit, in percent of the incident
// wave's: the sum of |S(g)|^2 over the normalised spectrum (Parseval).
double IntensityPercent(const float* spectrum, int samples)
{
    // The spectrum holds real and imaginary parts in turn, so 2 * samples floats are squared. Two
    // beams of amplitude 0.6 and 0.8 give 0.36 + 0.64, which is 100 percent. The sum is kept in
    // double because many small terms are added.
    double sum = 0;
    for (int i = 0; i < 2 * samples; ++i)
        sum += double(spectrum[i]) * double(spectrum[i]);
    return 100.0 * sum;
}

} // namespace layered_multislice

// Reports the first obstacle found and reads no file, so a missing or unreadable layer file only
// shows up later, in Walk.
bool TLayeredSimulation::CheckStackIsUsable(QString& error) const
{
    if (fLayers.stacking.empty()) {
        error = QStringLiteral("No phase-grating sequence has been specified");
        return false;
    }
    for (std::size_t i = 0; i < fLayers.stacking.size(); ++i) {
        const int entry = fLayers.stacking[i];
        // Entries count layers from 1, so entry 1 is layers[0]. This test must stay ahead of the
        // thickness test, which indexes with entry - 1.
        if (!layer_stacking::NamesLayer(fLayers, entry)) {
            error = QStringLiteral("Stacking entry %1 names layer %2, but there are only %3 layers: "
                                   "define the stacking again")
                        .arg(i + 1)
                        .arg(entry)
                        .arg(fLayers.layers.size());
            return false;
        }
        // Written as a negated comparison so that a NaN thickness is refused too.
        if (!(fLayers.layers[std::size_t(entry - 1)].thickness > 0.0f)) {
            error = QStringLiteral("Layer %1 has no positive thickness").arg(entry);
            return false;
        }
    }
    if (!mMicroscope) {
        error = QStringLiteral("The simulation has no microscope");
        return false;
    }
    if (mSamplingWidth <= 0 || mSamplingHeight <= 0) {
        error = QStringLiteral("The sampling of the layers is not known: add the layers again");
        return false;
    }
    return true;
}

// Carries the wave through the stack in place. A layer's kernel is built when the layer first
// occurs and then reused: stacking 1, 2, 1 reads two files, and the first kernel does slices 0 and
// 2. Kernels belong to the caller, so several walks can share them. After a failure the wave is
// left part of the way through the stack.
bool TLayeredSimulation::Walk(TArray& wave, TLayerKernels& kernels, const TLayerWalkHooks& hooks, QString& error)
{
    if (!CheckStackIsUsable(error))
        return false;
    const TMultisliceControl step{kernels.control.threads, kernels.control.stop, {}};
    const int count = int(fLayers.stacking.size());
    float depth = 0.0f;
    wave.ToComplex();
    for (int i = 0; i < count; ++i) {
        const int layer = fLayers.stacking[std::size_t(i)] - 1;
        auto& kernel = kernels.byLayer[layer];
        // The reference points into the map, so filling it below stores the kernel. If reading or
        // preparing fails, the entry stays null and a later walk with the same kernels tries that
        // layer again.
        if (!kernel) {
            TArray potential(1, 1, TArray::kReal);
            if (!ReadLayerPotential(layer, 0, potential, error)) {
                kernels.unreadableLayer = true;
                return false;
            }
            potential.ToComplex();
            // After the read: the layer's header gave the cell and g-max.
            TMultisliceSetup setup = MultisliceSetup();
            // Kernels with a tilt of their own override the simulation's; the integrated pattern
            // sets one for each tilt of its disc.
            if (kernels.ownTilt) {
                setup.tiltH = kernels.tiltH;
                setup.tiltK = kernels.tiltK;
            }
            setup.sliceThickness = fLayers.layers[std::size_t(layer)].thickness;
            auto ms = std::make_unique<TMultislice>();
            std::vector<std::shared_ptr<const TArray>> slices{std::make_shared<const TArray>(std::move(potential))};
            // The kernel goes into the map only after Prepare has succeeded, so a later entry
            // never finds one that is half prepared.
            if (!ms->Prepare(setup, slices, step, error))
                return false;
            kernel = std::move(ms);
        }
        // Each kernel knows just its one slice, so the hook ignores the kernel's slice number and
        // passes on the stack position i.
        if (hooks.reciprocal)
            kernel->SetReciprocalHook([&hooks, i](int, const float* spectrum) { hooks.reciprocal(i, spectrum); });
        const bool propagated = kernel->Propagate(wave, 1, {}, step, error);
        // The hook is removed before the result is looked at, on failure as well. The kernel can
        // outlive this walk, and the hook refers to the caller's hooks and to this position.
        kernel->SetReciprocalHook({});
        if (!propagated)
            return false;
        // Depth is the bottom of the slice just passed: with thicknesses 3, 4 and 3 it runs 3, 7,
        // 10.
        depth += fLayers.layers[std::size_t(layer)].thickness;
        if (hooks.progress)
            ReportProgress("Calculating Exit Wave Functions", i + 1, count);
        // The after hook can end the walk by returning false, for example when writing a wave
        // fails; its message is then the walk's error.
        if (hooks.after && !hooks.after(i, depth, wave, error))
            return false;
    }
    return true;
}

// Works on an array of its own and swaps it out at the end, so the caller's wave is unchanged if
// the walk fails.
bool TLayeredSimulation::PlaneWaveThroughStack(TArray& wave, TLayerKernels& kernels, const TLayerWalkHooks& hooks,
                                               QString& error)
{
    TArray w = TArray::Uninitialised(mSamplingWidth, mSamplingHeight, true);
    if (!w.HasData()) {
        error = QStringLiteral("Not enough memory for a wave of %1 x %2").arg(mSamplingWidth).arg(mSamplingHeight);
        return false;
    }
    // Fills the uninitialised array with a plane wave of amplitude 1.
    w = std::complex<float>(1.0f, 0.0f);
    if (!Walk(w, kernels, hooks, error))
        return false;
    wave.Swap(w);
    return true;
}

bool TLayeredSimulation::ComputeStackWave(TArray& wave, QString& error)
{
    // Walk checks the stack too, but only after PlaneWaveThroughStack has allocated a wave with
    // the sampling; checking first keeps an unknown sampling from reaching that allocation.
    if (!CheckStackIsUsable(error))
        return false;
    TLayerKernels kernels;
    kernels.control = {mRunControl.threads, mRunControl.stop, {}};
    return PlaneWaveThroughStack(wave, kernels, {}, error);
}

bool TLayeredSimulation::CalculateNewExitWaveFunction(QString& error)
{
    auto wave = std::make_shared<TArray>(1, 1, TArray::kComplex);
    if (!ComputeStackWave(*wave, error))
        return false;
    // What is kept is the spectrum of the exit wave, not the wave itself. The previous one is
    // replaced only after the whole walk has succeeded.
    wave->FFT();
    fLastWave = std::move(wave);
    if (mRunControl.log)
        mRunControl.log(QStringLiteral("IDLE"));
    return true;
}

// Walks the stack once and appends the wave to the ".mout" file at each output thickness and at
// the bottom. The reciprocal hook collects beam amplitudes and intensities on the way, and the
// after hook decides what is written.
bool TLayeredSimulation::CalculateExitWaveFunctions(bool verbose, QString& error)
{
    // The Alt start wave belongs to this run only.
    const QString startFile = std::exchange(mStartWaveFile, QString());
    if (!CheckStackIsUsable(error))
        return false;
    // The output thicknesses the stack passes, in increasing order; the
    // bottom of the stack is always written.
    const std::vector<float> outputs = OutputThicknesses();
    // Index of the first output thickness not yet reached; it only moves forward, which relies on
    // the increasing order.
    std::size_t next = 0;
    const int count = int(fLayers.stacking.size());
    if (count > layer_stacking::kMaxStackEntries) {
        error = QStringLiteral("The stacking has %1 entries; at most %2 slices are possible")
                    .arg(count)
                    .arg(layer_stacking::kMaxStackEntries);
        return false;
    }

    TArray wave(mSamplingWidth, mSamplingHeight, TArray::kComplex);
    if (!wave.HasData()) {
        error = QStringLiteral("Not enough memory for a wave of %1 x %2").arg(mSamplingWidth).arg(mSamplingHeight);
        return false;
    }
    if (startFile.isEmpty()) {
        wave = std::complex<float>(1.0f, 0.0f);
    } else if (!ReadStartWave(startFile, wave, error)) {
        return false;
    }
    auto log = [this, verbose](const QString& text) {
        if (verbose && mRunControl.log)
            mRunControl.log(text);
    };

    TMultislicePrintout printout;
    if (verbose) {
        QString why;
        // The run goes on without its report; the reason is shown.
        if (!CreateMultislicePrintout(printout, why))
            ShowNote(why);
    }
    // One thickness for each stacking entry, not for each layer: stacking 1, 1, 2 with layers of 3
    // and 4 gives 3, 3, 4.
    std::vector<float> sliceThicknesses;
    for (int entry : fLayers.stacking)
        sliceThicknesses.push_back(fLayers.layers[std::size_t(entry - 1)].thickness);
    if (printout.IsOpen()) {
        TPrintoutSettings settings;
        settings.layered = true;
        settings.sliceLines = QStringLiteral("\n Slice thicknesses are : ");
        for (float t : sliceThicknesses)
            settings.sliceLines += QString::asprintf(" %f A ", double(t));
        settings.outputThicknesses = int(outputs.size());
        settings.totalSlices = count;
        WritePrintoutSettings(printout, *this, settings);
    }

    // The result file is created only once the start wave is ready, so a lack of memory or a bad
    // start file ends the run before this file is touched.
    QFile file(ResultFilePath(QStringLiteral(".mout")));
    if (!CreateResultFile(file, ResultHeader(mSamplingWidth, mSamplingHeight, true), error)) {
        printout.Close();
        log(QStringLiteral("IDLE"));
        return false;
    }

    // Chosen reflections after every slice, for the Pendellösung plots.
    TBeamAmplitudeRecorder recorder;
    // The specimen is needed because its hklTransform is inverted for the recorder.
    const bool record = mStoreAmplitudes && !mReflections.empty() && mSpecimen;
    if (record) {
        double toCell[4][4];
        InvertMatrix4(mSpecimen->hklTransform, toCell);
        recorder.Setup(mReflections, toCell, mSamplingWidth, mSamplingHeight, count);
    }
    const int samples = mSamplingWidth * mSamplingHeight;
    TLayerWalkHooks hooks;
    if (record || printout.IsOpen())
        hooks.reciprocal = [&](int i, const float* spectrum) {
            if (record)
                recorder.Record(i, spectrum);
            if (printout.IsOpen())
                printout.File(QString::asprintf("\nTotal Intensity inside Aperture given by Gmax : %7.4f Perc.",
                                                layered_multislice::IntensityPercent(spectrum, samples)));
        };
    hooks.after = [&](int i, float depth, const TArray& w, QString& why) {
        log(QStringLiteral("MSLICE: slice #%1 of %2").arg(i + 1).arg(count));
        const float half = 0.5f * sliceThicknesses[std::size_t(i)];
        bool write = false;
        // An output thickness belongs to the first slice whose bottom lies at most half a slice
        // short of it. With slices of 4, an output at 10 is written at depth 8, since 8 + 2
        // reaches 10. Several outputs reached by the same slice give one wave in the file.
        while (next < outputs.size() && outputs[next] <= depth + half) {
            write = true;
            ++next;
        }
        if (i + 1 == count)
            write = true;
        // A slice that writes nothing counts as success; a failed write stops the walk.
        return !write || AppendResultItem(file, w, why);
    };
    TLayerKernels kernels;
    kernels.control = {mRunControl.threads, mRunControl.stop, {}};
    // Progress goes through the run control only: this may run on a worker
    // thread, where no progress display may be opened.
    mProgressTarget = count;
    const bool ok = Walk(wave, kernels, hooks, error);
    mProgressCount = 0;
    file.close();
    // Amplitudes are kept only from a complete walk. The stacking is known not to be empty here,
    // so front() has an element.
    if (ok && record) {
        mAmplitudes = NewAmplitudeRecord(count);
        mAmplitudes.sliceThickness = sliceThicknesses.front();
        mAmplitudes.SetLayerThicknesses(sliceThicknesses);
        mAmplitudes.entries = recorder.Entries();
        QString why;
        // The exit waves are good either way; a lost ".aout" is reported.
        if (!WriteAmplitudeFile(why) && mRunControl.alert)
            mRunControl.alert(why);
    }
    printout.Close();
    // A layer that could not be read ends the run without the idle line.
    if (ok || !kernels.unreadableLayer)
        log(QStringLiteral("IDLE"));
    // A stop replaces whatever message the interrupted step left.
    if (!ok && mRunControl.stop && mRunControl.stop->load())
        error = QStringLiteral("Calculation Canceled");
    return ok;
}

bool TLayeredSimulation::WriteAmplitudeFile(QString& error)
{
    // If writing fails, the amplitudes stay in memory; only a successful write empties the store.
    if (!TSimulation::WriteAmplitudeFile(error))
        return false;
    // The next run records a new store.
    mAmplitudes = TAmplitudeFile{};
    return true;
}
