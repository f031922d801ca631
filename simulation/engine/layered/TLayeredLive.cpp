// Live pictures of a layered simulation: the exit wave of the picture comes
// from ".mout" as in every simulation; a tilt (or any change that needs a
// new wave) walks the whole stack again, so the picture's thickness plays no
// part. Lens changes form the image from the stored beams as usual.
#include "image/TArray.h"
#include "simulation/engine/LiveArrays.h"
#include "simulation/engine/layered/LayerKernels.h"
#include "simulation/engine/layered/TLayeredSimulation.h"

// The live recalculation's threaded forward transform (TSimulationLive.cpp).
namespace TSimulationLiveHelpers {
void Forward(TArray& a, int threads);
} // namespace TSimulationLiveHelpers

bool TLayeredSimulation::RecalculateLiveWaveForTilt(int mode, QString& error)
{
    // The walk makes its propagators with the simulation's tilt as it is now.
    return RecalculateLiveWave(mode, error);
}

bool TLayeredSimulation::RecalculateLiveWave(int mode, QString& error)
{
    TLiveArrays* live = LiveArrays();
    if (!live) {
        error = QStringLiteral("The live image was not prepared");
        return false;
    }
    TLayerKernels kernels;
    kernels.control = {live->threads, nullptr, {}};
    TLayerWalkHooks hooks;
    hooks.progress = false;
    TArray wave(1, 1, TArray::kComplex);
    if (!PlaneWaveThroughStack(wave, kernels, hooks, error))
        return false;
    live->wave.Swap(wave);
    TArray spectrum(live->wave);
    live->spectrum.Swap(spectrum);
    TSimulationLiveHelpers::Forward(live->spectrum, live->threads);
    return FormLiveOutput(mode, error);
}
