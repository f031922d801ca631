/*
 * Fits a lattice, an origin with two vectors, to measured peaks by least squares. The fits share
 * one scheme: a peak's position is turned into fractional indices with the current basis, rounded
 * to a lattice point and dropped when too far off, and the normal equations over the remaining
 * peaks give the new basis. Since the assignment depends on the basis, several fits repeat both
 * steps. The distortion fits extend the linear model by polynomial terms in the indices, while
 * SolveLatticeFromThreeSpots solves exactly from three indexed spots. Basis carries the numbers
 * between TLattice and the solvers.
 */
#include "peaks/LatticeFitting.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "image/ParallelBands.h"
#include "image/TImage.h"
#include "peaks/LinearSolvers.h"
#include "peaks/PeakDisplayHooks.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"

namespace lattice_fit {

const QString kParallel = QStringLiteral("The lattice vectors are zero or parallel");
const QString kTooFew = QStringLiteral("Too few peaks lie near lattice points to fit the lattice");
const QString kSolve2 = QStringLiteral("\nDeteminant = 0 in Solve2LinearEquation");

// Called on failures only. A caller that tells failure from a zero residual by the text has to
// pass in an empty string, as no fit empties it at the start.
void Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Origin and vectors as the fits read and write them.
struct Basis {
    double ox = 0, oy = 0, ux = 0, uy = 0, vx = 0, vy = 0;

    static Basis Of(const TLattice& l) { return {l.origin.x, l.origin.y, l.u.x, l.u.y, l.v.x, l.v.y}; }
    // Writes origin and vectors only; the handle origin and the spans are left for the caller to
    // bring into line.
    void StoreIn(TLattice& l) const
    {
        l.origin = {ox, oy};
        l.u = {ux, uy};
        l.v = {vx, vy};
    }
    // The determinant divided by both lengths is the sine of the angle between the vectors, so the
    // limit of 1e-9 is the same for large and small cells. NaN or infinite components fail too.
    bool Independent() const
    {
        const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy), det = ux * vy - vx * uy;
        return lu > 0.0 && lv > 0.0 && std::isfinite(det) && std::abs(det) > 1e-9 * lu * lv;
    }
    bool Finite() const
    {
        return std::isfinite(ox) && std::isfinite(oy) && std::isfinite(ux) && std::isfinite(uy)
            && std::isfinite(vx) && std::isfinite(vy);
    }
};

// A peak assigned to its lattice point.
struct Assigned {
    int index = 0; // in the peak array
    int i = 0, j = 0;
};

// Half away from zero, the sum brought back to single precision (as
// RoundFloatToInt), inline for the fits' inner loops; |f| < 2^30.
inline int RoundIndex(float f)
{
    return int(f >= 0.0f ? float(f + 0.5f) : float(f - 0.5f));
}

// Peak n's lattice point when its fractional indices lie within tolerance
// of whole numbers (compared in single precision). Independent vectors.
// The inverse of the basis: fractional indices by multiplication.
struct Frame {
    double ox, oy, ivy, ivx, iux, iuy;
    // Divides by the determinant once, so each peak costs multiplications only. For U = (10, 0)
    // and V = (0, 20) the determinant is 200, ivy is 0.1 and iux is 0.05.
    explicit Frame(const Basis& b)
    {
        const double det = b.ux * b.vy - b.vx * b.uy;
        ox = b.ox;
        oy = b.oy;
        ivy = b.vy / det;
        ivx = b.vx / det;
        iux = b.ux / det;
        iuy = b.uy / det;
    }
};

// With U = (10, 0) and V = (0, 20), a peak at (31, 39) from the origin has indices 3.1 and 1.95. A
// tolerance of 0.2 assigns it to point (3, 2), one of 0.05 drops it. The result is written only on
// success.
inline bool AssignOne(const Frame& f, const TPeakArray& peaks, float tolerance, int n, Assigned* out)
{
    const double dx = peaks.x[n] - f.ox, dy = peaks.y[n] - f.oy;
    const float fi = float(dx * f.ivy - dy * f.ivx);
    const float fj = float(dy * f.iux - dx * f.iuy);
    // Written as negated comparisons so that NaN is rejected too. The bound also keeps the value
    // within what RoundIndex can turn into an int.
    if (!(std::fabs(fi) < 1e9f) || !(std::fabs(fj) < 1e9f))
        return false;
    const int i = RoundIndex(fi), j = RoundIndex(fj);
    if (!(std::fabs(fi - float(i)) < tolerance && std::fabs(fj - float(j)) < tolerance))
        return false;
    *out = {n, i, j};
    return true;
}

