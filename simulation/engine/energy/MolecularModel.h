#pragma once
// The atoms as the chemical energies see them: Cartesian positions (Angstrom), atomic
// numbers, covalent radii and tag labels, with the optimum pair distances a script may
// set. Built from a specimen (SpecimenEnergy.h) or directly by tests.
#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// Depths of the pair well at the optimum distance, eV, where a pair's entry sets none:
// the pair energy that judges a structure, and the much shallower well of the pair
// forces that relax a specimen (they only keep atoms apart beside the Tersoff bonds).
constexpr double kLennardJonesEpsilon = 0.345;
constexpr double kPairForceEpsilon = 0.00239;

struct TBondLengthEntry {
    QString element1, element2;
    double distance = 0.0;  // Angstrom
    double extra = 0.0;     // kept with the entry, read by no energy
    std::optional<double> epsilon;  // none: the model's pairEpsilon
    bool inPlane = false;   // distance measured across the beam, without z
};

// The pair term of two atoms: 4 eps [(sigma/r)^12 - (sigma/r)^6], sigma = optimum / 2^(1/6).
struct TPairTerm {
    double sigma = 0.0;
    double epsilon = kLennardJonesEpsilon;
    bool inPlane = false;
};

struct TMolecularModel {
    std::vector<double> xyz;           // 3 per atom
    std::vector<int> atomicNumber;
    std::vector<double> radius;        // covalent radius, Angstrom
    std::vector<QByteArray> label;     // tag group of each atom
    bool useTagGroups = false;
    std::vector<TBondLengthEntry> bondLengths;
    double pairEpsilon = kLennardJonesEpsilon;  // well depth of pairs whose entry sets none
    // Pairs without an entry: none of them interact (a chemical table naming the
    // pairs that do), else they sit at the sum of their radii.
    bool listedPairsOnly = false;
    // The chemical bond table of the structure refinement that drives the structure
    // (weight as epsilon): when set, the pair forces are none and their energy the
    // table's pairs only, measured in space.
    std::optional<std::vector<TBondLengthEntry>> chemicalBonds;

    int Count() const { return int(atomicNumber.size()); }
    void AddAtom(int z, double x, double y, double zc, double covalentRadius, const QByteArray& tag = {});
    // The first bond-length entry whose elements match the pair in either order, else the
    // sum of the two radii.
    double OptimumBondLength(int i, int j) const;
    // The pair term of atoms i and j from the same entry; false when the pair has none.
    bool PairTermOf(int i, int j, TPairTerm& term) const;
    // The pair term of atoms i and j from the first chemical bond entry whose elements
    // match in either order; false when there is none.
    bool ChemicalBondTermOf(int i, int j, TPairTerm& term) const;
    // Adds an entry, or replaces the one whose pair matches in either order.
    void SetBondLength(const QString& element1, const QString& element2, double distance, double extra = 0.0);
};
