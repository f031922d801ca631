/*
 * Fits a circle by damped descent on squared residuals. The points are copied into doubles, a
 * start comes from the linear solution, from bisector crossings or from the caller, and each
 * iteration then tries a move and keeps it if the residual sum does not rise. The linear solution
 * has a second job: it is run whatever the start, as the test for points on one line. The caller's
 * circle is written after the last check that can fail, so a failure leaves it as it was.
 */
#include "peaks/CircleFit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Alerts.h"
#include "image/TArray.h"

namespace {

struct TPointSet {
    std::vector<double> x, y;
    int Count() const { return int(x.size()); }
};

// Solves x^2 + y^2 = 2 xc x + 2 yc y + const as linear least squares; subtracting the means
// removes the constant and leaves a 2 x 2 system. For (2,0), (1,1), (0,0) the t are 2, 0, -2,
// giving spp = 8, stp = 8, spq = stq = 0 and so the centre (1, 0). The means divide by n, so the
// set must not be empty.
bool AlgebraicStart(const TPointSet& p, double& xc, double& yc)
{
    const int n = p.Count();
    double mx = 0, my = 0, mxx = 0, myy = 0;
    for (int i = 0; i < n; ++i) {
        mx += p.x[i];
        my += p.y[i];
        mxx += p.x[i] * p.x[i];
        myy += p.y[i] * p.y[i];
    }
    mx /= n;
    my /= n;
    mxx /= n;
    myy /= n;
    double spp = 0, sqq = 0, spq = 0, stp = 0, stq = 0;
    for (int i = 0; i < n; ++i) {
        const double t = (p.x[i] * p.x[i] - mxx) + (p.y[i] * p.y[i] - myy);
        const double pp = 2.0 * (p.x[i] - mx), qq = 2.0 * (p.y[i] - my);
        spp += pp * pp;
        sqq += qq * qq;
        spq += pp * qq;
        stp += t * pp;
        stq += t * qq;
    }
    const double det = sqq * spp - spq * spq;
    // The determinant is judged relative to spp * sqq, so the test does not depend on the scale of
    // the coordinates. Written as a negated comparison it also rejects NaN, and a horizontal or
    // vertical line, where both sides are 0.
    if (!(std::fabs(det) > 1e-12 * (spp * sqq)) || det == 0.0)
        return false; // collinear points
    xc = (stp * sqq - stq * spq) / det;
    yc = (spp * stq - spq * stp) / det;
    return std::isfinite(xc) && std::isfinite(yc);
}

// Meeting points of the perpendicular bisectors of successive point pairs;
// pairs on one horizontal line and parallel bisectors are left out.
bool BisectorStart(const TPointSet& p, double& xc, double& yc)
{
    // A bisector as y = s x + c. A pair with equal y has a vertical bisector, which this form
    // cannot hold.
    struct TLine {
        double s, c;
    };
    std::vector<TLine> lines;
    for (int l = 0; l + 1 < p.Count(); ++l) {
        const double dy = p.y[l + 1] - p.y[l];
        if (dy == 0.0)
            continue;
        const double s = -(p.x[l + 1] - p.x[l]) / dy;
        const double c = (p.x[l + 1] * p.x[l + 1] + p.y[l + 1] * p.y[l + 1] - p.x[l] * p.x[l] - p.y[l] * p.y[l]) * 0.5
                         / dy;
        lines.push_back({s, c});
    }
    double sx = 0, sy = 0;
    int met = 0;
    // Neighbours in this list may come from point pairs that were not adjacent, since skipped
    // pairs leave no gap. Points (2,0), (1,1), (0,0) give y = x - 1 and y = -x + 1, which meet at
    // (1, 0).
    for (std::size_t l = 1; l < lines.size(); ++l) {
        const double ds = lines[l].s - lines[l - 1].s;
        if (ds == 0.0)
            continue;
        const double X = (lines[l - 1].c - lines[l].c) / ds;
        const double Y = lines[l].s * X + lines[l].c;
        if (!std::isfinite(X) || !std::isfinite(Y))
            continue;
        sx += X;
        sy += Y;
        ++met;
    }
    // Without a single crossing there is nothing to average, so the linear solution supplies the
    // start.
    if (met == 0)
        return AlgebraicStart(p, xc, yc);
    xc = sx / met;
    yc = sy / met;
    return true;
}

} // namespace

