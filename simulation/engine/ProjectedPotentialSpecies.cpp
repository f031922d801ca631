/*
 * Groups a model's atoms into species and evaluates their scattering factors at a given g^2.
 * BuildPotentialSpecies makes one pass over the atoms, creates a species when a new combination of
 * type, atomic number and B turns up, and copies that type's coefficients into it. After that
 * Factor needs no tables, just the species' own numbers. AbsorptiveSpeciesFactors starts from
 * Factor and replaces its result when the complex tables can supply one.
 */
#include "simulation/engine/ProjectedPotentialSpecies.h"

#include <cmath>
#include <map>
#include <tuple>

#include "crystal/model/AtomTypes.h"
#include "simulation/stemcbed/ComplexScatteringFactor.h"

double TPotentialSpecies::Factor(double g2) const
{
    const double s2 = g2 / 4.0;
    // The electron form needs no separate temperature factor here, because BuildPotentialSpecies
    // has already added 2B/3 to the b coefficients.
    if (electron) {
        double f = 0.0;
        for (int i = 0; i < 4; ++i)
            f += a[i] * std::exp(-b[i] * s2);
        return f;
    }
    // The general expression below divides by s2, so g = 0 takes this branch, which has no
    // division.
    if (s2 == 0.0) {
        double sum = c;
        for (int i = 0; i < 5; ++i)
            sum += a[i] * b[i];
        return 0.023934 * sum;
    }
    double fx = c;
    for (int i = 0; i < 5; ++i)
        fx += a[i] * std::exp(-b[i] * s2);
    return std::exp(-(2.0 / 3.0) * B * s2) * 0.023934 * (zForMottBethe - fx) / s2;
}

std::vector<TPotentialSpecies> BuildPotentialSpecies(const TPotentialModel& model)
{
    std::vector<TPotentialSpecies> species;
    // Maps a key to a position in species rather than to a pointer, since push_back may move the
    // elements.
    std::map<std::tuple<int, int, double>, size_t> index;
    const TScatteringFactorSet* set = model.factors;
    // Without a factor set this is false and both coefficient branches below are skipped, so the
    // atoms are still grouped but their factor is 0.
    const bool electron = set && set->HasElectronRecords();
    for (size_t i = 0; i < model.atoms.size(); ++i) {
        const TPotentialAtom& atom = model.atoms[i];
        // B at single precision, as the structure file and the type numbering hold it.
        const double B = static_cast<float>(atom.B);
        const auto key = std::make_tuple(atom.type, atom.atomicNumber, B);
        auto it = index.find(key);
        if (it == index.end()) {
            TPotentialSpecies s;
            s.type = atom.type;
            s.atomicNumber = atom.atomicNumber;
            s.B = B;
            s.electron = electron;
            if (electron) {
                const auto& records = set->ElectronRecords();
                // Types count from 1, so type 3 reads records[2]. A type outside the table leaves
                // the coefficients at zero.
                if (atom.type >= 1 && atom.type <= static_cast<int>(records.size())) {
                    const TElectronScatteringParameters& p = records[atom.type - 1];
                    for (int g = 0; g < 4; ++g) {
                        s.a[g] = p.a[g];
                        s.b[g] = p.b[g] + (2.0 / 3.0) * B;
                    }
                }
            } else if (set) {
                const auto& records = set->XRayRecords();
                if (atom.type >= 1 && atom.type <= static_cast<int>(records.size())) {
                    const TXRayScatteringParameters& p = records[atom.type - 1];
                    for (int g = 0; g < 5; ++g) {
                        s.a[g] = p.a[g];
                        s.b[g] = p.b[g];
                    }
                    s.c = p.c;
                    s.zForMottBethe =
                        (atom.atomicNumber >= 1 && atom.atomicNumber <= kElementTableSize) ? atom.atomicNumber : 0;
                }
            }
            // species.size() is taken before the push_back, so it is the position the new species
            // is about to get.
            it = index.emplace(key, species.size()).first;
            species.push_back(s);
        }
        species[it->second].atoms.push_back(static_cast<int>(i));
        species[it->second].occupancySum += atom.occupancy;
    }
    return species;
}

void AbsorptiveSpeciesFactors(const TPotentialSpecies& species, double g2, float kilovolts, double* F, double* Fabs)
{
    *F = species.Factor(g2);
    *Fabs = 0.0;
    if (species.B > 2.0 || species.B < 0.001)
        return;
    // The call writes to locals, so a failing call cannot disturb the ordinary values already
    // stored in the outputs. It takes s = g / 2: g2 = 0.16 gives 0.2.
    double re = 0.0, ab = 0.0;
    if (CalculateComplexScatteringFactorZ(species.atomicNumber, species.B, std::sqrt(g2) / 2.0, kilovolts, &re, &ab) ==
        0) {
        *F = re;
        *Fabs = ab;
    }
}
