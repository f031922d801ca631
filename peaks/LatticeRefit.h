#pragma once
// The repeated lattice fit of the fit-lattice commands: each pass assigns
// the peaks to the lattice points of the previous pass, so the fit is run
// until its RMS residual changes by no more than 0.001 (the first pass is
// compared with 10). A fit whose residual keeps changing stops after
// maxPasses; a fit that cannot be made stops at once with its reason.
//
// A plane lattice grows from its origin outward: first the peaks within a
// few lattice points of the origin are fitted, then ever wider rings, each
// time re-indexed with the improved vectors, and last all peaks. A start a
// little off (1 % is 1 lattice point at index 100) so settles on the lattice
// the peaks show instead of a neighbouring one.
//
// A fit whose peaks lie no closer to the lattice points than peaks thrown at
// random would (too few peaks within the tolerance, or an RMS residual near
// that of a uniform spread) has failed: the lattice goes back to where it
// started and the outcome says why.
#include <QString>

class TLattice;
class TPeakArray;

struct TLatticeFitOutcome {
    float rms = 0.0f;  // of the last pass
    int passes = 0;
    int peaksUsed = 0;    // peaks the last residual was taken over
    int peaksOffered = 0; // peaks given to the fit
    bool converged = false;
    int stages = 0; // rings of the growing fit, the last one over all peaks
    QString error;  // empty unless a pass failed, no peak was used or the fit failed
};

TLatticeFitOutcome RefitLattice(TLattice* lattice, const TPeakArray* peaks, float tolerance, int maxPasses = 50);
// The log line of a finished fit: its RMS residual, the peaks it was taken
// over and the passes, so a fit that settled on a wrong lattice (a large
// residual, few peaks) shows. Empty for a fit that failed.
QString DescribeLatticeFit(const TLatticeFitOutcome& outcome);

// Every value of a lattice (origin, vectors, spans, counts, handle, owner
// image, units) from another; the object's own place in its window stays.
void CopyLatticeValues(const TLattice& from, TLattice* to);
