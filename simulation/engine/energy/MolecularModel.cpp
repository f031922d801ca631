#include "simulation/engine/energy/MolecularModel.h"
#include "crystal/model/AtomTypes.h"
#include <cmath>

void TMolecularModel::AddAtom(int z, double x, double y, double zc, double covalentRadius, const QByteArray& tag)
{
    xyz.insert(xyz.end(), {x, y, zc});
    atomicNumber.push_back(z);
    radius.push_back(covalentRadius);
    label.push_back(tag);
}

namespace molecular_model {
bool SamePair(const TBondLengthEntry& e, int z1, int z2)
{
    const int a = AtomicNumberFromSymbol(e.element1.toLatin1().constData());
    const int b = AtomicNumberFromSymbol(e.element2.toLatin1().constData());
    return a > 0 && b > 0 && ((a == z1 && b == z2) || (a == z2 && b == z1));
}
} // namespace molecular_model

double TMolecularModel::OptimumBondLength(int i, int j) const
{
    const int zi = atomicNumber[size_t(i)], zj = atomicNumber[size_t(j)];
    for (const TBondLengthEntry& e : bondLengths)
        if (molecular_model::SamePair(e, zi, zj))
            return e.distance;
    return radius[size_t(i)] + radius[size_t(j)];
}

bool TMolecularModel::PairTermOf(int i, int j, TPairTerm& term) const
{
    const int zi = atomicNumber[size_t(i)], zj = atomicNumber[size_t(j)];
    for (const TBondLengthEntry& e : bondLengths)
        if (molecular_model::SamePair(e, zi, zj)) {
            term = {e.distance / std::pow(2.0, 1.0 / 6.0), e.epsilon.value_or(pairEpsilon), e.inPlane};
            return true;
        }
    if (listedPairsOnly)
        return false;
    term = {(radius[size_t(i)] + radius[size_t(j)]) / std::pow(2.0, 1.0 / 6.0), pairEpsilon, false};
    return true;
}

void TMolecularModel::SetBondLength(const QString& element1, const QString& element2, double distance, double extra)
{
    TBondLengthEntry entry;
    entry.element1 = element1;
    entry.element2 = element2;
    entry.distance = distance;
    entry.extra = extra;
    const int a = AtomicNumberFromSymbol(element1.toLatin1().constData());
    const int b = AtomicNumberFromSymbol(element2.toLatin1().constData());
    for (TBondLengthEntry& e : bondLengths)
        if (molecular_model::SamePair(e, a, b)) {
            e = entry;
            return;
        }
    bondLengths.push_back(entry);
}
