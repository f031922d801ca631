#include "peaks/LatticeRefit.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "peaks/LatticeFitting.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"

namespace lattice_refit {

// The fit's first ring holds the peaks within this many lattice points of
// the origin (more when it holds fewer than kFirstRingPeaks).
constexpr double kFirstRingIndex = 3.0;
constexpr int kFirstRingPeaks = 12;

// The repeated fit over one set of peaks; false when a pass could not be
// made. A fit still changing after maxPasses says so in out.error.
bool RepeatFit(TLattice* lattice, const TPeakArray* peaks, float tolerance, int maxPasses, TLatticeFitOutcome& out)
{
    out.error.clear();
    out.converged = false;
    double previous = 10.0;
    for (int pass = 0; pass < maxPasses; ++pass) {
        QString error;
        const float d = FitLatticeToPeaks(lattice, peaks, tolerance, &error, &out.peaksUsed);
        ++out.passes;
        if (!error.isEmpty()) {
            out.error = error;
            return false;
        }
        out.rms = d;
        if (!(std::fabs(double(d) - previous) > 0.001)) {
            out.converged = std::isfinite(d);
            return true;
        }
        previous = d;
    }
    out.error = QStringLiteral("The lattice fit did not settle after %1 passes").arg(maxPasses);
    return true;
}

bool IsPlaneLattice(const TLattice& lattice)
{
    return !lattice.InGraphWindow() && lattice.numLatticeVectorsU >= 1 && lattice.numLatticeVectorsV >= 1
        && lattice.HasIndependentVectors();
}

// The peaks whose indices, with the lattice as it is now, lie within
// `reach` lattice points of the origin along both vectors.
std::unique_ptr<TPeakArray> PeaksWithin(const TLattice& lattice, const TPeakArray& peaks, double reach)
{
    auto ring = std::make_unique<TPeakArray>(peaks.GetCount());
    int n = 0;
    for (int k = 0; k < peaks.GetCount(); ++k) {
        double fi = 0.0, fj = 0.0;
        if (!LatticeFractionalIndices(lattice, peaks.x[k], peaks.y[k], &fi, &fj))
            continue;
        if (std::max(std::fabs(fi), std::fabs(fj)) <= reach) {
            ring->x[n] = peaks.x[k];
            ring->y[n] = peaks.y[k];
            ring->value[n] = peaks.value[k];
            ++n;
        }
    }
    ring->Resize(n);
    return ring;
}

// How far (in lattice points) the farthest peak lies from the origin.
double FarthestIndex(const TLattice& lattice, const TPeakArray& peaks)
{
    double farthest = 0.0;
    for (int k = 0; k < peaks.GetCount(); ++k) {
        double fi = 0.0, fj = 0.0;
        if (LatticeFractionalIndices(lattice, peaks.x[k], peaks.y[k], &fi, &fj))
            farthest = std::max({farthest, std::fabs(fi), std::fabs(fj)});
    }
    return farthest;
}

// The reason a finished fit failed, or empty: its peaks lie near the
// lattice points hardly more often than peaks at random places would (a
// share (2 tolerance)^2 in the plane, 2 tolerance along a line), or their RMS
// distance is close to that of a uniform spread over the tolerance window
// (0.82 tolerance x spacing in a square cell).
QString FailedFitReason(const TLattice& lattice, const TLatticeFitOutcome& out, float tolerance)
{
    if (out.peaksOffered <= 0)
        return QString();
    const bool plane = IsPlaneLattice(lattice);
    const double chance = plane ? 4.0 * double(tolerance) * tolerance : 2.0 * double(tolerance);
    const double share = double(out.peaksUsed) / double(out.peaksOffered);
    // With a wide tolerance most random places count as near: the share
    // tells nothing then, and only the residual is judged.
    const bool fewPeaks = out.peaksOffered >= 10 && chance < 0.5 && share <= std::min(2.0 * chance, 0.5 * (1.0 + chance));
    bool spread = false;
    if (plane) {
        const double spacing = std::min(std::hypot(lattice.u.x, lattice.u.y), std::hypot(lattice.v.x, lattice.v.y));
        spread = double(out.rms) >= 0.6 * double(tolerance) * spacing;
    }
    if (!fewPeaks && !spread)
        return QString();
    return QStringLiteral("The lattice fit failed: only %1 of %2 peaks lie within %3 of a lattice point "
                          "(RMS residual %4 pixels), no better than peaks at random places. "
                          "Place the lattice closer to the peaks and fit again.")
        .arg(out.peaksUsed)
        .arg(out.peaksOffered)
        .arg(double(tolerance), 0, 'g', 3)
        .arg(double(out.rms), 0, 'f', 3);
}

} // namespace lattice_refit

using namespace lattice_refit;

TLatticeFitOutcome RefitLattice(TLattice* lattice, const TPeakArray* peaks, float tolerance, int maxPasses)
{
    TLatticeFitOutcome out;
    if (!lattice || !peaks || peaks->GetCount() == 0) {
        out.error = QStringLiteral("There are no peaks to fit the lattice to");
        return out;
    }
    out.peaksOffered = peaks->GetCount();
    const TLattice start(*lattice);
    auto restore = [&] { CopyLatticeValues(start, lattice); };

    if (IsPlaneLattice(*lattice)) {
        // Rings of growing reach, each fitted with the vectors the last one gave.
        double reach = kFirstRingIndex;
        while (PeaksWithin(*lattice, *peaks, reach)->GetCount() < std::min(kFirstRingPeaks, peaks->GetCount())
               && reach < 1e6)
            reach *= 2.0;
        for (;;) {
            if (!(reach < FarthestIndex(*lattice, *peaks)))
                break;
            const std::unique_ptr<TPeakArray> ring = PeaksWithin(*lattice, *peaks, reach);
            ++out.stages;
            if (!RepeatFit(lattice, ring.get(), tolerance, maxPasses, out)) {
                restore();
                return out;
            }
            reach *= 2.0;
        }
    }
    ++out.stages;
    if (!RepeatFit(lattice, peaks, tolerance, maxPasses, out)) {
        restore();
        return out;
    }
    if (!out.converged)
        return out; // still changing: the last pass stays, with the message
    const QString failed = FailedFitReason(*lattice, out, tolerance);
    if (!failed.isEmpty()) {
        out.converged = false;
        out.error = failed;
        restore();
    }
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