std::vector<Assigned> Assign(const Basis& b, const TPeakArray& peaks, float tolerance)
{
    std::vector<Assigned> out;
    Assigned a;
    const Frame f(b);
    for (int n = 0; n < peaks.count; ++n)
        if (AssignOne(f, peaks, tolerance, n, &a))
            out.push_back(a);
    return out;
}

// Root mean square distance of the used peaks from their lattice points,
// the peaks reassigned with b (a distance whatever the count; see header).
float Residual(const Basis& b, const TPeakArray& peaks, float tolerance, int* count = nullptr)
{
    // The peaks can differ from those that were fitted, since the new basis may gain or lose some.
    // No peaks gives 0, which only count tells from a perfect fit.
    const std::vector<Assigned> used = Assign(b, peaks, tolerance);
    if (count)
        *count = int(used.size());
    if (used.empty())
        return 0.0f;
    double sum = 0.0;
    for (const Assigned& a : used) {
        const double ex = peaks.x[a.index] - (b.ox + a.i * b.ux + a.j * b.vx);
        const double ey = peaks.y[a.index] - (b.oy + a.i * b.uy + a.j * b.vy);
        sum += ex * ex + ey * ey;
    }
    return float(std::sqrt(sum / double(used.size())));
}

// Weighted least squares of (origin, u, v) from assigned peaks; weights
// null means 1. False (b unchanged) when singular or without weight.
bool SolvePlane(Basis& b, const TPeakArray& peaks, const std::vector<Assigned>& used, const double* weights,
                QString* error)
{
    // Sums of the normal equations for x = ox + i ux + j vx, and likewise for y. Both axes share
    // the index sums, so one matrix serves two right-hand sides.
    double sw = 0, si = 0, sj = 0, sii = 0, sij = 0, sjj = 0, sx = 0, six = 0, sjx = 0, sy = 0, siy = 0, sjy = 0;
    for (std::size_t n = 0; n < used.size(); ++n) {
        const Assigned& a = used[n];
        const double w = weights ? weights[n] : 1.0;
        const double x = peaks.x[a.index], y = peaks.y[a.index];
        sw += w;
        si += w * a.i;
        sj += w * a.j;
        sii += w * a.i * a.i;
        sij += w * a.i * a.j;
        sjj += w * a.j * a.j;
        sx += w * x;
        six += w * a.i * x;
        sjx += w * a.j * x;
        sy += w * y;
        siy += w * a.i * y;
        sjy += w * a.j * y;
    }
    if (!(sw > 0.0) || !std::isfinite(sw)) {
        Fail(error, kTooFew);
        return false;
    }
    // Division by the total weight keeps the entries independent of the scale of the weights. The
    // system is 3 by 3; the fourth row and column only fill the array that the solver takes.
    const double m[4][4] = {{1.0, si / sw, sj / sw, 0}, {si / sw, sii / sw, sij / sw, 0}, {sj / sw, sij / sw, sjj / sw, 0},
                            {0, 0, 0, 0}};
    FPoint3D rx, ry;
    if (!Solve3LinearEquation(m, {sx / sw, six / sw, sjx / sw}, rx, error)
        || !Solve3LinearEquation(m, {sy / sw, siy / sw, sjy / sw}, ry, error))
        return false;
    const Basis next{rx.x, ry.x, rx.y, ry.y, rx.z, ry.z};
    if (!next.Finite()) {
        Fail(error, kParallel);
        return false;
    }
    b = next;
    return true;
}

double PeakWeight(float value)
{
    // Negative heights (minima, offsets) carry no weight rather than a
    // negative one.
    return value > 0.0f && std::isfinite(value) ? double(value) : 0.0;
}

// The terms of the distortion models at (i, j).
void DistortionTerms(int i, int j, int count, double* t)
{
    // The quadratic model takes the first six terms, the cubic one all thirteen, including three
    // of fourth degree. The order fixes the meaning of each coefficient and must agree with
    // EvaluateQuadraticDistortion; count may not exceed 13.
    const double di = i, dj = j;
    const double all[13] = {1.0, di, dj, di * di, dj * dj, di * dj, di * di * di, di * di * dj, di * dj * dj,
                            dj * dj * dj, di * di * di * di, dj * dj * dj * dj, di * di * dj * dj};
    std::copy(all, all + count, t);
}

