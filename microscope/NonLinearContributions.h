#pragma once
// Transmission coefficients of non-linear imaging: for a pair of diffracted
// beams g1, g2 (indices of the specimen's source crystal) the image Fourier
// component G = g1 - g2 is weighted by
//   T(z) = E(z) cos(chi(g1, z) - chi(g2, z)),
// E the pair's coherence envelope, chi the wave aberration with defocus, Cs,
// two- and three-fold astigmatism and coma. Computed as a curve against focus
// for the selected pair and at the current focus for every pair. Works on its
// own copies of the microscope and the specimen geometry.
//
// Azimuths of the aberrations are measured in the image plane: each beam's
// direction is taken from its Cartesian components in the zone-axis cell, so
// astigmatism and coma act correctly on any zone axis and oblique cells.
#include <QString>
#include <memory>
#include <vector>

#include "core/ValueTypes.h"
#include "crystal/model/CellGeometry.h"
#include "microscope/TMicroscope.h"

struct TGVectorPair {
    double g1[4] = {0, 0, 0, 0};
    double g2[4] = {0, 0, 0, 0};
    double G[4] = {0, 0, 0, 0};  // g1 - g2
    float lengthG = 0;            // 1/A, bar position
    double value = 0;             // T at the current focus
    TRGBAColor colour;
    bool selected = false;
};

// Bar colour of the k-th pair (1-based count after adding it): ten colours, then black.
TRGBAColor NonLinearPairColour(int k);

// Geometry of the specimen as the calculation reads it.
struct TNonLinearSpecimen {
    TCellGeometry sourceCell;      // lengths of the pair vectors
    double orientation[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};  // columns: zone cell a*, b*, c* in source indices
    double aStar = 1, bStar = 1, cosGammaStar = 0;  // zone-axis cell, in the image plane
};

class TNonLinearContributions {
public:
    // sampleCount: points of the focus curve (the display width); at least 1.
    TNonLinearContributions(const TMicroscope& microscope, const TNonLinearSpecimen& specimen, int sampleCount = 719);

    TMicroscope& Microscope() { return fMicroscope; }
    const TNonLinearSpecimen& Specimen() const { return fSpecimen; }

    // Appends a pair and selects it for the focus curve; returns it.
    TGVectorPair& AddPair(const int g1[3], const int g2[3]);
    // Removes the pair of insertion index i; the selection follows its pair
    // (or becomes -1 when it was the one removed). False for a bad index.
    bool RemovePair(int index);
    int PairCount() const { return int(fPairs.size()); }
    TGVectorPair& Pair(int index) { return *fPairs[std::size_t(index)]; }  // insertion order
    int SelectedPair() const { return fSelected; }
    void SelectPair(int index) { fSelected = (index >= 0 && index < PairCount()) ? index : -1; }

    // Focus range ends as typed (either order), and the phase coefficients'
    // wavelength (fixed at construction).
    void SetFocusRange(float a, float b) { fRangeA = a; fRangeB = b; }

    // Fills the focus axis, the selected pair's curve (when the range has
    // width) and the frequency axis, and every pair's value. False (nothing
    // changed) when there is no pair or no selection, or the wavelength is not
    // valid.
    bool Calculate();

    const std::vector<float>& FocusAxis() const { return fFocusAxis; }
    const std::vector<float>& FocusCurve() const { return fFocusCurve; }
    const std::vector<float>& FrequencyAxis() const { return fFrequencyAxis; }

    // Row text of a pair: "[G]  [g1] / [g2]  |g1|,|g2|  theta"; theta is 0
    // when either beam is the central one.
    QString PairRowText(const TGVectorPair& pair) const;

private:
    TMicroscope fMicroscope;
    TNonLinearSpecimen fSpecimen;
    std::vector<std::unique_ptr<TGVectorPair>> fPairs;
    int fSelected = -1;
    float fRangeA = -2000, fRangeB = -2500;
    int fSamples;
    std::vector<float> fFocusAxis, fFocusCurve, fFrequencyAxis;
    float fC[5] = {};  // pi l, pi l^3 / 2, pi l / 2, 2 pi l^2 / 3, pi l^2
};

// Vertical half range of the focus curve plot: 10^k with k = round(log10(1.2 m) + 0.5),
// m the largest magnitude; 1 for a curve that is all zero.
float NonLinearCurveRange(const std::vector<float>& curve);
// Vertical half range of the bar chart: 1.2 x the largest |value|; 1 when all are 0.
float NonLinearBarRange(const std::vector<double>& values);
// Horizontal range of a plot axis: its smallest and largest value, widened by
// 1 to each side when they are equal (a focus range with equal ends).
void NonLinearAxisRange(const std::vector<float>& axis, float* minimum, float* maximum);
