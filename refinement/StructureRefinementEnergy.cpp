// The refinement's chemical tests and relaxations through the molecular
// energies of the simulation engine (one home for them): the bond table
// becomes the model's pair terms, the bond-valence table the entries of the
// bond-valence energy.
#include "refinement/StructureRefinementRun.h"
#include "refinement/RefinementSymmetry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Alerts.h"
#include "crystal/model/TAtom.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/energy/MolecularEnergy.h"
#include "simulation/engine/energy/SpecimenEnergy.h"
#include "simulation/engine/refinement/BondValence.h"

std::vector<TBondLengthEntry> ChemicalBondEntries(const StructureRefinement& e)
{
    std::vector<TBondLengthEntry> out;
    const int n = std::clamp<int>(e.mChemicalBondData.numberOfBonds, 0, kMaxChemicalBonds);
    for (int i = 0; i < n; ++i) {
        const TChemicalBond& b = e.mChemicalBondData.bonds[std::size_t(i)];
        const char* s1 = ElementSymbolFor(b.typeAtom1);
        const char* s2 = ElementSymbolFor(b.typeAtom2);
        if (!s1 || !s2 || !(b.optimumDistance > 0.0f) || !std::isfinite(b.weight))
            continue;
        bool seen = false;
        for (const TBondLengthEntry& x : out)
            seen = seen || ((x.element1 == QLatin1String(s1) && x.element2 == QLatin1String(s2)) ||
                            (x.element1 == QLatin1String(s2) && x.element2 == QLatin1String(s1)));
        if (seen)
            continue;
        TBondLengthEntry entry;
        entry.element1 = QString::fromLatin1(s1);
        entry.element2 = QString::fromLatin1(s2);
        entry.distance = double(b.optimumDistance);
        entry.epsilon = double(b.weight);
        entry.inPlane = !b.use3Ddistance;
        out.push_back(entry);
    }
    return out;
}

namespace structure_refinement_energy {

// Only the pairs the table names interact.
TMolecularModel ModelOf(StructureRefinement& e)
{
    TMolecularModel model = MolecularModelOf(*e.mSpecimen, ChemicalBondEntries(e));
    model.useTagGroups = e.useRefineTagGroups;
    model.listedPairsOnly = true;
    return model;
}

// One pair term for every two elements of the model.
void SetEveryPair(TMolecularModel& model, double optimumDistance, double epsilon)
{
    std::vector<int> elements;
    for (int z : model.atomicNumber)
        if (std::find(elements.begin(), elements.end(), z) == elements.end())
            elements.push_back(z);
    model.bondLengths.clear();
    for (std::size_t a = 0; a < elements.size(); ++a)
        for (std::size_t b = a; b < elements.size(); ++b) {
            const char* s1 = ElementSymbolFor(elements[a]);
            const char* s2 = ElementSymbolFor(elements[b]);
            if (!s1 || !s2)
                continue;
            TBondLengthEntry entry;
            entry.element1 = QString::fromLatin1(s1);
            entry.element2 = QString::fromLatin1(s2);
            entry.distance = optimumDistance;
            entry.epsilon = epsilon;
            model.bondLengths.push_back(entry);
        }
}

// The pairs the minimisation relaxes, always measured in space: the table's
// pairs when the structure has several elements; one element takes the first
// entry for all its pairs, or the default pair when the table is empty. The
// block-wise potential holds its blocks apart with the carbon interlayer pair.
TMolecularModel MinimisationModelOf(StructureRefinement& e)
{
    constexpr double kTwoToASixth = 1.122462048309373;
    TMolecularModel model = ModelOf(e);
    if (e.mBondingPotentialType == 2) {
        SetEveryPair(model, 3.412 * kTwoToASixth, 0.00239);
        return model;
    }
    for (TBondLengthEntry& entry : model.bondLengths)
        entry.inPlane = false;
    const auto& z = model.atomicNumber;
    const bool oneElement = !z.empty() && std::all_of(z.begin(), z.end(), [&](int v) { return v == z.front(); });
    if (oneElement) {
        if (model.bondLengths.empty())
            SetEveryPair(model, 2.644 * kTwoToASixth, kLennardJonesEpsilon);
        else
            SetEveryPair(model, model.bondLengths.front().distance,
                         model.bondLengths.front().epsilon.value_or(model.pairEpsilon));
    }
    return model;
}

double GroupEnergy(StructureRefinement& e, int g)
{
    const TMolecularModel model = ModelOf(e);
    const std::vector<int> atoms = SpecimenIndicesOfGroup(e, g);
    // One neighbour list per potential for the whole group; summed atom by atom as before.
    std::vector<double> tersoff, pairs;
    if (e.mBondingPotentialType == 1 || e.mBondingPotentialType == 2)
        tersoff = TersoffEnergiesOfAtoms(model, atoms);
    if (e.mBondingPotentialType != 1)
        pairs = LennardJonesEnergiesOfAtoms(model, atoms);
    double sum = 0.0;
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        switch (e.mBondingPotentialType) {
        case 1: sum += tersoff[k]; break;
        case 2: sum += tersoff[k] + pairs[k]; break;
        default: sum += pairs[k]; break;
        }
    }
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

namespace structure_refinement_energy {

// Runs what() with the trial group's atoms put back as they were before the
// shift (exact, also where a value was clamped; in the symmetry view the
// basis atoms, their copies regenerated), then restores the shifted group.
template <class F>
auto WithGroupAsBefore(StructureRefinement& e, const TRefinementGroup& group, F what)
{
    const int n = std::min(group.numInGroup, int(e.mGroupAtomsBeforeShift.size()));
    TAtom* atoms = e.mUseSymmetryElements ? e.mBasisAtoms.data() : e.mSpecimen->atoms;
    std::vector<TAtom> now;
    for (int k = 0; k < n; ++k) {
        TAtom& atom = atoms[group.atomIndex[std::size_t(k)]];
        now.push_back(atom);
        atom = e.mGroupAtomsBeforeShift[std::size_t(k)];
    }
    if (e.mUseSymmetryElements)
        RegenerateFromBasis(e);
    const auto result = what();
    for (int k = 0; k < n; ++k)
        atoms[group.atomIndex[std::size_t(k)]] = now[std::size_t(k)];
    if (e.mUseSymmetryElements)
        RegenerateFromBasis(e);
    return result;
}

// Atoms within maxBondDistance of specimen atom i, across cell faces as in
// the crystal; with tag groups only atoms of i's tag count.
int ContactCount(StructureRefinement& e, int i)
{
    TSpecimen& s = *e.mSpecimen;
    const TAtom& a = s.atoms[i];
    const double limit2 = e.maxBondDistance * e.maxBondDistance;
    int count = 0;
    for (int j = 0; j < s.atomCount; ++j) {
        if (j == i)
            continue;
        const TAtom& b = s.atoms[j];
        if (e.useRefineTagGroups && strncmp(a.label, b.label, TAtom::kLabelSize) != 0)
            continue;
        double d[4] = {b.x - a.x, b.y - a.y, b.z - a.z, 0.0};
        for (int k = 0; k < 3; ++k)
            d[k] -= std::floor(d[k] + 0.5);
        s.FractionalToCartesian(d);
        if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] <= limit2)
            ++count;
    }
    return count;
}

} // namespace structure_refinement_energy

