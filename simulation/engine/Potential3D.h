#pragma once
// Three-dimensional and pseudo-three-dimensional potentials.
//
// Volume: V(h,k,l) on nx x ny x nz samples of the cell (x fastest), the same
// sums as the projected potential with phases 2 pi (hx + ky + lz) and the full
// reciprocal metric, inverse-transformed to volts in real space. Its mean over
// z is the projected potential of the whole cell.
//
// Sub-slice: the potential averaged over slice a of S equal slices, computed
// from all atoms of the cell: the zero-order Laue zone plus the zones n = +-1..+-8
// weighted by the Fourier expansion of the slice window,
//   exp(2 pi i n z_c) sinc(pi n / S), z_c = (a + 1/2) / S the slice centre,
// so an atom adds to the slices it lies in (nearly) only.
//
// Memory: one complex volume of 8 nx ny nz bytes; refused with a message when
// it does not fit in physical memory. Rows of h are the parallel work items
// (identical sums on any number of threads); the volume's inverse transform
// runs on the same threads, which may change the last bit of a value.
#include <cstdint>

#include <QString>

#include "simulation/engine/ProjectedPotential.h"

class TArray3D;

constexpr int kHigherOrderLaueZones = 8;

// Bytes of a complex nx x ny x nz volume.
std::uint64_t ComplexVolumeBytes(int nx, int ny, int nz);
// False with a message naming the size when the volume does not fit in
// physical memory (core/platform/PhysicalMemory.h) or a size is not positive.
bool CheckVolumeFits(int nx, int ny, int nz, QString& error);

// Fills the caller's complex volume (its sizes are the sampling). model.volume
// is the cell volume. Empty model: zero and true. Half-sizes 0, degenerate cell:
// false with a message. Stop: false, volume zeroed.
bool Calculate3DPotential(const TPotentialModel& model, TArray3D& volume, const TPotentialRunControl& control,
                          QString& error);

// Potential of slice `slice` (from 0) of `slices` into the caller's complex array,
// from all atoms of the cell (model.volume the whole cell's). No absorption.
// table (optional) receives the first reflections stronger than 0.1 V in
// (h', k') order, sorted by |g| (elastic column the modulus; no absorptive or
// inelastic values).
bool CalculateSubSlicePotential(const TPotentialModel& model, int slice, int slices, TArray& potential,
                                const TPotentialRunControl& control, QString& error,
                                TReflectionTable* table = nullptr);
