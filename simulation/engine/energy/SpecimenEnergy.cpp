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
        model.AddAtom(a.atomicNumber, v[0], v[1], v[2], a.radius,
                      QByteArray(a.label, int(strnlen(a.label, TAtom::kLabelSize))));
    }
    return model;
}

void StorePositions(TSpecimen& specimen, const TMolecularModel& model)
{
    const int n = std::min(specimen.atomCount, model.Count());
    for (int i = 0; i < n; ++i) {
        double v[4] = {model.xyz[3 * size_t(i)], model.xyz[3 * size_t(i) + 1], model.xyz[3 * size_t(i) + 2], 0.0};
        specimen.CartesianToFractional(v);
        TAtom& a = specimen.atoms[i];
        a.x = FractionalPart(v[0]);
        a.y = FractionalPart(v[1]);
        a.z = FractionalPart(v[2]);
    }
}

TOptimiserResult OptimizeSpecimen(TSpecimen& specimen, TOptimiserKind kind, double forceConstant,
                                  const std::vector<TBondLengthEntry>& bondLengths, const TOptimiserLog& log)
{
    TMolecularModel model = MolecularModelOf(specimen, bondLengths);
    const TOptimiserLog sink = log ? log : TOptimiserLog([](const QString& line) { AppendToLog(line); });
    const TOptimiserResult result = OptimizeStructure(model, kind, forceConstant, sink);
    StorePositions(specimen, model);
    ResetToP1Basis(specimen);
    return result;
}

void ResetToP1Basis(TSpecimen& specimen)
{
    const int n = specimen.atomCount;
    if (specimen.basisAtomCount != n || !specimen.basisAtoms) {
        delete[] specimen.basisAtoms;
        specimen.basisAtoms = new TAtom[size_t(std::max(n, 1))]();
        specimen.basisAtomCount = n;
    }
    if (specimen.spaceGroup > 1 || specimen.operatorCount != 1) {
        specimen.spaceGroup = 1;
        specimen.operatorCount = 1;
        std::memset(specimen.operatorTexts[0], 0, sizeof(specimen.operatorTexts[0]));
        std::strncpy(specimen.operatorTexts[0], "x,y,z", sizeof(specimen.operatorTexts[0]) - 1);
        if (specimen.operators)
            ParseSymmetryOperator(specimen.operatorTexts[0], specimen.operators[0]);
    }
    for (int i = 0; i < n; ++i)
        specimen.basisAtoms[i] = specimen.atoms[i];
}
