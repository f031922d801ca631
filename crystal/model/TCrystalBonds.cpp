// Bond types of a crystal, found once per structure from its unit-cell atoms.
#include "crystal/model/BondList.h"
#include "crystal/model/CrystalBonds.h"
#include "crystal/model/TCrystal.h"

void TCrystal::ComputeBonds()
{
    if (bondsComputed)
        return;
    double lattice[3][3];
    CrystalLatticeRows(*this, lattice);
    const TBondSearchResult found = FindBondTypes(atoms, atomCount, lattice);
    shortestDistance = found.shortestDistance;
    for (const TBondData& type : found.types)
        AddBond(bonds, new TBondData(type));
    bondsComputed = true;
}