bool FitCircleToPoints(const TArray* points, float* centreX, float* centreY, float* radius, int maxIterations,
                       float gamma, bool log, float tolerance, short estimateKind, TCircleFitResult* result, QString* message)
{
    auto fail = [&](const char* text) {
        if (message)
            *message = QString::fromLatin1(text);
        return false;
    };
    if (!points || !points->HasData() || points->Height() < 2 || !centreX || !centreY || !radius)
        return fail("The points of a circle fit need two rows, x and y");
    TPointSet p;
    const int n = points->Width();
    for (int i = 0; i < n; ++i) {
        p.x.push_back(*points->At(i, 0));
        p.y.push_back(*points->At(i, 1));
    }
    if (n < 3)
        return fail("At least three points are needed to fit a circle");

    double xc = *centreX, yc = *centreY;
    bool started = true;
    if (estimateKind == kCircleStartAlgebraic)
        started = AlgebraicStart(p, xc, yc);
    else if (estimateKind == kCircleStartBisectors)
        started = BisectorStart(p, xc, yc);
    // Collinear points have no circle, whatever the start.
    double probeX = 0, probeY = 0;
    // The probe's centre is thrown away; its return value matters, because a caller's start or a
    // bisector start would otherwise let collinear points through.
    if (!started || !AlgebraicStart(p, probeX, probeY))
        return fail("The points lie on one line: no circle can be fitted");
    // The caller's radius belongs to the caller's centre. With an estimated centre it is replaced
    // by the mean distance of the points from that centre.
    double r = *radius;
    if (estimateKind == kCircleStartAlgebraic || estimateKind == kCircleStartBisectors) {
        r = 0.0;
        for (int i = 0; i < n; ++i)
            r += std::hypot(p.x[i] - xc, p.y[i] - yc);
        r /= n;
    }
    if (!std::isfinite(xc) || !std::isfinite(yc) || !std::isfinite(r))
        return fail("The start of the circle fit is not a finite number");

    // Residual sum S, the mean normal matrix J and the mean gradient g at a circle.
    const auto measure = [&p, n](double x0, double y0, double r0, double J[3][3], double g[3]) {
        double sum = 0.0;
        for (int a = 0; a < 3; ++a) {
            g[a] = 0.0;
            for (int b = 0; b < 3; ++b)
                J[a][b] = 0.0;
        }
        // The derivatives of e are taken with respect to x0, y0 and r0. For the point (2, 0) and
        // the circle (0, 0, 1), e = 3 and d = (-4, 0, -2). J and g are means over the points while
        // the returned sum is not divided by n.
        for (int i = 0; i < n; ++i) {
            const double u = p.x[i] - x0, w = p.y[i] - y0;
            const double e = u * u + w * w - r0 * r0;
            const double d[3] = {-2.0 * u, -2.0 * w, -2.0 * r0};
            for (int a = 0; a < 3; ++a) {
                for (int b = 0; b < 3; ++b)
                    J[a][b] += d[a] * d[b] / n;
                g[a] += d[a] * e / n;
            }
            sum += e * e;
        }
        return sum;
    };
    double J[3][3], g[3];
    // The large previous value keeps the first iteration from looking converged, as there is no
    // earlier sum to compare with.
    double s = measure(xc, yc, r, J, g), previous = 1e15, lastSum = 0.0;
    double step = gamma > 0.0f && std::isfinite(gamma) ? double(gamma) : 1e-4;
    int it = 0;
    // With maxIterations at 0 or below the loop is skipped, and the start itself is returned with
    // a sum of 0.
    while (it < maxIterations) {
        ++it;
        // S of this iteration is the sum before its move; the loop ends when it
        // changed by less than the tolerance (relative) from the last one. A
        // sum of exactly 0 has no relative change: every iteration runs.
        const double S = s;
        lastSum = S;
        // The move is -step adj(J) g: the adjugate, not the inverse.
        const double adj[3][3] = {
            {J[1][1] * J[2][2] - J[1][2] * J[2][1], J[0][2] * J[2][1] - J[0][1] * J[2][2],
             J[0][1] * J[1][2] - J[0][2] * J[1][1]},
            {J[1][2] * J[2][0] - J[1][0] * J[2][2], J[0][0] * J[2][2] - J[0][2] * J[2][0],
             J[0][2] * J[1][0] - J[0][0] * J[1][2]},
            {J[1][0] * J[2][1] - J[1][1] * J[2][0], J[0][1] * J[2][0] - J[0][0] * J[2][1],
             J[0][0] * J[1][1] - J[0][1] * J[1][0]}};
        // A move that raises the sum overshot (the adjugate grows as the sixth
        // power of the radius): it is shortened until it does not.
        for (int shorten = 0; shorten < 64; ++shorten) {
            double move[3];
            for (int a = 0; a < 3; ++a)
                move[a] = step * (adj[a][0] * g[0] + adj[a][1] * g[1] + adj[a][2] * g[2]);
            double nJ[3][3], ng[3];
            const double nx = xc - move[0], ny = yc - move[1], nr = r - move[2];
            const double ns = measure(nx, ny, nr, nJ, ng);
            if (ns <= S) {
                xc = nx, yc = ny, r = nr;
                s = ns;
                std::copy(&nJ[0][0], &nJ[0][0] + 9, &J[0][0]);
                std::copy(ng, ng + 3, g);
                break;
            }
            step /= 10.0;
        }
        if (std::fabs((S - previous) / S) < tolerance)
            break;
        previous = S;
    }
    if (!std::isfinite(xc) || !std::isfinite(yc) || !std::isfinite(r))
        return fail("The circle fit did not converge");
    // The reported sum was measured before the last move, so the returned circle can fit slightly
    // better than it says. The radius may have changed sign on the way; it enters the residuals as
    // a square, so its magnitude is the same circle.
    const TCircleFitResult fit{float(lastSum), it};
    if (log)
        AppendToLog(CircleFitProtocol(fit));
    *centreX = float(xc);
    *centreY = float(yc);
    *radius = float(std::fabs(r));
    if (result)
        *result = fit;
    return true;
}

QString CircleFitProtocol(const TCircleFitResult& result)
{
    return QString::asprintf("Fitted Circle after %d iterations\n", result.iterations);
}
