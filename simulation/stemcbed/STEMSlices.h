#pragma once
// The slice potentials and phase gratings of a scanning run, from the
// engine's projected-potential kernel: the (extended) cell's atoms divided
// among n slices per cell repeat, each slice's potential in volts on the
// specimen grid (negative ripples of the truncated sum clipped to 0, per
// configuration), then exp(i sigma dz V).
//
// Frozen phonons: every cell repeat through the thickness gets its own
// thermal configuration (so n x R slices; atoms shifted in the plane only),
// drawn from one generator seeded once per run, and the slices are averaged
// over the configurations; the displacements replace the temperature factors. Partial occupancy: one atom
// per shared site drawn by occupancy from the same generator.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <QString>

#include "image/TArray.h"
#include "simulation/engine/ProjectedPotential.h"

struct TSTEMSliceRequest {
    int Nx = 0, Ny = 0;           // specimen grid
    int slicesPerCell = 1;        // n
    int cellRepeats = 1;          // R, used with frozen phonons or partial occupancy
    bool frozenPhonons = false;
    bool partialOccupancy = false;
    int configurations = 1;
    std::uint64_t seed = 0;       // 0: a seed drawn from the engine's generator
    int threads = 0;
    const std::atomic<bool>* stop = nullptr;
    std::function<void(int done, int total)> progress;  // after each configuration: done of all
};

// The model's cell repeated wide x high times in the plane (a, b and the
// volume grow; atoms keep their order, copy by copy).
TPotentialModel ExtendPotentialModel(const TPotentialModel& cell, int wide, int high);

// One occupied atom per site: atoms sharing a position (within 1e-4 of the
// cell) form a site; one of them is kept with occupancy 1 by a draw on the
// occupancies, or none (a vacancy).
std::vector<TPotentialAtom> DrawSiteOccupancy(const std::vector<TPotentialAtom>& atoms, std::mt19937_64& rng);

// The slice potentials (real part V in volts, complex arrays of Nx x Ny):
// n slices, or n x R with frozen phonons or partial occupancy. False with a
// message on failure or a stop ("Calculation Canceled").
bool CalculateSTEMSlicePotentials(const TPotentialModel& cell, const TSTEMSliceRequest& request,
                                  std::vector<std::shared_ptr<TArray>>& slices, QString& error);

// Every slice turned into its phase grating exp(i sigma dz V).
// |FFT| of the projected potential of one cell (the first `slicesPerCell`
// slices summed), the zero frequency moved to (Nx/2, Ny/2) and the rows
// counted downwards, for showing under a detector. The zero beam is left
// out (it only carries the mean potential and would swamp the display).
bool STEMPotentialSpectrum(const std::vector<std::shared_ptr<TArray>>& slices, int Nx, int Ny, int slicesPerCell,
                           TArray& spectrum);
void ConvertSlicesToPhaseGratings(std::vector<std::shared_ptr<TArray>>& slices, double sigma, double dz);
