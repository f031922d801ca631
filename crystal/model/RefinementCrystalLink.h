#pragma once
// What the refinement crystal shares with the structure refinement that owns
// it: the groups of atoms that move together, the active elements, the
// column-spread grouping, and the symmetry-element view (operators and the
// asymmetric unit). The crystal model sits below the refinement library, so
// it reaches its engine through this interface only.
#include <cstdint>
#include <vector>

#include "crystal/model/TAtom.h"

// Atoms moved together; flags per atom: bit 0 x, 1 y, 2 z, 3 Debye-Waller, 4 occupancy.
// atomIndex: unit-cell atoms of the crystal model, or basis atoms in the symmetry view.
struct TRefinementGroup {
    int numInGroup = 0;
    std::vector<int> atomIndex;
    std::vector<std::uint8_t> refinementFlag;
};

struct TRefinementList {
    int numGroups = 0;
    std::vector<TRefinementGroup> groups;
};

class TRefinementCrystalLink {
public:
    virtual ~TRefinementCrystalLink() = default;

    virtual bool IsActiveElement(int atomicNumber) const = 0;
    virtual void SetActiveElementList(const std::vector<int>& atomicNumbers) = 0;
    virtual TRefinementList& RefinementGroups() = 0;
    // The move-close-atoms-together switch and its distance in the a-b plane (A).
    virtual bool MoveCloseAtomsTogether() const = 0;
    virtual float ColumnSpreadDistance() const = 0;
    // Operators of the symmetry-element view (4x4, fractional, specimen frame).
    virtual void SetSymmetryOperatorList(const double (*operators)[4][4], int count) = 0;
    // The engine's copy of the asymmetric unit; count 0 releases it.
    virtual void SetBasisAtomList(const TAtom* atoms, int count) = 0;
    virtual const std::vector<TAtom>& BasisAtomList() const = 0;
    // The tag the refinement dialog suggests.
    virtual void SetSuggestedTag(int tag) = 0;
};
