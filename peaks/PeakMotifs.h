#pragma once
// Average peak shapes (motifs): patches cut around many peaks, freed of
// their background plane, cleaned and normalised to zero mean and unit
// norm; and the lattice-point search that keeps points matching a motif.
#include <cstdint>

class TImage;
class TLattice;
class TPeakArray;
class TPeakList;

// The sum of the last lattice motif before its mean was removed.
extern float MotifSumNormaliser;

// size 0: from the lattice (or 10 without one); else a half side of 2 size.
TImage* CreateAveragePeakMotif(TImage& image, const TLattice* lattice, const TPeakArray& peaks, std::int16_t size);
TImage* CreateLatticePeakMotif(TImage& image, const TLattice& lattice, const TPeakArray& peaks, std::int16_t size);
TImage* AveragePeakFromFittedPeaks(TImage& image, const TImage& fittedPeaks, const TLattice* lattice);
// threshold: the largest circular cross-correlation sum of motif and
// plane-corrected patch must exceed it (not divided by the patch's norm: with
// a unit-norm motif it is in the image's intensity units). Null when no
// lattice point matched.
TPeakList* FindPeaksAlongLatticeWithMotif(TImage& image, const TLattice& lattice, const TImage& motif,
                                          float threshold);
