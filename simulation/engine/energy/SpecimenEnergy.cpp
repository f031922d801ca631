/*
 * Carries a specimen's atoms through a relaxation and back. The fractional coordinates become a
 * Cartesian model, OptimizeStructure moves that model, and the result is written over the same
 * atoms; the three Optimize members differ only in the energy kind and force constant they pass.
 * Separately, ResetToP1Basis makes the current atoms the basis, with the identity as the only
 * counted operator.
 */
#include "simulation/engine/energy/SpecimenEnergy.h"
#include "core/Alerts.h"
#include "core/Rounding.h"
#include "crystal/model/SymmetryOperators.h"
#include "simulation/engine/TSpecimen.h"
#include <cstring>

TMolecularModel MolecularModelOf(TSpecimen& specimen, const std::vector<TBondLengthEntry>& bondLengths)
{
    TMolecularModel model;
    model.useTagGroups = specimen.useTagGroups;
    model.bondLengths = bondLengths;
    for (int i = 0; i < specimen.atomCount; ++i) {
        const TAtom& a = specimen.atoms[i];
        double v[4] = {a.x, a.y, a.z, 0.0};
        specimen.FractionalToCartesian(v);
        // A label may fill its whole array without a terminating zero, so the length search is
        // bounded.
        model.AddAtom(a.atomicNumber, v[0], v[1], v[2], a.radius,
                      QByteArray(a.label, int(strnlen(a.label, TAtom::kLabelSize))));
    }
    return model;
}

void StorePositions(TSpecimen& specimen, const TMolecularModel& model)
{
    // Atoms are matched by index alone, so the model must keep the order in which MolecularModelOf
    // added them.
    const int n = std::min(specimen.atomCount, model.Count());
    for (int i = 0; i < n; ++i) {
        double v[4] = {model.xyz[3 * size_t(i)], model.xyz[3 * size_t(i) + 1], model.xyz[3 * size_t(i) + 2], 0.0};
        specimen.CartesianToFractional(v);
        TAtom& a = specimen.atoms[i];
        // An atom that left the cell re-enters at the opposite face: 1.02 is stored as 0.02.
        a.x = FractionalPart(v[0]);
        a.y = FractionalPart(v[1]);
        a.z = FractionalPart(v[2]);
    }
}

namespace specimen_energy {

TOptimiserResult RelaxSpecimen(TSpecimen& specimen, TOptimiserKind kind, double forceConstant,
                               const TOptimiserLog& log)
{
    TMolecularModel model = MolecularModelOf(specimen, specimen.bondLengths);
    model.pairEpsilon = kPairForceEpsilon;
    // Only the pair relaxation answers to a refinement's table; the pairs between
    // Tersoff blocks stay the plain ones.
    if (kind == TOptimiserKind::LennardJones && specimen.refinementBondTable)
        model.chemicalBonds = specimen.refinementBondTable();
    // Without a caller's log the lines go to the application log.
    const TOptimiserLog sink = log ? log : TOptimiserLog([](const QString& line) { AppendToLog(line); });
    const TOptimiserResult result = OptimizeStructure(model, kind, forceConstant, sink);
    StorePositions(specimen, model);
    return result;
}

} // namespace specimen_energy

TOptimiserResult TSpecimen::OptimizeLennardJones(const TOptimiserLog& log)
{
    return specimen_energy::RelaxSpecimen(*this, TOptimiserKind::LennardJones, 0.0, log);
}

TOptimiserResult TSpecimen::OptimizeTersoff(double forceConstant, const TOptimiserLog& log)
{
    return specimen_energy::RelaxSpecimen(*this, TOptimiserKind::Tersoff, forceConstant, log);
}

TOptimiserResult TSpecimen::OptimizeTersoffInBlocks(double forceConstant, const TOptimiserLog& log)
{
    return specimen_energy::RelaxSpecimen(*this, TOptimiserKind::TersoffInBlocks, forceConstant, log);
}

void TSpecimen::ResetToP1Basis()
{
    const int n = atomCount;
    if (basisAtomCount != n || !basisAtoms) {
        delete[] basisAtoms;
        // At least one element is allocated, so the pointer is set even for a specimen without
        // atoms.
        basisAtoms = new TAtom[size_t(std::max(n, 1))]();
        basisAtomCount = n;
    }
    // The operator text is rewritten only if needed; its parsed form must follow it, where that
    // array exists.
    if (spaceGroup > 1 || operatorCount != 1) {
        spaceGroup = 1;
        operatorCount = 1;
        std::memset(operatorTexts[0], 0, sizeof(operatorTexts[0]));
        std::strncpy(operatorTexts[0], "x,y,z", sizeof(operatorTexts[0]) - 1);
        if (operators)
            ParseSymmetryOperator(operatorTexts[0], operators[0]);
    }
    for (int i = 0; i < n; ++i)
        basisAtoms[i] = atoms[i];
}
