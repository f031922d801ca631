#pragma once
// Reflections of a measured two-dimensional pattern indexed on its reciprocal
// lattice, tested against and averaged by the 22 plane-group settings
// (numbers as in analysis/symmetry/PlaneGroups.h). Values are the measured spot
// values; "a value" means a value above 0. The central beam (0, 0) never counts.
#include <memory>
#include <vector>

#include "image/TArray.h"

class TLattice;
class TPeakArray;

class TPlaneGroupAnalysisData {
public:
    // The peaks' values at their (h, k) in a square complex array (side a power
    // of two, at least 128, holding the largest index; negative indices wrapped;
    // imaginary part 0). With friedelCompletion an empty (h, k) takes the value
    // of (-h, -k). Lengths are the lattice's vector lengths times its scale.
    TPlaneGroupAnalysisData(const TPeakArray& peaks, const TLattice& lattice, bool friedelCompletion);

    int Side() const { return side; }
    // The value at (h, k); 0 outside the array.
    float Value(int h, int k) const;
    void SetValue(int h, int k, float value);
    bool InRange(int h, int k) const { return h >= -side / 2 && h < side / 2 && k >= -side / 2 && k < side / 2; }

    float aStar = 0.0f, bStar = 0.0f, gammaStar = 90.0f; // degrees
    float a = 0.0f, b = 0.0f;                          // real-space cell
    int unitsCode = 0;
    std::unique_ptr<TArray> reflections; // complex, side x side
    std::unique_ptr<TLattice> lattice;
    std::vector<float> peakX, peakY, peakValue;
    std::vector<int> peakH, peakK;

private:
    int side = 128;
};

// True when the group's glide lines or centring forbid (h, k).
bool SystematicallyAbsent(int planeGroup, int h, int k);
// Whether the cell of the record has the metric the group needs: 3..13 γ*
// within 5 degrees of 90; 14..17 also ||a*| - |b*|| below 3 % of |a*|; 18..22
// γ* within 5 degrees of 60 and the lengths within 3 %.
bool CellFitsPlaneGroup(const TPlaneGroupAnalysisData& data, int planeGroup);

// 0 for p1; -1 when the cell does not fit; else
// sqrt(sum (F - mean)^2 / sum (sum F)^2) over the sets of equivalent reflections
// with a value (PlaneGroupEquivalents; members without one left out of the set); a reflection the
// group forbids adds its whole value to the deviations. -1 also for a number
// outside 1..22.
float AmplitudeResidual(const TPlaneGroupAnalysisData& data, int planeGroup, bool friedel);

// Sets the record's cell to the group's metric and replaces each set of
// equivalent reflections (groups above 1, or p1 with friedel) by the mean of
// its members with a value when there are two or more, by 0 when fewer and
// friedel is set, else keeps the single value; forbidden members become 0.
void SymmetrizeReflectionArray(TPlaneGroupAnalysisData& data, int planeGroup, bool friedel);
