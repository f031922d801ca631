#pragma once
// The prepared layers of one walk through a layered stack: per distinct
// layer its phase grating and the propagator of its thickness, made the
// first time the stacking names the layer and kept for the rest of the walk
// (or, for the integrated pattern, for every tilt). Interface or worker
// thread, one at a time; the kernels use the threaded FFTs and products.
#include <functional>
#include <map>
#include <memory>

#include <QString>

#include "simulation/engine/Multislice.h"

struct TLayerKernels {
    std::map<int, std::unique_ptr<TMultislice>> byLayer;  // 0-based layer -> kernel
    TMultisliceControl control;                            // threads and stop of the walk
    bool ownTilt = false;                                  // tiltH, tiltK instead of the simulation's
    double tiltH = 0, tiltK = 0;
    bool unreadableLayer = false;                          // the walk ended at a layer it could not read

    // A new Laue-circle centre for the kernels made and those still to come.
    bool SetTilt(double h, double k, QString& error)
    {
        ownTilt = true;
        tiltH = h;
        tiltK = k;
        for (auto& [layer, kernel] : byLayer)
            if (!kernel->SetTilt(h, k, error))
                return false;
        return true;
    }
};

// What a walk reports after each slice i (0-based).
struct TLayerWalkHooks {
    // The wave in real space and the depth reached (A); false ends the walk.
    std::function<bool(int slice, float depth, const TArray& wave, QString& error)> after;
    // The wave in reciprocal space before the inverse transform (Fourier
    // order, normalised: a plane wave's central beam is 1).
    std::function<void(int slice, const float* spectrum)> reciprocal;
    bool progress = true;  // the simulation's progress once per slice
};