double GroupBondEnergyChange(StructureRefinement& e)
{
    using namespace structure_refinement_energy;
    const int g = e.mTrialGroup;
    if (!e.mSpecimen || g < 0 || g >= int(e.mRefinementList.groups.size()))
        return 0.0;
    const TRefinementGroup& group = e.mRefinementList.groups[std::size_t(g)];
    const double moved = GroupEnergy(e, g);
    return moved - WithGroupAsBefore(e, group, [&] { return GroupEnergy(e, g); });
}

bool TrialKeepsContacts(StructureRefinement& e)
{
    using namespace structure_refinement_energy;
    const int g = e.mTrialGroup;
    if (!e.mSpecimen || !e.keepAtLeastOneBond || e.numBondsToMaintain < 1 || !(e.maxBondDistance > 0.0) || g < 0 ||
        g >= int(e.mRefinementList.groups.size()))
        return true;
    const std::vector<int> moved = SpecimenIndicesOfGroup(e, g);
    std::vector<int> after;
    bool short_ = false;
    for (int i : moved) {
        after.push_back(ContactCount(e, i));
        short_ = short_ || after.back() < e.numBondsToMaintain;
    }
    if (!short_)
        return true;
    // An atom that had fewer contacts to begin with may move as long as it loses none.
    const TRefinementGroup& group = e.mRefinementList.groups[std::size_t(g)];
    const std::vector<int> before = WithGroupAsBefore(e, group, [&] {
        std::vector<int> counts;
        for (int i : moved)
            counts.push_back(ContactCount(e, i));
        return counts;
    });
    for (std::size_t k = 0; k < moved.size() && k < before.size(); ++k)
        if (after[k] < e.numBondsToMaintain && after[k] < before[k])
            return false;
    return true;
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
    TMolecularModel model = structure_refinement_energy::MinimisationModelOf(e);
    const TOptimiserKind kind = e.mBondingPotentialType == 1   ? TOptimiserKind::Tersoff
                                : e.mBondingPotentialType == 2 ? TOptimiserKind::TersoffInBlocks
                                                               : TOptimiserKind::LennardJones;
    const TOptimiserLog log = e.mLogSink ? TOptimiserLog(e.mLogSink)
                                         : TOptimiserLog([](const QString& line) { AppendToLog(line); });
    result = OptimizeStructure(model, kind, forceConstant, log, &e.mStopRequested);
    StorePositions(*e.mSpecimen, model);
    return result;
}
