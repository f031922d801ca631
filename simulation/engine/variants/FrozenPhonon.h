#pragma once
// Frozen phonons: the multislice repeated for many random thermal configurations of
// the atoms, each slice of each cell repeat with its own configuration, and the images
// (and the diffraction intensities) averaged over the configurations.
//
// Thermal displacements are Gaussian along each axis with <u^2> = (2/3) B / (8 pi^2), so
// that the average of exp(2 pi i g.u) is exp(-(2/3) B s^2), s = g/2: the temperature
// factor the static potentials' scattering factors carry.
// They are independent normal components, not a random direction with a half-normal
// length (the program's Gaussian displacement variates): those average to another,
// direction-dependent damping, so the configurations would not reproduce the
// Debye-Waller factor the other calculations apply;
// an atom with B = 0 vibrates as if B were 0.5 A^2. The whole cell is displaced before
// its atoms are sorted into slices, so an atom carried across a slice boundary lands in
// the neighbouring slice instead of vanishing.
//
// Configurations are independent: they run one per worker (each with its own wave and
// the shared FFT plans), each seeded from the run's seed and its own index, and are
// added in index order, so a run gives the same averages for the same seed whatever
// the thread count.
#include <atomic>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>
#include <QString>

#include "image/TArray.h"
#include "simulation/engine/Multislice.h"
#include "simulation/engine/ProjectedPotential.h"

// Per-axis r.m.s. displacement (A) of an atom with temperature factor B (A^2).
double ThermalDisplacementWidth(double B);

// The cell's atoms displaced at random (fractional coordinates wrapped into [0, 1)),
// with B set to 0: the displacements take the place of the Debye-Waller factor.
std::vector<TPotentialAtom> ThermalConfiguration(const std::vector<TPotentialAtom>& atoms, double a, double b,
                                                 double c, std::mt19937_64& rng);

// Projected potential (real space, complex) of slice `slice` (0..slices-1, or the whole
// cell when negative) of a fresh configuration drawn from rng, elastic only (the cell's
// absorption is not applied). Serial.
bool CalculateFrozenPhononPotential(const TPotentialModel& cell, int slice, int slices, std::mt19937_64& rng,
                                    TArray& potential, QString& error);

// The generator of configuration `index` of a run seeded with `seed`.
std::mt19937_64 FrozenPhononGenerator(std::uint64_t seed, int index);

struct TFrozenPhononJob {
    TPotentialModel cell;        // the unit cell with its atoms' B
    int slicesPerCell = 1;
    TMultisliceSetup setup;      // sampling, slice thickness, tilt, sigma, absorption
    int totalSlices = 0;         // slices of the run
    std::vector<int> outputSlices;  // 1-based slice counts with an output; the last slice always is one
    int configurations = 0;
    std::uint64_t seed = 1;
    int imagesPerOutput = 0;     // focus values per output thickness
    // Images of one exit wave (real space, a plane wave's mean amplitude 1): writes
    // imagesPerOutput real images of setup size. Called from worker threads.
    std::function<bool(const TArray& wave, int output, std::vector<std::vector<float>>& images, QString& error)> images;
    // Optional views of a configuration (0-based) from the worker threads: each
    // slice potential (real space, before it becomes a transmission function;
    // slice counts from 0 over the whole run) and the exit wave of each output.
    std::function<void(int configuration, int slice, const TArray& potential)> slicePotential;
    std::function<void(int configuration, int output, const TArray& wave)> exitWave;
    // Optional report from the worker threads: each slice passed and each
    // image about to be made, one line per call.
    std::function<void(const QString& line)> log;
};

struct TFrozenPhononControl {
    int threads = 0;                          // 0: all cores
    const std::atomic<bool>* stop = nullptr;
    std::function<void(int done, int total)> progress;  // calling thread, once per configuration
};

struct TFrozenPhononResult {
    std::vector<std::vector<float>> images;       // output-major: output * imagesPerOutput + focus
    std::vector<std::vector<float>> diffraction;  // per output: mean |psi(g)|^2, Fourier order, sum 1 for unit flux
    std::vector<int> outputs;                     // the output slice counts used
    std::vector<int> completed;                   // after a stop: the configurations finished before it
};

// False with a message on a bad job, a failure, or a stop ("Calculation Canceled");
// the result then holds only the configurations a stop left finished.
bool RunFrozenPhonons(const TFrozenPhononJob& job, const TFrozenPhononControl& control, TFrozenPhononResult& result,
                      QString& error);
