#pragma once
// The atoms as the chemical energies see them: Cartesian positions (Angstrom), atomic
// numbers, covalent radii and tag labels, with the optimum pair distances a script may
// set. Built from a specimen (SpecimenEnergy.h) or directly by tests.
#include <QByteArray>
#include <QString>
#include <vector>

struct TBondLengthEntry {
    QString element1, element2;
    double distance = 0.0;  // Angstrom
    double extra = 0.0;     // kept with the entry, read by no energy
};

struct TMolecularModel {
    std::vector<double> xyz;           // 3 per atom
    std::vector<int> atomicNumber;
    std::vector<double> radius;        // covalent radius, Angstrom
    std::vector<QByteArray> label;     // tag group of each atom
    bool useTagGroups = false;
    std::vector<TBondLengthEntry> bondLengths;

    int Count() const { return int(atomicNumber.size()); }
    void AddAtom(int z, double x, double y, double zc, double covalentRadius, const QByteArray& tag = {});
    // The first bond-length entry whose elements match the pair in either order, else the
    // sum of the two radii.
    double OptimumBondLength(int i, int j) const;
    // Adds an entry, or replaces the one whose pair matches in either order.
    void SetBondLength(const QString& element1, const QString& element2, double distance, double extra = 0.0);
};
