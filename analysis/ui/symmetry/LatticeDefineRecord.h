#pragma once
// The two spots and the radius a user marks on a power spectrum to define its
// reciprocal lattice: their markers (display objects of the view, which owns
// and deletes them), positions in spectrum pixels, the indices typed for them,
// the radius within which lattice peaks count, and whether each spot is set.
// Owned by the lattice-definition view.
#include <cstdint>

class TAnnotation;
class TAnnotationTextRect;

struct TLatticeDefineRecord {
    TAnnotationTextRect* spot1Marker = nullptr;
    TAnnotationTextRect* spot2Marker = nullptr;
    TAnnotation* radiusCircle = nullptr;
    double spot1[4] = {0.0, 0.0, 0.0, 0.0}; // x, y, h, k
    double spot2[4] = {0.0, 0.0, 0.0, 0.0};
    float radius = 0.0f;
    std::uint8_t spot1Set = 0;
    std::uint8_t spot2Set = 0;

    double* Spot(int n) { return n == 1 ? spot1 : spot2; }
    TAnnotationTextRect*& Marker(int n) { return n == 1 ? spot1Marker : spot2Marker; }
    std::uint8_t& Set(int n) { return n == 1 ? spot1Set : spot2Set; }
    bool BothSet() const { return spot1Set && spot2Set; }
};