double Distorted(const double* c, int i, int j, int count)
{
    double t[13];
    DistortionTerms(i, j, count, t);
    double s = 0.0;
    for (int n = 0; n < count; ++n)
        s += c[n] * t[n];
    return s;
}

// Three weighted passes of a polynomial model of the lattice points.
bool FitDistortion(TLattice* lattice, const TPeakArray* peaks, float squaredTolerance, float* cxOut, float* cyOut,
                   int terms, QString* error)
{
    if (!lattice || !peaks || peaks->count == 0) {
        Fail(error, kTooFew);
        return false;
    }
    Basis b = Basis::Of(*lattice);
    if (!b.Independent()) {
        Fail(error, kParallel);
        return false;
    }
    // The model starts as the undistorted lattice, with every higher term 0, so the first pass
    // matches peaks against plain lattice points.
    std::vector<double> cx(std::size_t(terms), 0.0), cy(std::size_t(terms), 0.0);
    cx[0] = b.ox;
    cx[1] = b.ux;
    cx[2] = b.vx;
    cy[0] = b.oy;
    cy[1] = b.uy;
    cy[2] = b.vy;
    // From here on the outputs are written. A failure in the first pass leaves zeros, a later one
    // the coefficients and the lattice of the last complete pass.
    std::fill(cxOut, cxOut + terms, 0.0f);
    std::fill(cyOut, cyOut + terms, 0.0f);
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass rounds the indices with the lattice the last one left,
        // so a lattice that moved or stretched keeps its far peaks.
        b = Basis::Of(*lattice);
        if (!b.Independent()) {
            Fail(error, kParallel);
            return false;
        }
        const double det = b.ux * b.vy - b.vx * b.uy;
        std::vector<double> a(std::size_t(terms) * std::size_t(terms), 0.0), rx(std::size_t(terms), 0.0),
            ry(std::size_t(terms), 0.0);
        double t[13];
        double sw = 0.0;
        for (int n = 0; n < peaks->count; ++n) {
            const double w = PeakWeight(peaks->value[n]);
            if (w <= 0.0)
                continue;
            const double dx = peaks->x[n] - b.ox, dy = peaks->y[n] - b.oy;
            const float fi = float((dx * b.vy - dy * b.vx) / det), fj = float((dy * b.ux - dx * b.uy) / det);
            if (!std::isfinite(fi) || !std::isfinite(fj))
                continue;
            const int i0 = RoundFloatToInt(fi), j0 = RoundFloatToInt(fj);
            double best = 999999.0;
            int bi = 0, bj = 0;
            // The linear part gives only a first guess, as the higher terms can shift a point
            // nearer to its neighbour's place. The nine points around the guess are therefore
            // compared at their distorted positions.
            for (int i = i0 - 1; i <= i0 + 1; ++i)
                for (int j = j0 - 1; j <= j0 + 1; ++j) {
                    const double ex = peaks->x[n] - Distorted(cx.data(), i, j, terms);
                    const double ey = peaks->y[n] - Distorted(cy.data(), i, j, terms);
                    const double d2 = ex * ex + ey * ey;
                    if (d2 < best) {
                        best = d2;
                        bi = i;
                        bj = j;
                    }
                }
            // This limit is a squared distance in the units of the peak positions, unlike the
            // index tolerance of the linear fits: 9 admits peaks less than 3 away.
            if (!(best < squaredTolerance))
                continue;
            DistortionTerms(bi, bj, terms, t);
            for (int r = 0; r < terms; ++r) {
                for (int c = 0; c < terms; ++c)
                    a[std::size_t(r * terms + c)] += w * t[r] * t[c];
                rx[std::size_t(r)] += w * peaks->x[n] * t[r];
                ry[std::size_t(r)] += w * peaks->y[n] * t[r];
            }
            sw += w;
        }
        if (!(sw > 0.0)) {
            Fail(error, kTooFew);
            return false;
        }
        for (double& v : a)
            v /= sw;
        for (int r = 0; r < terms; ++r) {
            rx[std::size_t(r)] /= sw;
            ry[std::size_t(r)] /= sw;
        }
        std::vector<int> permutation(static_cast<std::size_t>(terms));
        int parity = 1;
        // The factors replace the matrix in place, so one decomposition serves both right-hand
        // sides, and the solutions replace rx and ry.
        if (!LUDecompose(a.data(), terms, permutation.data(), &parity)) {
            Fail(error, QStringLiteral("The distortion fit is singular: too few peaks spread over the lattice"));
            return false;
        }
        LUBackSubstitute(a.data(), terms, permutation.data(), rx.data());
        LUBackSubstitute(a.data(), terms, permutation.data(), ry.data());
        for (int r = 0; r < terms; ++r)
            if (!std::isfinite(rx[std::size_t(r)]) || !std::isfinite(ry[std::size_t(r)])) {
                Fail(error, QStringLiteral("The distortion fit is singular: too few peaks spread over the lattice"));
                return false;
            }
        cx = rx;
        cy = ry;
        for (int r = 0; r < terms; ++r) {
            cxOut[r] = float(cx[std::size_t(r)]);
            cyOut[r] = float(cy[std::size_t(r)]);
        }
        // The constant and linear coefficients are the lattice itself. The next pass reads them
        // back to round its indices, while the higher terms stay in cx and cy.
        lattice->origin = {cx[0], cy[0]};
        lattice->u = {cx[1], cy[1]};
        lattice->v = {cx[2], cy[2]};
    }
    return true;
}

