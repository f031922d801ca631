#pragma once
// Integrated diffraction pattern over a cone of incident-beam tilts: each tilt
// propagates a plane wave through the slices with the propagator of its own
// Laue-circle centre and adds its diffracted amplitudes, shifted by the tilt's
// position, into one common pattern.
//
// The tilted propagator measures excitations from the Laue-circle centre
// (CalculatePropagator), so reflection g is in the Bragg condition at centre g/2.
// Work items run in parallel on all cores, each on arrays of its own; the
// common pattern is added to under one mutex. The FFT plans are made once.
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "image/TArray.h"
#include "simulation/engine/Multislice.h"

struct TTiltPatternItem {
    double tiltH = 0, tiltK = 0;  // Laue-circle centre in units of a*, b*
    int offsetI = 0, offsetJ = 0; // the tilt's position in pattern pixels
};

struct TTiltPatternGeometry {
    int width = 0, height = 0;  // pattern pixels Wp, Hp
    double halfRange = 0;       // 1/A: the pattern spans 2 e over its width
    double sinGammaStar = 1, cosGammaStar = 0;
};

// One work item: the wave after `slices` slices through the transmission
// functions of the cell (`gratings`, setup size, walked in order and again
// for every further cell) in reciprocal space, each beam placed at
// column round(x a* sin g* / p) + Wp/2 - I, row J + Hp/2 - round((x a* cos g* + y b*) / p),
// p = 2 e / Wp, multiplied by W H, added to `work` (complex Wp x Hp).
bool ComputeTiltPattern(const TMultisliceSetup& setup, const std::vector<const TArray*>& gratings, int slices,
                        const TTiltPatternGeometry& geometry, const TTiltPatternItem& item, TArray& work,
                        QString& error);
// The same for a cell of one slice.
bool ComputeTiltPattern(const TMultisliceSetup& setup, const TArray& grating, int slices,
                        const TTiltPatternGeometry& geometry, const TTiltPatternItem& item, TArray& work,
                        QString& error);

// Every item in parallel into `pattern` (complex Wp x Hp, cleared first).
// False with "Calculation Canceled" on a stop, the pattern then the sum of
// the tilts finished before it. `progress` hears (tilts added, all tilts)
// after each addition, one call at a time, from the workers.
bool IntegratedTiltPattern(const TMultisliceSetup& setup, const std::vector<const TArray*>& gratings, int slices,
                           const TTiltPatternGeometry& geometry, const std::vector<TTiltPatternItem>& items,
                           TArray& pattern, int threads, const std::atomic<bool>* stop, QString& error,
                           const std::function<void(int done, int total)>& progress = {});
bool IntegratedTiltPattern(const TMultisliceSetup& setup, const TArray& grating, int slices,
                           const TTiltPatternGeometry& geometry, const std::vector<TTiltPatternItem>& items,
                           TArray& pattern, int threads, const std::atomic<bool>* stop, QString& error);
