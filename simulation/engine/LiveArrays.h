#pragma once
// The work arrays a simulation keeps while one of its pictures is steered
// live: the current exit wave and its transform, the beams images are formed
// from, the prepared multislice (slice potentials read once) and the result.
// Owned by the simulation copy of the picture; one thread at a time.
#include <atomic>
#include <memory>
#include <vector>

#include "image/TArray.h"
#include "simulation/engine/LiveImage.h"
#include "simulation/engine/Multislice.h"
#include "simulation/engine/SimulationImaging.h"

struct TLiveArrays {
    int kind = kRecordImage;
    int index = 1;
    int mode = kLiveImage;
    TArray wave{1, 1, TArray::kComplex};      // exit wave, real space, normalised
    TArray spectrum{1, 1, TArray::kComplex};  // its forward transform (unnormalised)
    TArray result{1, 1, TArray::kReal};
    TBeamList beams;
    std::unique_ptr<TArray> phasePlate;       // Fourier order, when the microscope has a plate
    std::unique_ptr<TMultislice> multislice;  // made at the first thickness or tilt change
    TLiveOutputOptions options;
    int threads = 0;
    const std::atomic<bool>* stop = nullptr;
};
