/*
 * Reduces the crystal's basis atoms to one entry per distinct type and turns atomic numbers into
 * symbols.
 */
#include "refinement/ui/RefinementAtomTypes.h"

#include <algorithm>

#include "crystal/model/AtomTypes.h"
#include "crystal/model/CCrystal.h"
#include "crystal/model/TAtom.h"
#include "refinement/StructureRefinement.h"

std::vector<TRefinementAtomType> RefinementAtomTypes(const StructureRefinement& e)
{
    std::vector<TRefinementAtomType> out;
    if (!e.mCrystal)
        return out;
    std::vector<int> types;
    const CCrystal& c = *e.mCrystal;
    for (int i = 0; i < c.mNumberOfBasisAtoms; ++i) {
        const TAtom& a = c.mBasisAtoms[i];
        // The first atom of a type supplies its element and radius: types 3, 1, 3 give two
        // entries, for 3 and then 1.
        if (std::find(types.begin(), types.end(), a.type) != types.end())
            continue;
        types.push_back(a.type);
        out.push_back({a.atomicNumber, a.radius});
    }
    return out;
}

QString RefinementElementSymbol(int z)
{
    return z >= 1 && z <= kElementTableSize ? QString::fromLatin1(ElementSymbols[z - 1]) : QStringLiteral("?");
}
