#pragma once
// The atom types of a refinement's structure as its dialogs list them: one
// entry per type of the refinement crystal, in the order the types first
// appear, with the element and the radius of the type.
#include <QString>
#include <vector>

class StructureRefinement;

struct TRefinementAtomType {
    int atomicNumber = 0;
    double radius = 0.0;
};

std::vector<TRefinementAtomType> RefinementAtomTypes(const StructureRefinement& engine);

// The element symbol of an atomic number, "?" outside H..U.
QString RefinementElementSymbol(int atomicNumber);