// The lattice's basis to start a fit from, when there are peaks and the
// vectors are independent.
bool StartingBasis(const TLattice& lattice, const TPeakArray* peaks, Basis& b, QString* error)
{
    // An empty list passes here; RefineToPeaks then stops at its zero determinant and
    // FitToWeightedPeaks at its zero weight.
    if (!peaks) {
        Fail(error, kTooFew);
        return false;
    }
    b = Basis::Of(lattice);
    if (!b.Independent()) {
        Fail(error, kParallel);
        return false;
    }
    return true;
}

} // namespace lattice_fit

using namespace lattice_fit;

// Works in double precision and does not round, unlike the assignment in the fits. fi and fj must
// point to storage, and they stay unwritten when the vectors are dependent.
bool LatticeFractionalIndices(const TLattice& l, double x, double y, double* fi, double* fj)
{
    const Basis b = Basis::Of(l);
    if (!b.Independent())
        return false;
    const double det = b.ux * b.vy - b.vx * b.uy, dx = x - b.ox, dy = y - b.oy;
    *fi = (dx * b.vy - dy * b.vx) / det;
    *fj = (dy * b.ux - dx * b.uy) / det;
    return true;
}

// Shows an alert only for the singular-system texts; other failures stay silent here. The test is
// on the wording itself, so a reworded determinant message would no longer be shown.
void ShowSingularLatticeFit(const QString& error)
{
    if (error == kSolve2 || error.startsWith(QStringLiteral("\nDeterminant = 0")))
        ShowAlert(error);
}

