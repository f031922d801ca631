// The refinement's chemical tests and relaxations through the molecular
// energies of the simulation engine (one home for them): the bond table
// becomes the model's optimum pair distances, the bond-valence table the
// entries of the bond-valence energy.
#include "refinement/StructureRefinementRun.h"
#include "refinement/RefinementSymmetry.h"

#include <algorithm>

#include "core/Alerts.h"
#include "crystal/model/TAtom.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/energy/MolecularEnergy.h"
#include "simulation/engine/energy/SpecimenEnergy.h"
#include "simulation/engine/refinement/BondValence.h"

namespace structure_refinement_energy {

std::vector<TBondLengthEntry> BondLengthsOf(const StructureRefinement& e)
{
    std::vector<TBondLengthEntry> out;
    const int n = std::clamp<int>(e.mChemicalBondData.numberOfBonds, 0, kMaxChemicalBonds);
    for (int i = 0; i < n; ++i) {
        const TChemicalBond& b = e.mChemicalBondData.bonds[std::size_t(i)];
        const char* s1 = ElementSymbolFor(b.typeAtom1);
        const char* s2 = ElementSymbolFor(b.typeAtom2);
        if (!s1 || !s2 || !(b.optimumDistance > 0.0f))
            continue;
        bool seen = false;  // the first entry of a pair holds
        for (const TBondLengthEntry& x : out)
            seen = seen || ((x.element1 == QLatin1String(s1) && x.element2 == QLatin1String(s2)) ||
                            (x.element1 == QLatin1String(s2) && x.element2 == QLatin1String(s1)));
        if (!seen)
            out.push_back({QString::fromLatin1(s1), QString::fromLatin1(s2), double(b.optimumDistance), 0.0});
    }
    return out;
}

TMolecularModel ModelOf(StructureRefinement& e)
{
    TMolecularModel model = MolecularModelOf(*e.mSpecimen, BondLengthsOf(e));
    model.useTagGroups = e.useRefineTagGroups;
    return model;
}

double AtomEnergy(const StructureRefinement& e, const TMolecularModel& model, int i)
{
    switch (e.mBondingPotentialType) {
    case 1: return TersoffEnergyOfAtom(model, i);
    case 2: return TersoffEnergyOfAtom(model, i) + LennardJonesEnergyOfAtom(model, i);
    default: return LennardJonesEnergyOfAtom(model, i);
    }
}

double GroupEnergy(StructureRefinement& e, int g)
{
    const TMolecularModel model = ModelOf(e);
    double sum = 0.0;
    for (int i : SpecimenIndicesOfGroup(e, g))
        sum += AtomEnergy(e, model, i);
    return sum;
}

} // namespace structure_refinement_energy

double StructureBondEnergy(StructureRefinement& e)
{
    if (!e.mSpecimen)
        return 0.0;
    const TMolecularModel model = structure_refinement_energy::ModelOf(e);
    switch (e.mBondingPotentialType) {
    case 1: return TersoffEnergy(model);
    case 2: return TersoffEnergy(model) + LennardJonesEnergy(model);
    default: return LennardJonesEnergy(model);
    }
}

double GroupBondEnergyChange(StructureRefinement& e)
{
    const int g = e.mTrialGroup;
    if (!e.mSpecimen || g < 0 || g >= int(e.mRefinementList.groups.size()))
        return 0.0;
    const TRefinementGroup& group = e.mRefinementList.groups[std::size_t(g)];
    const int n = std::min(group.numInGroup, int(e.mGroupAtomsBeforeShift.size()));
    const double moved = structure_refinement_energy::GroupEnergy(e, g);
    if (e.mUseSymmetryElements) {
        // The basis atoms as they were, their copies regenerated, then back.
        std::vector<TAtom> now;
        for (int k = 0; k < n; ++k) {
            TAtom& atom = e.mBasisAtoms[std::size_t(group.atomIndex[std::size_t(k)])];
            now.push_back(atom);
            atom = e.mGroupAtomsBeforeShift[std::size_t(k)];
        }
        RegenerateFromBasis(e);
        const double before = structure_refinement_energy::GroupEnergy(e, g);
        for (int k = 0; k < n; ++k)
            e.mBasisAtoms[std::size_t(group.atomIndex[std::size_t(k)])] = now[std::size_t(k)];
        RegenerateFromBasis(e);
        return moved - before;
    }
    // The group as it was before the shift (exact, also where a value was clamped).
    std::vector<TAtom> now;
    for (int k = 0; k < n; ++k) {
        TAtom& atom = e.mSpecimen->atoms[group.atomIndex[std::size_t(k)]];
        now.push_back(atom);
        atom = e.mGroupAtomsBeforeShift[std::size_t(k)];
    }
    const double before = structure_refinement_energy::GroupEnergy(e, g);
    for (int k = 0; k < n; ++k)
        e.mSpecimen->atoms[group.atomIndex[std::size_t(k)]] = now[std::size_t(k)];
    return moved - before;
}

double RefinementBondValenceEnergy(StructureRefinement& e)
{
    if (!e.mSpecimen || !e.mCalculateBondStrengths || e.mBondStrengthList.empty()) {
        e.mBondValenceEnergy = 0.0;
        return 0.0;
    }
    const TMolecularModel atoms = structure_refinement_energy::ModelOf(e);
    TBondValenceModel model;
    model.atoms = &atoms;
    model.overallWeight = e.mBondValenceWeight;
    double cutoff = 0.0;
    for (const TBondStrength& s : e.mBondStrengthList) {
        TBondValenceEntry entry;
        entry.set = s.set;
        entry.active = s.active;
        entry.firstAtomNdx = s.firstAtomNdx;
        entry.valenceSum = s.valenceSum;
        entry.valenceTolerance = s.valenceTolerance;
        entry.bondParameter = s.bondValenceR0;
        entry.bondValenceBParameter = s.bondValenceBParameter;
        entry.weight = s.weight;
        model.table.push_back(entry);
        cutoff = std::max(cutoff, double(s.maxBondLength));
    }
    // Partners across a cell face count as near as their images.
    model.cell.periodic = true;
    for (int k = 0; k < 3; ++k) {
        double v[4] = {k == 0 ? 1.0 : 0.0, k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0, 0.0};
        e.mSpecimen->FractionalToCartesian(v);
        for (int j = 0; j < 3; ++j)
            model.cell.edges[k][j] = v[j];
    }
    const double shortest = std::min({e.mSpecimen->a, e.mSpecimen->b, e.mSpecimen->c});
    model.partners = FindBondPartners(atoms, model.cell, std::min(cutoff, 0.499 * shortest));
    double unweighted = 0.0;
    const double energy = BondValenceEnergy(model, &unweighted);
    e.mBondValenceEnergy = unweighted;
    return energy;
}

TOptimiserResult MinimizeMolecularEnergy(StructureRefinement& e, double forceConstant)
{
    TOptimiserResult result;
    if (!e.mSpecimen)
        return result;
    TMolecularModel model = structure_refinement_energy::ModelOf(e);
    const TOptimiserKind kind = e.mBondingPotentialType == 1   ? TOptimiserKind::Tersoff
                                : e.mBondingPotentialType == 2 ? TOptimiserKind::TersoffInBlocks
                                                               : TOptimiserKind::LennardJones;
    const TOptimiserLog log = e.mLogSink ? TOptimiserLog(e.mLogSink)
                                         : TOptimiserLog([](const QString& line) { AppendToLog(line); });
    result = OptimizeStructure(model, kind, forceConstant, log, &e.mStopRequested);
    StorePositions(*e.mSpecimen, model);
    return result;
}
