/*
 * Replaces the specimen's unit-cell atoms by random snapshots and can put the original atoms back.
 * Making a configuration first restores any saved structure, saves it again, rebuilds the site
 * groups, then draws atoms and shifts them before swapping the new array in. RestoreSavedAtoms
 * undoes exactly one such replacement, while RandomizeAtomPositions moves the present atoms in
 * place and saves nothing. All draws go through one generator, passed in or the thread's own, so a
 * seeded generator repeats a result only if the calls come in the same order.
 */
#include "simulation/engine/variants/SiteConfiguration.h"
#include "simulation/engine/variants/FrozenPhonon.h"

#include <chrono>
#include <cmath>

#include "core/Rounding.h"
#include "core/numerics/Random.h"
#include "simulation/engine/ZoneAxisCell.h"

// The reference belongs to the calling thread's generator, so use needs no lock as long as it is
// not handed to another thread.
std::mt19937_64& SiteConfigurationGenerator()
{
    // Seeded once: reseeding from a clock in whole seconds would repeat configurations.
    thread_local std::mt19937_64 generator = [] {
        std::random_device device;
        const auto now = std::uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count());
        // seed_seq keeps 32 bits of each value, so the clock count goes in as two halves.
        std::seed_seq seed{std::uint32_t(device()), std::uint32_t(device()), std::uint32_t(now),
                           std::uint32_t(now >> 32)};
        return std::mt19937_64(seed);
    }();
    return generator;
}

void SiteThermalShift(double B, std::mt19937_64& rng, double& dx, double& dy)
{
    // Independent normal components of the Debye-Waller width, as the frozen phonons
    // (FrozenPhonon.h says why not a random direction with a half-normal length).
    // ThermalDisplacementWidth also keeps a negative or NaN B from making NaN shifts.
    const double width = ThermalDisplacementWidth(std::isfinite(B) ? B : 0.0);
    // The distribution is local, so a normal value it may hold back is dropped and never carries
    // over to the next atom.
    std::normal_distribution<double> gauss(0.0, 1.0);
    dx = width * gauss(rng);
    dy = width * gauss(rng);
}

int SiteAtomByOccupancy(const std::vector<double>& occupancies, double r)
{
    for (size_t i = 0; i < occupancies.size(); ++i) {
        if (occupancies[i] >= r)
            return int(i);
        r -= occupancies[i];
    }
    return -1;
}

// The pointer leads into group.atoms and is valid only while that vector is unchanged.
const TAtom* PickSiteAtom(const TSpecimenSiteGroup& group, int index, std::mt19937_64& rng)
{
    const int count = int(group.atoms.size());
    if (index >= 0)
        return index < count ? &group.atoms[size_t(index)] : nullptr;
    // Returns without drawing, so a single-atom site does not advance the generator.
    if (count == 1)
        return &group.atoms.front();
    std::vector<double> occupancies;
    for (const TAtom& atom : group.atoms)
        occupancies.push_back(atom.occupancy);
    const int i = SiteAtomByOccupancy(occupancies, std::uniform_real_distribution<double>(0.0, 1.0)(rng));
    return i >= 0 ? &group.atoms[size_t(i)] : nullptr;
}

void TSpecimen::MakeSiteConfiguration(bool displace, bool onePerSite, std::mt19937_64* rng)
{
    // Always draw from the structure itself, never from an earlier configuration.
    if (fHasSavedAtoms)
        RestoreSavedAtoms();
    std::mt19937_64& generator = rng ? *rng : SiteConfigurationGenerator();

    // Saved before RebuildSiteGroups, so a restore brings back the groups as they were. A null
    // `atoms` gives an empty range.
    fSavedAtoms.assign(atoms, atoms + (atoms ? atomCount : 0));
    fSavedSiteGroups = siteGroups;
    fSavedUnitCellAtomCount = unitCellAtomCount;
    fHasSavedAtoms = true;

    RebuildSiteGroups(*this);
    std::vector<TAtom> chosen;
    if (onePerSite) {
        chosen.reserve(siteGroups.size());
        for (const TSpecimenSiteGroup& group : siteGroups)
            if (const TAtom* atom = PickSiteAtom(group, -1, generator)) {
                chosen.push_back(*atom);
                // The draw has already accounted for the occupancy; keeping the fraction would
                // weight the atom twice.
                chosen.back().occupancy = 1.0;
            }
    } else {
        chosen = fSavedAtoms;
    }
    if (displace)
        for (TAtom& atom : chosen) {
            double dx = 0.0, dy = 0.0;
            SiteThermalShift(atom.b, generator, dx, dy);
            // The shift is a length and x a fraction, so it is divided first, then wrapped: x =
            // 0.98 with dx = 0.12 and a = 4 gives 1.01, stored as 0.01.
            if (a > 0.0)
                atom.x = FractionalPart(atom.x + dx / a);
            if (b > 0.0)
                atom.y = FractionalPart(atom.y + dy / b);
        }

    // The new array is handed to ReplaceUnitCellAtoms and not freed here.
    TAtom* array = chosen.empty() ? nullptr : new TAtom[chosen.size()];
    for (size_t i = 0; i < chosen.size(); ++i)
        array[i] = chosen[i];
    ReplaceUnitCellAtoms(array, int(chosen.size()));
    unitCellAtomCount = atomCount;
}

// Returns false and changes nothing when no configuration is in place, so a second call is
// harmless.
bool TSpecimen::RestoreSavedAtoms()
{
    if (!fHasSavedAtoms)
        return false;
    TAtom* array = fSavedAtoms.empty() ? nullptr : new TAtom[fSavedAtoms.size()];
    for (size_t i = 0; i < fSavedAtoms.size(); ++i)
        array[i] = fSavedAtoms[i];
    ReplaceUnitCellAtoms(array, int(fSavedAtoms.size()));
    unitCellAtomCount = fSavedUnitCellAtomCount;
    // Set after the atoms are replaced, so the saved groups are the ones that remain.
    siteGroups = std::move(fSavedSiteGroups);
    numSiteGroups = int(siteGroups.size());
    fSavedAtoms.clear();
    fSavedSiteGroups.clear();
    fHasSavedAtoms = false;
    return true;
}

// The change is permanent unless a configuration was in place, whose restore also discards these
// shifts. A NaN, infinite or negative range is refused before an atom moves.
bool TSpecimen::RandomizeAtomPositions(float range, QString& error, std::mt19937_64* rng)
{
    if (!std::isfinite(range) || range < 0.0f) {
        error = QStringLiteral("The displacement range must be a number of at least 0 A, not %1").arg(double(range));
        return false;
    }
    std::mt19937_64& generator = rng ? *rng : SiteConfigurationGenerator();
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    for (int i = 0; atoms && i < atomCount; ++i) {
        TAtom& atom = atoms[i];
        // Azimuth, polar angle and length each drawn uniformly.
        double d[3] = {0.0, 0.0, 0.0};
        RandomDisplacement3D(double(range), [&] { return uniform(generator); }, &d[0], &d[1], &d[2]);
        // The shift is a Cartesian length, so it is added in Cartesian coordinates; added to the
        // fractions it would be skewed and scaled by the cell.
        double v[4] = {atom.x, atom.y, atom.z, 0.0};
        FractionalToCartesian(v);
        for (int k = 0; k < 3; ++k)
            v[k] += d[k];
        CartesianToFractional(v);
        atom.x = FractionalPart(v[0]);
        atom.y = FractionalPart(v[1]);
        atom.z = FractionalPart(v[2]);
    }
    return true;
}