// Fits both vectors when each has a count of at least 1, otherwise one. The residual is returned,
// but 0 also stands for failure, so the error text has to be consulted. A failed fit keeps origin
// and vectors, though handleOrigin may already have moved.
float FitLatticeToPeaks(TLattice* lattice, const TPeakArray* peaks, float tolerance, QString* error,
                        int* residualPeaks)
{
    if (residualPeaks)
        *residualPeaks = 0;
    if (!lattice || !peaks) {
        Fail(error, kTooFew);
        return 0.0f;
    }
    const bool graph = lattice->InGraphWindow();
    // In a graph window the peaks are in pixels and the lattice in data units: s divides on the
    // way in and multiplies on the way out. With s = 0.5 an origin of 10 becomes 20 pixels.
    // Without a usable image it stays 1.
    double s = 1.0;
    if (graph) {
        const TPeakDisplayHooks& hooks = PeakDisplayHooks();
        const TImage* image = hooks.hostImage ? hooks.hostImage(lattice->GetWindow()) : nullptr;
        if (image && image->XScale() != 0.0f)
            s = image->XScale();
    }
    lattice->handleOrigin.x = lattice->origin.x;
    if (!graph)
        lattice->handleOrigin.y = lattice->origin.y;
    if (!graph && lattice->numLatticeVectorsU >= 1 && lattice->numLatticeVectorsV >= 1) {
        Basis b = Basis::Of(*lattice);
        if (!b.Independent()) {
            Fail(error, kParallel);
            return 0.0f;
        }
        const std::vector<Assigned> used = Assign(b, *peaks, tolerance);
        if (used.size() < 2) {
            Fail(error, kTooFew);
            return 0.0f;
        }
        if (!SolvePlane(b, *peaks, used, nullptr, error))
            return 0.0f;
        // Handle and spans are derived from the fit and have to follow it: each span is its count
        // times its vector, so 5 vectors of (10, 2) give (50, 10).
        b.StoreIn(*lattice);
        lattice->handleOrigin = lattice->origin;
        lattice->spanU = {lattice->numLatticeVectorsU * b.ux, lattice->numLatticeVectorsU * b.uy, 0.0, 0.0};
        lattice->spanV = {lattice->numLatticeVectorsV * b.vx, lattice->numLatticeVectorsV * b.vy, 0.0, 0.0};
        return Residual(b, *peaks, tolerance, residualPeaks);
    }
    // One dimension, along U (V when U has no count). In a graph window the
    // lattice lives in data units and only x counts.
    const bool alongU = graph || lattice->numLatticeVectorsU != 0;
    FPoint o = lattice->origin;
    FPoint w = alongU ? lattice->u : lattice->v;
    if (graph) {
        o = {o.x / s, 0.0};
        w = {w.x / s, 0.0};
    }
    if (!(std::hypot(w.x, w.y) > 0.0) || !std::isfinite(w.x) || !std::isfinite(w.y)) {
        Fail(error, kParallel);
        return 0.0f;
    }
    // The index is read along the longer component, which avoids dividing by one that is zero or
    // nearly so. In a graph window y is 0, so x is taken.
    const bool fromX = std::fabs(float(w.x)) > std::fabs(float(w.y));
    struct Row {
        int index, i;
    };
    // For w = (10, 2) a peak at (31, 7) from the origin has f = 3.1 and i = 3. The line passes y =
    // 6.2 there, so the peak lies 0.8 across. The limit of 3 is measured along the other axis, not
    // at right angles to the line.
    auto assign = [&](FPoint oo, FPoint ww) {
        std::vector<Row> rows;
        for (int n = 0; n < peaks->count; ++n) {
            const float dx = float(peaks->x[n] - oo.x), dy = graph ? 0.0f : float(peaks->y[n] - oo.y);
            const float f = fromX ? dx / float(ww.x) : dy / float(ww.y);
            if (!std::isfinite(f))
                continue;
            const int i = RoundFloatToInt(f);
            const float across = fromX ? std::fabs(f * float(ww.y) - dy) : std::fabs(f * float(ww.x) - dx);
            if (std::fabs(f - float(i)) < tolerance && across < 3.0f)
                rows.push_back({n, i});
        }
        return rows;
    };
    const std::vector<Row> used = assign(o, w);
    if (used.size() < 2) {
        Fail(error, kTooFew);
        return 0.0f;
    }
    double si = 0, sii = 0, sx = 0, six = 0, sy = 0, siy = 0;
    for (const Row& r : used) {
        const double x = peaks->x[r.index], y = graph ? 0.0 : peaks->y[r.index];
        si += r.i;
        sii += double(r.i) * r.i;
        sx += x;
        six += r.i * x;
        sy += y;
        siy += r.i * y;
    }
    const double n = double(used.size());
    si /= n;
    sii /= n;
    sx /= n;
    six /= n;
    sy /= n;
    siy /= n;
    // The variance of the indices: 0 when all peaks share one index, which leaves the spacing
    // undetermined even with many peaks.
    const double det = sii - si * si;
    if (std::abs(det) < 1e-10) {
        Fail(error, kSolve2);
        return 0.0f;
    }
    // Peaks at x = 5, 15, 25 with indices 0, 1, 2 give si = 1, sii = 5/3, sx = 15, six = 65/3 and
    // det = 2/3, hence origin 5 and spacing 10.
    FPoint fo{(sx * sii - six * si) / det, graph ? 0.0 : (sy * sii - siy * si) / det};
    FPoint fw{(six - sx * si) / det, graph ? 0.0 : (siy - sy * si) / det};
    // Residual in pixels, with the fitted line and the same tests.
    double sum = 0.0;
    const std::vector<Row> again = assign(fo, fw);
    for (const Row& r : again) {
        const double ex = peaks->x[r.index] - (fo.x + r.i * fw.x);
        const double ey = graph ? 0.0 : peaks->y[r.index] - (fo.y + r.i * fw.y);
        sum += ex * ex + ey * ey;
    }
    const float residual = again.empty() ? 0.0f : float(std::sqrt(sum / double(again.size())));
    if (residualPeaks)
        *residualPeaks = int(again.size());
    // Only the x parts are scaled back and stored; y, V and its span keep their values. The
    // residual stays in pixels.
    if (graph) {
        lattice->origin.x = fo.x * s;
        lattice->handleOrigin.x = lattice->origin.x;
        lattice->u.x = fw.x * s;
        lattice->spanU.x = lattice->numLatticeVectorsU * lattice->u.x;
        return residual;
    }
    lattice->origin = fo;
    lattice->handleOrigin = fo;
    if (alongU) {
        lattice->u = fw;
        lattice->spanU = {lattice->numLatticeVectorsU * fw.x, lattice->numLatticeVectorsU * fw.y, 0.0, 0.0};
    } else {
        lattice->v = fw;
        lattice->spanV = {lattice->numLatticeVectorsV * fw.x, lattice->numLatticeVectorsV * fw.y, 0.0, 0.0};
    }
    return residual;
}

