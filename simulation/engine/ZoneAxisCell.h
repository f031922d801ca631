#pragma once
// The simulation cell for a zone axis: the smallest cell of the source crystal whose c
// axis lies along the zone, with a* and b* the two shortest suitable reciprocal vectors
// of the zero-order Laue zone. All index arithmetic uses the source crystal's metric.
//
// The zone-reflection table is program-wide: each build overwrites it, and the
// transfer-function display reads the table of the last build. Interface thread only.
#include <QString>

#include <cstdint>
#include <vector>

#include "core/ValueTypes.h"
#include "microscope/CTFCurve.h"

class QIODevice;
class TCrystal;
class TSpecimen;

struct TZoneReflectionTable {
    static constexpr int kCapacity = 10000;
    int count = 0;
    TVector hkl[kCapacity];        // (h k l 0)
    float g2[kCapacity];           // |g|^2, 1/A^2
    float strength[kCapacity];     // filled only by ReflectionStrength callers
};

// The table of the last build.
TZoneReflectionTable& ZoneReflections();

// Builds the cell for zone (steps: copy the source cell, list and sort the zone
// reflections, shortcut for [0 0 1] of an alpha = beta = 90 degree cell, otherwise
// TransformCell and FillTransformedCell). When no cell is found the source cell is kept
// along [0 0 1] with the alert "Failed to find a suitable unit cell for the specified
// zoneaxis [%d,%d,%d]!". Callers rebuild the site groups afterwards.
void BuildZoneAxisCell(TSpecimen& specimen, const TVector& zone);
// Lowers the largest zone cell built (atoms; 0 restores the default of 100 000). The
// fuzz targets use it: a sanitized build spends minutes on a cell the program builds
// in a fraction of a second, and the refusal is the path worth reaching.
void SetZoneCellAtomLimit(std::int64_t atoms);
// The reflections (h k l) with hU + kV + lW = 0, two indices over -15..15.
void ComputeZoneReflections(const TSpecimen& specimen, const TVector& zone, TZoneReflectionTable& table);
// Shell sort by |g|^2 ascending (the order of equal entries is the procedure's).
void SortZoneReflections(TZoneReflectionTable& table);
// Chooses the reciprocal pair, sets the new cell and matrices and the integer search
// ranges ([min, max] per axis); false when no pair qualifies.
bool TransformCell(TSpecimen& specimen, const TZoneReflectionTable& table, int xRange[2], int yRange[2],
                   int zRange[2]);
// Searches the atoms of the new cell within the ranges, at most capacity of them.
void FillTransformedCell(TSpecimen& specimen, const int xRange[2], const int yRange[2], const int zRange[2],
                         int capacity);
// Kinematic |F| of one reflection of the specimen's cell times 47.874 / volume (V);
// s is |g| in 1/A.
float ReflectionStrength(const TSpecimen& specimen, float s, const TVector& hkl);
// The reflections the transfer-function display marks: the zone table of the
// specimen's zone axis (the program-wide table, sorted by length) copied into out,
// each entry with the potential amplitude of its source-crystal indices, computed
// over the source crystal's own cell up to and including the first entry of
// |g| >= 2 1/A (later entries hold 0). False (out untouched) when the zone lists
// no reflection.
bool FillZoneReflectionBars(TSpecimen& specimen, std::vector<TZoneReflection>& out);

// The printout of the cell (zone, lattice, matrices, scattering parameters, atoms,
// sampling): the file text and the log text (the same, less the header of the
// coordinate matrix).
QString ZoneAxisInformation(const TSpecimen& specimen, bool forFile);
// Writes the file text to printout and the log text to the log; nothing at all when
// printout is null (no printout file open).
void PrintZoneAxisInformation(const TSpecimen& specimen, QIODevice* printout);

// Site groups of the unit-cell atoms: an atom of occupancy exactly 1 opens a group;
// any other joins the first group within 1e-5 in x, y and z, else opens one.
void RebuildSiteGroups(TSpecimen& specimen);

// Re-deriving the specimen (see TSpecimen::SetCrystal for the full form).
void SetZoneAxisAndRebuild(TSpecimen& specimen, const TVector& zone);
void SetCompleteCell(TSpecimen& specimen, bool value);
// Sub-slicing on (value != 0) or off: a complete cell cut in two slices,
// rebuilt unless bounded (the STEM input dialog's "Subslice Potential").
void SetSubSlicingOptions(TSpecimen& specimen, int value);
