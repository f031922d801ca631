// The multislice of a layered simulation: one slice per stacking entry, each
// the phase grating of the layer the entry names with that layer's thickness.
// Every distinct layer is read once per run and keeps its transmission
// function and propagator for the whole run.
#include <cmath>
#include <map>
#include <memory>

#include <QFile>

#include "image/TArray.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/Multislice.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/layered/LayerStacking.h"
#include "simulation/engine/layered/TLayeredSimulation.h"

bool TLayeredSimulation::CheckStackIsUsable(QString& error) const
{
    if (fLayers.stacking.empty()) {
        error = QStringLiteral("No phase-grating sequence has been specified");
        return false;
    }
    for (std::size_t i = 0; i < fLayers.stacking.size(); ++i) {
        const int entry = fLayers.stacking[i];
        if (!layer_stacking::NamesLayer(fLayers, entry)) {
            error = QStringLiteral("Stacking entry %1 names layer %2, but there are only %3 layers: "
                                   "define the stacking again")
                        .arg(i + 1)
                        .arg(entry)
                        .arg(fLayers.layers.size());
            return false;
        }
        if (!(fLayers.layers[std::size_t(entry - 1)].thickness > 0.0f)) {
            error = QStringLiteral("Layer %1 has no positive thickness").arg(entry);
            return false;
        }
    }
    if (!mMicroscope) {
        error = QStringLiteral("The simulation has no microscope");
        return false;
    }
    return true;
}

bool TLayeredSimulation::Walk(TArray& wave, const std::function<bool(int, float, const TArray&, QString&)>& after,
                              QString& error)
{
    if (!CheckStackIsUsable(error))
        return false;
    const TMultisliceSetup base = MultisliceSetup();
    TMultisliceControl control{mRunControl.threads, mRunControl.stop, {}};
    std::map<int, std::unique_ptr<TMultislice>> kernels;  // layer -> grating and propagator
    const int count = int(fLayers.stacking.size());
    float depth = 0.0f;
    wave.ToComplex();
    for (int i = 0; i < count; ++i) {
        const int layer = fLayers.stacking[std::size_t(i)] - 1;
        auto& kernel = kernels[layer];
        if (!kernel) {
            TArray potential(1, 1, TArray::kReal);
            if (!ReadLayerPotential(layer, 0, potential, error))
                return false;
            potential.ToComplex();
            TMultisliceSetup setup = base;
            setup.sliceThickness = fLayers.layers[std::size_t(layer)].thickness;
            auto ms = std::make_unique<TMultislice>();
            std::vector<std::shared_ptr<const TArray>> slices{std::make_shared<const TArray>(std::move(potential))};
            if (!ms->Prepare(setup, slices, control, error))
                return false;
            kernel = std::move(ms);
        }
        if (!kernel->Propagate(wave, 1, {}, control, error))
            return false;
        depth += fLayers.layers[std::size_t(layer)].thickness;
        mProgressCount = i + 1;
        if (mRunControl.progress)
            mRunControl.progress(i + 1, count);
        if (after && !after(i, depth, wave, error))
            return false;
    }
    return true;
}

bool TLayeredSimulation::ComputeStackWave(TArray& wave, QString& error)
{
    TArray w(mSamplingWidth, mSamplingHeight, TArray::kComplex);
    if (!w.HasData()) {
        error = QStringLiteral("Not enough memory for a wave of %1 x %2").arg(mSamplingWidth).arg(mSamplingHeight);
        return false;
    }
    w = std::complex<float>(1.0f, 0.0f);
    if (!Walk(w, {}, error))
        return false;
    wave.Swap(w);
    return true;
}

bool TLayeredSimulation::CalculateNewExitWaveFunction(QString& error)
{
    auto wave = std::make_shared<TArray>(1, 1, TArray::kComplex);
    if (!ComputeStackWave(*wave, error))
        return false;
    wave->FFT();
    fLastWave = std::move(wave);
    return true;
}

bool TLayeredSimulation::CalculateExitWaveFunctions(bool verbose, QString& error)
{
    if (!CheckStackIsUsable(error))
        return false;
    if (mSamplingWidth <= 0 || mSamplingHeight <= 0) {
        error = QStringLiteral("The sampling of the layers is not known: add the layers again");
        return false;
    }
    // The output thicknesses the stack passes, in increasing order; the
    // bottom of the stack is always written.
    const std::vector<float> outputs = OutputThicknesses();
    std::size_t next = 0;
    const int count = int(fLayers.stacking.size());

    TArray wave(mSamplingWidth, mSamplingHeight, TArray::kComplex);
    if (!wave.HasData()) {
        error = QStringLiteral("Not enough memory for a wave of %1 x %2").arg(mSamplingWidth).arg(mSamplingHeight);
        return false;
    }
    wave = std::complex<float>(1.0f, 0.0f);
    QFile file(ResultFilePath(QStringLiteral(".mout")));
    if (!CreateResultFile(file, ResultHeader(mSamplingWidth, mSamplingHeight, true), error))
        return false;
    auto log = [this, verbose](const QString& text) {
        if (verbose && mRunControl.log)
            mRunControl.log(text);
    };
    StartProgress("Layered multislice", count);
    const bool ok = Walk(wave, [&](int i, float depth, const TArray& w, QString& why) {
        log(QStringLiteral("MSLICE: slice #%1 of %2").arg(i + 1).arg(count));
        const float half = 0.5f * fLayers.layers[std::size_t(fLayers.stacking[std::size_t(i)] - 1)].thickness;
        bool write = false;
        while (next < outputs.size() && outputs[next] <= depth + half) {
            write = true;
            ++next;
        }
        if (i + 1 == count)
            write = true;
        return !write || AppendResultItem(file, w, why);
    }, error);
    EndProgress();
    file.close();
    log(QStringLiteral("IDLE"));
    if (!ok && mRunControl.stop && mRunControl.stop->load())
        error = QStringLiteral("Calculation Canceled");
    return ok;
}