// Refines the vectors about a fixed origin, every assigned peak counting alike whatever its
// height. The second pass reassigns the peaks with the better basis. Only u and v are stored,
// after each pass, so a failure in the second keeps the result of the first; handle and spans are
// not updated.
float TLattice::RefineToPeaks(const TPeakArray* peaks, float tolerance, QString* error)
{
    Basis b;
    if (!StartingBasis(*this, peaks, b, error))
        return 0.0f;
    for (int pass = 0; pass < 2; ++pass) {
        double sii = 0, sij = 0, sjj = 0, six = 0, sjx = 0, siy = 0, sjy = 0;
        for (const Assigned& a : Assign(b, *peaks, tolerance)) {
            const double dx = peaks->x[a.index] - b.ox, dy = peaks->y[a.index] - b.oy;
            sii += double(a.i) * a.i;
            sij += double(a.i) * a.j;
            sjj += double(a.j) * a.j;
            six += a.i * dx;
            sjx += a.j * dx;
            siy += a.i * dy;
            sjy += a.j * dy;
        }
        // Zero when all the index pairs lie on one line through the origin: (1, 1) and (2, 2) give
        // sii = sjj = sij = 5 and 25 - 25 = 0.
        const double det = sjj * sii - sij * sij;
        if (std::abs(det) < 1e-10) {
            Fail(error, kSolve2);
            return 0.0f;
        }
        Basis next = b;
        next.ux = (sjj * six - sij * sjx) / det;
        next.vx = (sii * sjx - sij * six) / det;
        next.uy = (sjj * siy - sij * sjy) / det;
        next.vy = (sii * sjy - sij * siy) / det;
        if (!next.Independent()) {
            Fail(error, kParallel);
            return 0.0f;
        }
        b = next;
        u = {b.ux, b.uy};
        v = {b.vx, b.vy};
    }
    return Residual(b, *peaks, tolerance);
}

// Unlike RefineToPeaks this also moves the origin and weights each peak with its height. Both
// passes store their result, so a failure in the second leaves the lattice of the first; spans and
// handle are not updated.
float TLattice::FitToWeightedPeaks(const TPeakArray* peaks, float tolerance, QString* error)
{
    Basis b;
    if (!StartingBasis(*this, peaks, b, error))
        return 0.0f;
    for (int pass = 0; pass < 2; ++pass) {
        const std::vector<Assigned> used = Assign(b, *peaks, tolerance);
        std::vector<double> w(used.size());
        for (std::size_t n = 0; n < used.size(); ++n)
            w[n] = PeakWeight(peaks->value[used[n].index]);
        if (!SolvePlane(b, *peaks, used, w.data(), error))
            return 0.0f;
        if (!b.Independent()) {
            Fail(error, kParallel);
            return 0.0f;
        }
        b.StoreIn(*this);
    }
    return Residual(b, *peaks, tolerance);
}

