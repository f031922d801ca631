#pragma once
// Which reflections a plane group relates to (h, k), and how each one's phase
// is tied to the phase of (h, k): the lists that the phase-residual search and
// the symmetrisation of a reflection table read. Friedel mates are listed, and
// reflections the group's glides or centring forbid are marked absent.
//
// Symbols are those of PlaneGroupSymbols22 and PlaneGroupSymbols17; also
// accepted: "c2  " (as p2), "c4mm" (as p4mm), "p3mt" (as p6mm), "f2  " and
// "f2mm". An unknown symbol gives the p1 relations.
//
// p4gm (and its second name "p4mg") forbids h0 with h odd and 0k with k odd
// (its glide lines): those reflections are listed absent, as the 4-fold axis
// ties them to their glide mates with opposite phase.

constexpr int kMaxRelatedReflections = 12;

// Relation of a listed reflection's phase φ' to the phase φ of (h, k).
enum RelationCode : int {
    kRelationAbsent = 0,         // systematically absent: amplitude 0
    kRelationEqual = 1,          // φ' = φ
    kRelationFriedel = -1,       // φ' = −φ
    kRelationCentric = 3,        // φ' = φ; on entry 0 the phase is 0 or π
    kRelationGlide = 200,        // φ' = φ + π
    kRelationCentricGlide = 1000, // φ' = φ + π among centric entries
    kRelationFriedelGlide = 300, // φ' = −φ + π
};

// Fills hOut, kOut and codes (room for kMaxRelatedReflections each) and count.
// Entry 0 is (h, k) except where duplicate removal moved it; (0, 0) gives itself
// alone with code 1.
void GetSymmetryRelatedReflections(int* hOut, int* kOut, int* codes, int h, int k, int* count, const char* symbol);
// The same in the swapped setting: the list of (k, h) with h and k exchanged
// in every entry, so every rule holds with the axes interchanged.
void GetSwappedSymmetryRelatedReflections(int* hOut, int* kOut, int* codes, int h, int k, int* count,
                                          const char* symbol);
