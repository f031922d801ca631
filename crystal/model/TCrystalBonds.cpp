// Bond types of a crystal, found once per structure from its unit-cell atoms.
#include "crystal/model/BondList.h"
#include "crystal/model/CrystalBonds.h"
#include "crystal/model/TCrystal.h"

void TakeBondTypes(TCrystal& crystal, const TBondSearchResult& found)
{
    crystal.shortestDistance = found.shortestDistance;
    for (const TBondData& type : found.types)
        AddBond(crystal.bonds, new TBondData(type));
    crystal.bondsComputed = true;
}

void TCrystal::ComputeBonds()
{
    if (bondsComputed)
        return;
    double lattice[3][3];
    CrystalLatticeRows(*this, lattice);
    TakeBondTypes(*this, FindBondTypes(atoms, atomCount, lattice));
}