// Iteratively reweighted least squares: each round fits with the present weights, measures how far
// the peaks lie from the new lattice and lowers the weights of distant ones, so outliers lose
// their pull. The return value is a weighted mean deviation, not a root mean square as in the
// other fits. The lattice is stored every round, so a later failure leaves the last good basis in
// it.
float FitLatticeToPeaksRobust(TLattice* lattice, const TPeakArray* peaks, float tolerance, QString* error)
{
    if (!lattice || !peaks) {
        Fail(error, kTooFew);
        return 0.0f;
    }
    Basis b = Basis::Of(*lattice);
    if (!b.Independent()) {
        Fail(error, kParallel);
        return 0.0f;
    }
    // Tukey's biweight: from 4.685 times the scale on, a peak counts nothing. kInverseSquare is 1
    // / 4.685^2 and has to change along with it.
    constexpr float kBiweight = 4.685f;
    constexpr float kInverseSquare = 0.0455597f;
    constexpr float kExactDeviation = 1e-5f; // pixels
    const int count = peaks->count;
    std::vector<float> weight(static_cast<std::size_t>(count), 1.0f), deviation(static_cast<std::size_t>(count));
    // Per band sums, added in band order: the normal equations of the
    // weighted fit, or the weighted deviation.
    struct Sums {
        double w = 0, i = 0, j = 0, ii = 0, ij = 0, jj = 0, x = 0, ix = 0, jx = 0, y = 0, iy = 0, jy = 0;
    };
    // Four bands per core: twenty passes over the peaks each wait for their
    // slowest band.
    const int bands = std::min(count > 0 ? count : 1, 4 * ParallelBandCount(count, 32, 1 << 14));
    std::vector<Sums> partial(static_cast<std::size_t>(bands));
    float s = 0.0f;
    for (int iteration = 0; iteration < 10; ++iteration) {
        std::fill(partial.begin(), partial.end(), Sums{});
        const Frame current(b);
        // Each band writes only its own slot and just reads the weights and peaks, so no lock is
        // needed.
        RunInBands(count, bands, [&](int band, int begin, int end) {
            // Summed locally: neighbouring bands' sums share cache lines.
            Sums t;
            Assigned a;
            for (int n = begin; n < end; ++n) {
                if (!AssignOne(current, *peaks, tolerance, n, &a))
                    continue;
                const double w = weight[std::size_t(n)] * PeakWeight(peaks->value[n]);
                const double x = peaks->x[n], y = peaks->y[n];
                t.w += w;
                t.i += w * a.i;
                t.j += w * a.j;
                t.ii += w * a.i * a.i;
                t.ij += w * a.i * a.j;
                t.jj += w * a.j * a.j;
                t.x += w * x;
                t.ix += w * a.i * x;
                t.jx += w * a.j * x;
                t.y += w * y;
                t.iy += w * a.i * y;
                t.jy += w * a.j * y;
            }
            partial[std::size_t(band)] = t;
        });
        Sums t;
        for (const Sums& q : partial) {
            t.w += q.w;
            t.i += q.i;
            t.j += q.j;
            t.ii += q.ii;
            t.ij += q.ij;
            t.jj += q.jj;
            t.x += q.x;
            t.ix += q.ix;
            t.jx += q.jx;
            t.y += q.y;
            t.iy += q.iy;
            t.jy += q.jy;
        }
        if (!(t.w > 0.0) || !std::isfinite(t.w)) {
            Fail(error, kTooFew);
            return 0.0f;
        }
        const double m[4][4] = {{1.0, t.i / t.w, t.j / t.w, 0},
                                {t.i / t.w, t.ii / t.w, t.ij / t.w, 0},
                                {t.j / t.w, t.ij / t.w, t.jj / t.w, 0},
                                {0, 0, 0, 0}};
        FPoint3D rx, ry;
        if (!Solve3LinearEquation(m, {t.x / t.w, t.ix / t.w, t.jx / t.w}, rx, error)
            || !Solve3LinearEquation(m, {t.y / t.w, t.iy / t.w, t.jy / t.w}, ry, error))
            return 0.0f;
        const Basis next{rx.x, ry.x, rx.y, ry.y, rx.z, ry.z};
        if (!next.Finite() || !next.Independent()) {
            Fail(error, kParallel);
            return 0.0f;
        }
        b = next;
        b.StoreIn(*lattice);
        // Deviations with the new lattice; peaks off every lattice point 1000.
        std::fill(partial.begin(), partial.end(), Sums{});
        const Frame fitted(b);
        RunInBands(count, bands, [&](int band, int begin, int end) {
            Sums q;
            Assigned a;
            for (int n = begin; n < end; ++n) {
                if (!AssignOne(fitted, *peaks, tolerance, n, &a)) {
                    // With s below about 213 this gives a weight of 0. The exclusion is not final:
                    // each round tries to assign every peak anew, whatever its weight.
                    deviation[std::size_t(n)] = 1000.0f;
                    continue;
                }
                // Mean of the absolute offsets in x and y: 0.3 and 0.1 give 0.2.
                const float dev = float((std::abs(peaks->x[n] - (b.ox + a.i * b.ux + a.j * b.vx))
                                         + std::abs(peaks->y[n] - (b.oy + a.i * b.uy + a.j * b.vy)))
                                        / 2.0);
                deviation[std::size_t(n)] = dev;
                const double wv = weight[std::size_t(n)] * PeakWeight(peaks->value[n]);
                q.x += wv * dev;
                q.w += wv;
            }
            partial[std::size_t(band)] = q;
        });
        double swr = 0.0, sw = 0.0;
        for (const Sums& q : partial) {
            swr += q.x;
            sw += q.w;
        }
        // Reassignment with the new basis can leave no weighted peak, and s would then be 0 / 0.
        if (!(sw > 0.0)) {
            Fail(error, kTooFew);
            return 0.0f;
        }
        s = float(swr / sw);
        // Every used peak on its lattice point (within float rounding of the
        // positions): nothing to reweigh, and dividing by s would drop peaks
        // for rounding noise.
        if (!(s > kExactDeviation))
            break;
        for (int n = 0; n < count; ++n) {
            // A peak at twice the mean deviation has q = 2 and gets (1 - 4 * 0.0455597)^2, about
            // 0.67; one at 5 times gets 0.
            const float q = deviation[std::size_t(n)] / s;
            weight[std::size_t(n)] = q < kBiweight ? (1.0f - q * q * kInverseSquare) * (1.0f - q * q * kInverseSquare)
                                                   : 0.0f;
        }
    }
    return s;
}

