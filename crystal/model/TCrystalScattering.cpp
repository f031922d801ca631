// A crystal's own scattering factors: parameter records for its atom types, the
// electron scattering factor of one type, and structure factors of its cell.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "crystal/model/CellGeometry.h"
#include "crystal/model/TCrystal.h"

// The type arrays are copied into vectors before the parameter table is loaded. When either array
// is missing or the count is negative, types is 0 and the table is loaded with empty lists, so no
// null pointer is read.
void TCrystal::LoadScatteringFactors()
{
    std::vector<int> numbers;
    std::vector<std::string> symbols;
    const int types = (atomTypeNumbers && atomTypeSymbols) ? std::max<int>(0, atomTypeCount) : 0;
    numbers.reserve(static_cast<size_t>(types));
    symbols.reserve(static_cast<size_t>(types));
    for (int t = 0; t < types; ++t) {
        numbers.push_back(atomTypeNumbers[t]);
        // Type symbols are 8 bytes; never read past them.
        symbols.emplace_back(atomTypeSymbols[t], strnlen(atomTypeSymbols[t], 8));
    }
    scatteringParameters.Load(numbers, symbols, useElectronScatteringParameters, use5ParameterXRayFit);
}

// Refreshes only a table that already holds electron records; otherwise nothing happens here and
// LoadScatteringFactors has to be called for the first fill.
void TCrystal::ReloadScatteringFactors()
{
    if (scatteringParameters.HasElectronRecords())
        LoadScatteringFactors();
}

void TCrystal::DropScatteringFactors() { scatteringParameters.Clear(); }

double TCrystal::ScatteringFactor(float g2, int type, short atomicNumber, float B) const
{
    return scatteringParameters.ScatteringFactor(g2, type, atomicNumber, B);
}

// Copies the needed fields of each atom into a temporary list, so the caller may pass atoms other
// than the crystal's own. A null array or a count below 1 gives an empty list.
void TCrystal::StructureFactorSums(const TAtom* cellAtoms, int count, int h, int k, int l, double* re,
                                   double* im) const
{
    TCellGeometry cell;
    CrystalCellGeometry(*this, cell);
    std::vector<TScatteringAtom> list;
    list.reserve(static_cast<size_t>(std::max(0, count)));
    for (int i = 0; cellAtoms && i < count; ++i) {
        const TAtom& a = cellAtoms[i];
        list.push_back(TScatteringAtom{a.type, a.atomicNumber, a.x, a.y, a.z, a.b, a.occupancy});
    }
    scatteringParameters.StructureFactorSums(cell, list.data(), static_cast<int>(list.size()), h, k, l, re, im);
}

void TCrystal::StructureFactorSums(int h, int k, int l, double* re, double* im) const
{
    StructureFactorSums(atoms, atomCount, h, k, l, re, im);
}

double TCrystal::StructureFactorAmplitude(int h, int k, int l) const
{
    double re = 0, im = 0;
    StructureFactorSums(h, k, l, &re, &im);
    return std::sqrt(re * re + im * im);
}

float TCrystal::PotentialAmplitude(float g, const TVector& hkl) const
{
    // The negated comparison also catches a NaN volume, which would otherwise reach the division.
    if (!(volume > 0.0))
        return 0.0f;
    const float g2 = g * g;
    const float twoPi = 6.28318531f;
    double re = 0.0, im = 0.0;
    for (int i = 0; atoms && i < atomCount; ++i) {
        const TAtom& atom = atoms[i];
        const double f = ScatteringFactor(g2, int(atom.type), atom.atomicNumber, float(atom.b)) * atom.occupancy;
        // Coordinates are fractional, so h = 1 and x = 0.25 give a phase of pi/2: that atom adds
        // nothing to re and -f to im. The sign used for im drops out of the returned amplitude.
        const float phase = twoPi * float(hkl.x * atom.x + hkl.y * atom.y + hkl.z * atom.z);
        re += f * std::cos(phase);
        im -= f * std::sin(phase);
    }
    return float(std::sqrt(re * re + im * im) * 47.874 / volume);
}

void TCrystal::PotentialFourierCoefficient(float kilovolts, int h, int k, int l, float out[2]) const
{
    double re = 0, im = 0;
    StructureFactorSums(h, k, l, &re, &im);
    // asin(1) is pi/2, so this is pi in double precision.
    const double pi = 2.0 * std::asin(1.0);
    // A cell without volume has no potential to speak of; keep the result finite.
    const double factor = volume > 0.0 ? (1.0 + 0.0019569341 * kilovolts) / (pi * volume) : 0.0;
    out[0] = static_cast<float>(re * factor);
    out[1] = static_cast<float>(im * factor);
}
