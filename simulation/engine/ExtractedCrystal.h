#pragma once
// A specimen's simulation cell as a crystal of its own: the cell re-cut whole
// and sub-sliced, written in space group 1 with the beam along c (alpha =
// beta = 90 degrees), every atom at the place it has in the specimen.
#include <memory>

class TCrystal;
class TSpecimen;

// The new crystal (one cell drawn, seen along [0 0 1]); null when the
// specimen has no cell to take.
std::unique_ptr<TCrystal> MakeExtractedCrystal(const TSpecimen& specimen);
