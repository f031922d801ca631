#pragma once
// The reflections of a symmetrised plane-group record listed for the
// crystallographic Fourier analysis: one row per reflection with an
// amplitude (both Friedel mates; neither (0, 0) nor the highest index N/2 - 1
// of either axis), ordered by increasing reciprocal length; the reflections
// as peaks at their lattice positions; and the reflections a setting relates
// to them that the list lacks.
#include <cstdint>
#include <memory>
#include <vector>

class TLattice;
class TPeakList;
class TPlaneGroupAnalysisData;

struct TFourierReflectionRow {
    float g = 0.0f;   // reciprocal length in the record's unit
    float F = 0.0f;   // amplitude
    float phi = 0.0f; // phase, degrees
    std::int16_t h = 0, k = 0;
};

// Rows with an amplitude above 0.0001, k outer and h inner from 1 - N/2 to
// N/2 - 2, (0, 0) left out; g from the record's a*, b* and γ*.
std::vector<TFourierReflectionRow> BuildReflectionTable(const TPlaneGroupAnalysisData& record);
// Gap-halving Shell sort by increasing g; equal lengths keep the order it leaves.
void SortReflectionsByLength(std::vector<TFourierReflectionRow>& rows);
// One peak per row with |F| > 0 at origin + h a + k b of the lattice, value
// |F|, indices h and k; the list's first peak is the last row.
std::unique_ptr<TPeakList> ReflectionPeaks(const std::vector<TFourierReflectionRow>& rows, const TLattice& lattice);
// The reflections related to those of the list (in the 22-setting number) that
// the list lacks, not absent, each with the value of its source peak, purple;
// null when there is none.
std::unique_ptr<TPeakList> SymmetryMatePeaks(const TPeakList& reflections, const TLattice& lattice, int setting,
                                             int side);
// The cell length of (h, k) in the unit of the record's lattice (double).
double ReflectionLength(const TPlaneGroupAnalysisData& record, int h, int k);
