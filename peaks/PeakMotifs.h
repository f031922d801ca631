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
// threshold: the smallest accepted normalised cross-correlation coefficient
// of motif and plane-corrected patch (-1 .. 1).
TPeakList* FindPeaksAlongLatticeWithMotif(TImage& image, const TLattice& lattice, const TImage& motif,
                                          float threshold);
