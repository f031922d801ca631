#pragma once
// The slice potentials of a specimen, computed in memory: the whole cell as one
// slice, the cell's atoms divided among its slices (sub-slicing), the slice
// means of the three-dimensional potential (complete cell), or the
// pseudo-three-dimensional slices. Slices with the same atoms are computed
// once and shared. Nothing is handed on until every slice is complete, so a
// stop or a failure never leaves a partial result behind.
//
// Writing the slices somewhere (the result file) is the sink's job; the
// driver calls it once per slice, in order, after the last slice is done.
#include <memory>
#include <vector>

#include <QString>

#include "simulation/engine/ProjectedPotential.h"

class TArray;
class TArray3D;
class TMicroscope;
class TSpecimen;

enum class TSliceMethod {
    kAuto,             // by the specimen: complete cell -> volume, sub-slicing -> slices, else one slice
    kProjected,        // the whole cell as one slice
    kSubSliced,        // atoms divided among the slices
    kVolume,           // mean over the planes of each slice of the 3D potential
    kVolumeTrapezoid,  // the same with the end planes at half weight
    kPseudo3D,         // each slice from all atoms with the higher-order Laue zones
};

class TPotentialSink {
public:
    virtual ~TPotentialSink() = default;
    // Receives slice `index` of `count`; false (with a message) ends the hand-over.
    virtual bool WriteSlice(int index, int count, const TArray& slice, QString& error) = 0;
};

struct TPotentialResult {
    std::vector<std::shared_ptr<const TArray>> slices; // slice order; equal slices share one array
    int distinctSlices = 0;
    int thicknessSlices = 0;                           // slices per cell actually made
};

struct TPotentialRequest {
    int width = 0, height = 0, depth = 0; // sampling (depth: 3D planes)
    int thicknessSlices = 1;              // slices of the volume paths
    TSliceMethod method = TSliceMethod::kAuto;
};

// The model of a specimen's unit cell (or of given atoms in its cell) with the
// microscope's voltage and wavelength; the default microscope's without one.
TPotentialModel MakePotentialModel(const TSpecimen& specimen, const TMicroscope* microscope);

// The slices of the trapezoid volume path: the power of two nearest n on
// the log scale (3 gives 4).
int TrapezoidSliceCount(int n);

// The sampling depth the volume paths use: depth less its remainder modulo n,
// or n when that leaves 0.
int AdjustedVolumeDepth(int depth, int thicknessSlices);

// Computes every slice into result (cleared first). False with a message on a
// bad request, a refused volume, a kernel failure or a stop ("Calculation Canceled").
bool CalculateSlicePotentials(const TSpecimen& specimen, const TMicroscope* microscope,
                              const TPotentialRequest& request, const TPotentialRunControl& control,
                              TPotentialResult& result, QString& error);

// The slices of a complex volume (planes along z): slice s of n the mean of
// its D/n planes, or with `trapezoid` of its D/n + 1 planes with the two end
// planes at half weight. Appended to result; false with a message when the
// volume has fewer planes than slices.
bool SlicePotentialsOfVolume(const TArray3D& volume, int slices, bool trapezoid, TPotentialResult& result,
                             QString& error);

// Hands a complete result to a sink, slice by slice.
bool WritePotentialSlices(const TPotentialResult& result, TPotentialSink& sink, QString& error);
