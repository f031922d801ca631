#include "peaks/LatticeRefit.h"

#include <cmath>

#include "peaks/LatticeFitting.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"

TLatticeFitOutcome RefitLattice(TLattice* lattice, const TPeakArray* peaks, float tolerance, int maxPasses)
{
    TLatticeFitOutcome out;
    if (!lattice || !peaks || peaks->GetCount() == 0) {
        out.error = QStringLiteral("There are no peaks to fit the lattice to");
        return out;
    }
    out.peaksOffered = peaks->GetCount();
    double previous = 10.0;
    while (out.passes < maxPasses) {
        QString error;
        const float d = FitLatticeToPeaks(lattice, peaks, tolerance, &error, &out.peaksUsed);
        ++out.passes;
        if (!error.isEmpty()) {
            out.error = error;
            return out;
        }
        out.rms = d;
        if (!(std::fabs(double(d) - previous) > 0.001)) {
            out.converged = std::isfinite(d);
            return out;
        }
        previous = d;
    }
    out.error = QStringLiteral("The lattice fit did not settle after %1 passes").arg(maxPasses);
    return out;
}

QString DescribeLatticeFit(const TLatticeFitOutcome& outcome)
{
    if (!outcome.error.isEmpty() || outcome.passes == 0)
        return QString();
    return QStringLiteral("Lattice fit: RMS residual %1 pixels over %2 of %3 peaks after %4 passes")
        .arg(double(outcome.rms), 0, 'f', 3)
        .arg(outcome.peaksUsed)
        .arg(outcome.peaksOffered)
        .arg(outcome.passes);
}

void CopyLatticeValues(const TLattice& from, TLattice* to)
{
    if (!to || to == &from)
        return;
    to->origin = from.origin;
    to->u = from.u;
    to->v = from.v;
    to->handleOrigin = from.handleOrigin;
    to->ownerImage = from.ownerImage;
    to->numLatticeVectorsU = from.numLatticeVectorsU;
    to->numLatticeVectorsV = from.numLatticeVectorsV;
    to->spanU = from.spanU;
    to->spanV = from.spanV;
    to->calibrationUnit = from.calibrationUnit;
    to->scale = from.scale;
    to->Invalidate();
}
