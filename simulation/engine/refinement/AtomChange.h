#pragma once
// One trial of the structure refinement: which unit-cell atom of the
// refinement's specimen changes, and by how much. Plain value; any thread.
struct TAtomChange {
    int atom = -1;                  // index into the specimen's unit-cell atoms
    double dx = 0, dy = 0, dz = 0;  // shift of the fractional coordinates
    double dB = 0;                  // change of the Debye-Waller factor (A^2)
    double dOccupancy = 0;          // change of the occupancy
};
