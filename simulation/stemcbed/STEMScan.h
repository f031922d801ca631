#pragma once
// The per-position multislice of a scan: the probe window (N x N) cut from
// the periodic specimen grid around each position, slice by slice (wave x
// grating window, forward FFT, x propagator, inverse FFT), the diffraction
// intensity integrated over the detector after each output thickness.
// Intensities are fractions of the incident probe.
//
// A slice is two passes over the window, as in the multislice's step: blocks
// of rows (the previous slice's inverse row transforms, x grating window,
// forward row transforms) and blocks of columns (forward column transforms,
// x propagator, the detector sums at an output, inverse column transforms),
// so both products are made while their transforms have the data in cache.
// The propagator and detector are kept in the column blocks' layout, made
// once per job.
//
// Positions are independent: each runs on its own wave buffer with the
// process's kept FFT plans (new-array execution); probe, propagator,
// masks and gratings are shared read only. Positions of one line run in
// parallel on the kept worker threads; the stop flag is tested between
// positions, and positions not computed stay 0.
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "image/TArray.h"
#include "stack/TArray3D.h"
#include "simulation/stemcbed/STEMProbe.h"

// The propagator and detector of a job in the column blocks' layout.
struct TSTEMColumnFactors;

struct TSTEMScanJob {
    int N = 0;                    // probe window
    int Nx = 0, Ny = 0;           // specimen grid
    const TArray* probe = nullptr;       // real space, centred, mean intensity 1
    const TArray* propagator = nullptr;  // Fourier order, carries 1/N^2
    const TArray* detector = nullptr;    // Fourier order: 0/1, or ring numbers
    std::vector<std::shared_ptr<TArray>> gratings;  // slice j uses gratings[j % n]
    int slicesToPropagate = 0;
    std::vector<int> outputAfter;  // 0-based slice after which output k is taken, ascending
    bool rings = false;            // angle-resolved: one value per ring
    int numRings = 0;
    int threads = 0;
    const std::atomic<bool>* stop = nullptr;
    // Made by MakeSTEMScanJob from its arrays (kept read only from then on);
    // a job whose propagator or detector was replaced makes its own.
    std::shared_ptr<const TSTEMColumnFactors> columnFactors;
};

// A job over the grids with the shared arrays (kept by the caller, unchanged
// while the job runs); slices, outputs and detector kind are the caller's to
// fill.
TSTEMScanJob MakeSTEMScanJob(const TSTEMGrid& grid, const TArray& probe, const TArray& propagator,
                             const TArray& detector);

// Slices after which the outputs start + k step (k < count) are taken: the
// nearest slice boundary, at least the first, at most `total`.
std::vector<int> STEMOutputSlices(double start, double step, int count, double dz, int total);

// Positions of an area scan on an Nx x Ny grid: the first column
// rnd(Nx left), then every `increment` pixels while Nx right is greater (the
// same down the rows from rnd(Ny top)). The dialog's image size and the
// engine share it.
void STEMAreaScanSize(int Nx, int Ny, double left, double top, double right, double bottom, int increment,
                      int& firstColumn, int& firstRow, int& nX, int& nY);

struct TSTEMPosition {
    int column = 0, row = 0;   // probe centre on the specimen grid
    int outColumn = 0, outRow = 0;
};

// Results of a scan of nX x nY positions: per output, nX x nY values (fixed
// detector) or nX x nY x rings values (rings, ring-major planes).
struct TSTEMScanOutput {
    int nX = 0, nY = 0;
    std::vector<std::vector<float>> values;
};

// Allocates the output for the job's outputs; false when memory is short.
bool AllocateSTEMScanOutput(const TSTEMScanJob& job, int nX, int nY, TSTEMScanOutput& out);

// One position into its voxels of out. Thread-safe for distinct positions.
void CalculateSTEMPosition(const TSTEMScanJob& job, const TSTEMPosition& position, TSTEMScanOutput& out);

// A batch of positions on the job's threads; false when the stop flag ended it.
bool CalculateSTEMPositions(const TSTEMScanJob& job, const std::vector<TSTEMPosition>& positions,
                            TSTEMScanOutput& out);

// The waves of a probe propagation: section j of the volume (N x N complex,
// real space) is the wave after slice j + 1; `done` slices were computed.
// `error` is set when the volume or the work buffers could not be had.
struct TSTEMProbePropagation {
    std::unique_ptr<TArray3D> volume;
    int done = 0;
    QString error;
};

// A probe at (column, row) through `slices` slices. The whole volume is made
// before the first slice: a volume larger than the physical memory, or one
// the system refuses, ends the run with "Unable to allocate sufficient
// memory" instead of taking the program down part way. False on a stop or a
// failure. `starting(j)` is told before slice j (from 0) is computed.
bool PropagateSTEMProbe(const TSTEMScanJob& job, int column, int row, int slices, TSTEMProbePropagation& out,
                        const std::function<void(int)>& starting = nullptr);