bool FitLatticeDistortionQuadratic(TLattice* lattice, const TPeakArray* peaks, float squaredTolerance, float cx[6],
                                   float cy[6], QString* error)
{
    return FitDistortion(lattice, peaks, squaredTolerance, cx, cy, 6, error);
}

// status is -1 from the start and becomes 1 only on success. Thirteen unknowns per axis need at
// least 13 peaks on well-spread lattice points, or the system is singular.
bool FitLatticeDistortionCubic(TLattice* lattice, const TPeakArray* peaks, float squaredTolerance, float cx[13],
                               float cy[13], int* status, QString* error)
{
    if (status)
        *status = -1;
    const bool ok = FitDistortion(lattice, peaks, squaredTolerance, cx, cy, 13, error);
    if (ok && status)
        *status = 1;
    return ok;
}

float EvaluateQuadraticDistortion(int i, int j, const float c[6])
{
    // The products are formed as int before the conversion, so an index may be at most 46340 in
    // magnitude.
    return c[0] + c[1] * float(i) + c[2] * float(j) + c[3] * float(i * i) + c[4] * float(j * j) + c[5] * float(i * j);
}

float EvaluateCubicDistortion(int i, int j, const float c[13])
{
    double d[13];
    for (int n = 0; n < 13; ++n)
        d[n] = c[n];
    return float(Distorted(d, i, j, 13));
}

// Turns three indexed spots into the lattice they define, overwriting their positions: afterwards
// s1 holds the origin, s2 holds U and s3 holds V. The indices h and k stay as they were. On
// failure all three spots are unchanged.
bool SolveLatticeFromThreeSpots(TLatticeSpot* s1, TLatticeSpot* s2, TLatticeSpot* s3)
{
    if (!s1 || !s2 || !s3)
        return false;
    // Collinear in index space: the index differences span no area.
    const double area = (s2->h - s1->h) * (s3->k - s1->k) - (s2->k - s1->k) * (s3->h - s1->h);
    // Twice the triangle's area in index units, a whole number for whole indices, so 0.5 separates
    // 0 from 1. Spots (0, 0), (1, 1), (2, 2) give 0.
    if (!(std::abs(area) > 0.5))
        return false;
    // One row per spot, for x = ox + h ux + k vx: three equations for three unknowns per axis,
    // solved exactly without averaging.
    const double m[4][4] = {{1.0, s1->h, s1->k, 0}, {1.0, s2->h, s2->k, 0}, {1.0, s3->h, s3->k, 0}, {0, 0, 0, 0}};
    FPoint3D rx, ry;
    if (!Solve3LinearEquation(m, {s1->x, s2->x, s3->x}, rx) || !Solve3LinearEquation(m, {s1->y, s2->y, s3->y}, ry))
        return false;
    s1->x = rx.x;
    s1->y = ry.x;
    s2->x = rx.y;
    s2->y = ry.y;
    s3->x = rx.z;
    s3->y = ry.z;
    return true;
}
