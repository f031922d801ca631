#pragma once
// The spots a user marks on a diffraction pattern or a power spectrum: their
// markers in the view (display objects of the view, which owns and deletes
// them), positions in image pixels, the indices typed for them and whether
// each is set.
#include <cstdint>

class TAnnotation;
class TAnnotationTextRect;

// The three spots G1, G2, G3 of the quantification view.
struct TSpotMarks {
    TAnnotationTextRect* marker[3] = {nullptr, nullptr, nullptr}; // owned by the view's object list
    double x[3] = {0, 0, 0}, y[3] = {0, 0, 0};
    double h[3] = {0, 0, 0}, k[3] = {0, 0, 0};
    bool set[3] = {false, false, false};

    bool AllSet() const { return set[0] && set[1] && set[2]; }
};

// The two-spot form of the Fourier-analysis and phase-alignment views: two
// spots that define a spectrum's reciprocal lattice and the radius within
// which lattice peaks count. A plain record, owned by the lattice-definition
// view; ClearTwoSpotMarks gives a new one its start state.
struct TLatticeDefineRecord {
    TAnnotationTextRect* spot1Marker;
    TAnnotationTextRect* spot2Marker;
    TAnnotation* radiusCircle;
    double spot1[4]; // x, y, h, k
    double spot2[4];
    float radius;
    std::uint8_t spot1Set;
    std::uint8_t spot2Set;

    double* Spot(int n) { return n == 1 ? spot1 : spot2; }
    TAnnotationTextRect*& Marker(int n) { return n == 1 ? spot1Marker : spot2Marker; }
    std::uint8_t& Set(int n) { return n == 1 ? spot1Set : spot2Set; }
    bool BothSet() const { return spot1Set && spot2Set; }
};

// No markers (they are forgotten, not deleted), positions, indices and the
// radius zero, both spots unset.
void ClearTwoSpotMarks(TLatticeDefineRecord* marks);
