/*
 * Stores atoms in parallel arrays and works out, for two atoms, the distance and well depth of
 * their pair term. Lookups go by element, not by atom, and scan a table from the front, so an
 * earlier entry hides a later one for the same elements. Two of them read bondLengths and can fall
 * back on the radii; the chemical bond lookup reads its own table and has no fallback.
 */
#include "simulation/engine/energy/MolecularModel.h"
#include "crystal/model/AtomTypes.h"
#include <cmath>

void TMolecularModel::AddAtom(int z, double x, double y, double zc, double covalentRadius, const QByteArray& tag)
{
    // The four arrays share one atom index, so each call must extend all of them.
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
    // A symbol without a positive atomic number matches nothing, not even atoms numbered 0.
    return a > 0 && b > 0 && ((a == z1 && b == z2) || (a == z2 && b == z1));
}

// The first entry for the elements of atoms i and j, in either order.
const TBondLengthEntry* FirstEntryOf(const std::vector<TBondLengthEntry>& entries, const TMolecularModel& m, int i,
                                     int j)
{
    const int zi = m.atomicNumber[size_t(i)], zj = m.atomicNumber[size_t(j)];
    for (const TBondLengthEntry& e : entries)
        if (SamePair(e, zi, zj))
            return &e;
    return nullptr;
}

double TwoToASixth() { return std::pow(2.0, 1.0 / 6.0); }
} // namespace molecular_model

double TMolecularModel::OptimumBondLength(int i, int j) const
{
    if (const TBondLengthEntry* e = molecular_model::FirstEntryOf(bondLengths, *this, i, j))
        return e->distance;
    // Applies under listedPairsOnly too, although PairTermOf then gives the same pair no term.
    return radius[size_t(i)] + radius[size_t(j)];
}

bool TMolecularModel::PairTermOf(int i, int j, TPairTerm& term) const
{
    using molecular_model::TwoToASixth;
    if (const TBondLengthEntry* e = molecular_model::FirstEntryOf(bondLengths, *this, i, j)) {
        // The well is deepest at 2^(1/6) sigma, so the division puts the minimum at the entry's
        // distance: 1.42 gives sigma of about 1.265.
        term = {e->distance / TwoToASixth(), e->epsilon.value_or(pairEpsilon), e->inPlane};
        return true;
    }
    if (listedPairsOnly)
        return false;
    term = {(radius[size_t(i)] + radius[size_t(j)]) / TwoToASixth(), pairEpsilon, false};
    return true;
}

bool TMolecularModel::ChemicalBondTermOf(int i, int j, TPairTerm& term) const
{
    if (!chemicalBonds)
        return false;
    const TBondLengthEntry* e = molecular_model::FirstEntryOf(*chemicalBonds, *this, i, j);
    if (!e)
        return false;
    // The entry's own inPlane flag is ignored here.
    term = {e->distance / molecular_model::TwoToASixth(), e->epsilon.value_or(pairEpsilon), false};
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
            // Replaces the whole entry, so an epsilon or inPlane set on it earlier returns to its
            // default.
            e = entry;
            return;
        }
    bondLengths.push_back(entry);
}
