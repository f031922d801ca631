#pragma once
// A specimen written out as short ".at" structure files in space group 1: the
// whole simulation cell, or one file per slab of equal thickness along c. The
// files carry the simulation's microscope so each opens as a simulation of its
// own. Headless; the commands ask for names and report the messages.
//
// Lengths in Angstrom. Not thread-safe (reads the specimen and simulation).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "crystal/model/TAtom.h"

class TSimulation;
class TSpecimen;

// The file text for the cell of `specimen` with `atoms` (fractional in that cell),
// the third cell length replaced by cLength. thickness is the single thickness line;
// sliceFile writes "0" bounds, else the unit-cell bounds line.
QByteArray FormatSpecimenStructureFile(const TSpecimen& specimen, const TSimulation& sim,
                                       const std::vector<TAtom>& atoms, double cLength, double thickness,
                                       bool sliceFile);

// The whole cell; path gets ".at" when it has no suffix. False with a message.
bool WriteSpecimenUnitCell(const TSpecimen& specimen, const TSimulation& sim, QString& path, QString& error);

// The atoms of slab j of n (z measured within the slab) from atoms sorted by z;
// placed atoms get inclusion 0. Slab j covers heights [j t, (j + 1) t) of c with a
// tolerance of 1e-4 A at both ends.
std::vector<TAtom> TakeSliceAtoms(std::vector<TAtom>& sortedAtoms, double c, int n, int j);

struct TSliceFilesResult {
    QStringList paths;   // written, in slab order
    int leftOver = 0;    // atoms no slab took
};

// One file per slab of `source`'s cell: folder + "/" + base + "_" + j + ".at", cell
// a, b, c/n; thickness line sim.mThicknessEnd. Stops at the first file that cannot be
// written (false, the message names it; files already written stay).
bool WriteSpecimenSliceFiles(const TSpecimen& source, const TSimulation& sim, int n, const QString& folder,
                             const QString& base, TSliceFilesResult& result, QString& error);
// The paths WriteSpecimenSliceFiles would write.
QStringList SliceFilePaths(const QString& folder, const QString& base, int n);
