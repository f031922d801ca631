#pragma once
// The repeated lattice fit of the fit-lattice commands: each pass assigns
// the peaks to the lattice points of the previous pass, so the fit is run
// until its RMS residual changes by no more than 0.001 (the first pass is
// compared with 10). A fit whose residual keeps changing stops after
// maxPasses; a fit that cannot be made stops at once with its reason.
#include <QString>

class TLattice;
class TPeakArray;

struct TLatticeFitOutcome {
    float rms = 0.0f;  // of the last pass
    int passes = 0;
    int peaksUsed = 0;    // peaks the last residual was taken over
    int peaksOffered = 0; // peaks given to the fit
    bool converged = false;
    QString error; // empty unless a pass failed or no peak was used
};

TLatticeFitOutcome RefitLattice(TLattice* lattice, const TPeakArray* peaks, float tolerance, int maxPasses = 50);
// The log line of a finished fit: its RMS residual, the peaks it was taken
// over and the passes, so a fit that settled on a wrong lattice (a large
// residual, few peaks) shows. Empty for a fit that failed.
QString DescribeLatticeFit(const TLatticeFitOutcome& outcome);

// Every value of a lattice (origin, vectors, spans, counts, handle, owner
// image, units) from another; the object's own place in its window stays.
void CopyLatticeValues(const TLattice& from, TLattice* to);
