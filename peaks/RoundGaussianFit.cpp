#include "peaks/RoundGaussianFit.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr int kParameters = 5; // x0, y0, w, b, A

struct TNormalEquations {
    double alpha[kParameters][kParameters] = {}; // J^T J / s^2 (lower triangle filled, then mirrored)
    double beta[kParameters] = {};               // J^T (data - model) / s^2
    double chisq = 0.0;
};

void Load(const TRoundGaussianParameters& p, double q[kParameters])
{
    q[0] = p.x0;
    q[1] = p.y0;
    q[2] = p.width;
    q[3] = p.baseline;
    q[4] = p.amplitude;
}

void Store(const double q[kParameters], TRoundGaussianParameters& p)
{
    p.x0 = q[0];
    p.y0 = q[1];
    p.width = q[2];
    p.baseline = q[3];
    p.amplitude = q[4];
}

// The points' bounding box, whose columns and rows the Gaussian is evaluated on.
struct TSpan {
    int x0 = 0, y0 = 0, columns = 0, rows = 0;
};

// The span of the points; empty when it is wider or taller than kMaxRoundGaussianSpan.
TSpan SpanOf(const int* xs, const int* ys, int n)
{
    int xl = xs[0], xh = xs[0], yl = ys[0], yh = ys[0];
    for (int i = 1; i < n; ++i) {
        xl = std::min(xl, xs[i]);
        xh = std::max(xh, xs[i]);
        yl = std::min(yl, ys[i]);
        yh = std::max(yh, ys[i]);
    }
    if (double(xh) - xl >= kMaxRoundGaussianSpan || double(yh) - yl >= kMaxRoundGaussianSpan)
        return {};
    return {xl, yl, xh - xl + 1, yh - yl + 1};
}

// The points grouped by row of their span (in their given order within a
// row): the column of each point and its value, and where each row begins.
struct TRows {
    std::vector<int> begin; // rows + 1 entries
    std::vector<int> column;
    std::vector<double> value;
};

void GroupByRow(const int* xs, const int* ys, const float* values, int n, const TSpan& span, TRows& rows)
{
    rows.begin.assign(std::size_t(span.rows) + 1, 0);
    rows.column.resize(std::size_t(n));
    rows.value.resize(std::size_t(n));
    for (int i = 0; i < n; ++i)
        ++rows.begin[std::size_t(ys[i] - span.y0) + 1];
    for (int r = 0; r < span.rows; ++r)
        rows.begin[std::size_t(r) + 1] += rows.begin[std::size_t(r)];
    thread_local std::vector<int> next;
    next.assign(rows.begin.begin(), rows.begin.end() - 1);
    for (int i = 0; i < n; ++i) {
        const int k = next[std::size_t(ys[i] - span.y0)]++;
        rows.column[std::size_t(k)] = xs[i] - span.x0;
        rows.value[std::size_t(k)] = values[i];
    }
}

// exp(-(origin + k - centre)^2 / w^2) for k = 0 .. count - 1. Taken once at
// the point nearest the centre and carried outward by ratios of at most 1,
// exp(-(2d + 1) / w^2), each the last times exp(-2 / w^2): three exponentials
// instead of one per entry, and nothing that can overflow.
void GaussianRun(int origin, int count, double centre, double inverse, double* out)
{
    const int middle = std::clamp(int(std::lround(centre)) - origin, 0, count - 1);
    const double d = origin + middle - centre, shrink = std::exp(-2.0 * inverse);
    out[middle] = std::exp(-d * d * inverse);
    // Rightward the distance grows from d, leftward from -d.
    double ratio = std::exp(-(2.0 * d + 1.0) * inverse);
    for (int k = middle + 1; k < count; ++k, ratio *= shrink)
        out[k] = out[k - 1] * ratio;
    ratio = std::exp(-(1.0 - 2.0 * d) * inverse);
    for (int k = middle - 1; k >= 0; --k, ratio *= shrink)
        out[k] = out[k + 1] * ratio;
}

// The normal equations at q; false when they are not finite.
bool Equations(const TRows& rows, const TSpan& span, const double q[kParameters], double weight, TNormalEquations& e)
{
    e = TNormalEquations{};
    const double w2 = q[2] * q[2];
    if (!(w2 > 0.0))
        return false;
    const double inverse = 1.0 / w2, x0 = q[0], y0 = q[1], w = q[2], b = q[3], amplitude = q[4];
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(inverse))
        return false;
    // The Gaussian is a product g = a(x) c(y): the sums over the points are
    // sums over rows of c, c^2 and powers of dy times sums within each row of
    // a, a^2 and powers of dx, whose terms without the data are tabled per
    // column. Only the residual's five sums are taken per point.
    struct alignas(64) TColumn {
        double a, ad, ad2, aa, aad, aad2, aad3, aad4;
    };
    TColumn table[kMaxRoundGaussianSpan];
    double gx[kMaxRoundGaussianSpan], gy[kMaxRoundGaussianSpan];
    GaussianRun(span.x0, span.columns, x0, inverse, gx);
    GaussianRun(span.y0, span.rows, y0, inverse, gy);
    for (int c = 0; c < span.columns; ++c) {
        const double a = gx[c], d = span.x0 + c - x0, aa = a * a;
        table[c] = {a, a * d, a * d * d, aa, aa * d, aa * d * d, aa * d * d * d, aa * d * d * d * d};
    }
    // Sums of g^2 dx^2, g^2 dx dy, g^2 dy^2, g^2 dx r^2, g^2 dy r^2, g^2 r^4,
    // g dx, g dy, g r^2, g^2 dx, g^2 dy, g^2 r^2, g, g^2, and of the residual
    // times g dx, g dy, g r^2, 1, g and itself.
    double g2xx = 0, g2xy = 0, g2yy = 0, g2xr = 0, g2yr = 0, g2rr = 0, g1x = 0, g1y = 0, g1r = 0;
    double g2x = 0, g2y = 0, g2r = 0, g1 = 0, g2 = 0, rx = 0, ry = 0, rr = 0, r0 = 0, rg = 0, chi = 0;
    for (int r = 0; r < span.rows; ++r) {
        const int first = rows.begin[std::size_t(r)], end = rows.begin[std::size_t(r) + 1];
        if (first == end)
            continue;
        double ta = 0, tad = 0, tad2 = 0, taa = 0, taad = 0, taad2 = 0, taad3 = 0, taad4 = 0;
        double q0 = 0, q2 = 0, qa = 0, qad = 0, qad2 = 0;
        const double c = gy[r], model = amplitude * c;
        for (int i = first; i < end; ++i) {
            const TColumn& t = table[rows.column[std::size_t(i)]];
            ta += t.a;
            tad += t.ad;
            tad2 += t.ad2;
            taa += t.aa;
            taad += t.aad;
            taad2 += t.aad2;
            taad3 += t.aad3;
            taad4 += t.aad4;
            const double residual = rows.value[std::size_t(i)] - (model * t.a + b);
            q0 += residual;
            q2 += residual * residual;
            qa += residual * t.a;
            qad += residual * t.ad;
            qad2 += residual * t.ad2;
        }
        const double dy = span.y0 + r - y0, dy2 = dy * dy, c2 = c * c;
        g2xx += c2 * taad2;
        g2xy += c2 * dy * taad;
        g2yy += c2 * dy2 * taa;
        g2xr += c2 * (taad3 + dy2 * taad);
        g2yr += c2 * dy * (taad2 + dy2 * taa);
        g2rr += c2 * (taad4 + 2.0 * dy2 * taad2 + dy2 * dy2 * taa);
        g1x += c * tad;
        g1y += c * dy * ta;
        g1r += c * (tad2 + dy2 * ta);
        g2x += c2 * taad;
        g2y += c2 * dy * taa;
        g2r += c2 * (taad2 + dy2 * taa);
        g1 += c * ta;
        g2 += c2 * taa;
        rx += c * qad;
        ry += c * dy * qa;
        rr += c * (qad2 + dy2 * qa);
        r0 += q0;
        rg += c * qa;
        chi += q2;
    }
    // The derivatives d = (dx0, dy0, dw, 1, g) = (f g dx, f g dy, f g r^2 / w, 1, g), f = 2 A / w^2.
    const double f = 2.0 * amplitude * inverse, fw = f / w, n = double(rows.column.size());
    const double lower[kParameters][kParameters] = {{f * f * g2xx, 0, 0, 0, 0},
                                                    {f * f * g2xy, f * f * g2yy, 0, 0, 0},
                                                    {f * fw * g2xr, f * fw * g2yr, fw * fw * g2rr, 0, 0},
                                                    {f * g1x, f * g1y, fw * g1r, n, 0},
                                                    {f * g2x, f * g2y, fw * g2r, g1, g2}};
    for (int j = 0; j < kParameters; ++j)
        for (int k = 0; k <= j; ++k)
            e.alpha[j][k] = e.alpha[k][j] = lower[j][k] * weight;
    const double rhs[kParameters] = {f * rx, f * ry, fw * rr, r0, rg};
    for (int j = 0; j < kParameters; ++j)
        e.beta[j] = rhs[j] * weight;
    e.chisq = chi * weight;
    return std::isfinite(e.chisq);
}

// Solves m x = b by elimination with partial pivoting; false when singular.
bool Solve(double m[kParameters][kParameters], double b[kParameters], double x[kParameters])
{
    for (int c = 0; c < kParameters; ++c) {
        int pivot = c;
        for (int r = c + 1; r < kParameters; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                pivot = r;
        if (!(std::fabs(m[pivot][c]) > 0.0))
            return false;
        if (pivot != c) {
            for (int k = 0; k < kParameters; ++k)
                std::swap(m[c][k], m[pivot][k]);
            std::swap(b[c], b[pivot]);
        }
        for (int r = c + 1; r < kParameters; ++r) {
            const double f = m[r][c] / m[c][c];
            for (int k = c; k < kParameters; ++k)
                m[r][k] -= f * m[c][k];
            b[r] -= f * b[c];
        }
    }
    for (int c = kParameters - 1; c >= 0; --c) {
        double sum = b[c];
        for (int k = c + 1; k < kParameters; ++k)
            sum -= m[c][k] * x[k];
        x[c] = sum / m[c][c];
    }
    for (int c = 0; c < kParameters; ++c)
        if (!std::isfinite(x[c]))
            return false;
    return true;
}

} // namespace

bool FitRoundGaussian(const int* xs, const int* ys, const float* values, int n, TRoundGaussianParameters& p,
                      double* chisq)
{
    if (!xs || !ys || !values || n < kParameters + 1)
        return false;
    // One weight for all points, summed and divided in single precision as the drivers do.
    float steps = 0.0f;
    for (int i = 1; i < n; ++i)
        steps += std::fabs(values[i] - values[i - 1]);
    const float s = steps / float(n - 1);
    if (!(s > 0.0f) || !std::isfinite(s))
        return false;
    const double weight = 1.0 / (double(s) * double(s));

    const TSpan span = SpanOf(xs, ys, n);
    if (span.columns == 0)
        return false;
    double q[kParameters];
    Load(p, q);
    thread_local TRows rows;
    GroupByRow(xs, ys, values, n, span, rows);
    TNormalEquations now, trial;
    if (!Equations(rows, span, q, weight, now))
        return false;
    double lambda = 1e-3;
    bool settled = false;
    for (int step = 0; step < kMaxRoundGaussianSteps && !settled; ++step) {
        double m[kParameters][kParameters], b[kParameters], delta[kParameters];
        for (int j = 0; j < kParameters; ++j) {
            for (int k = 0; k < kParameters; ++k)
                m[j][k] = now.alpha[j][k];
            m[j][j] *= 1.0 + lambda;
            b[j] = now.beta[j];
        }
        double next[kParameters];
        bool better = false;
        if (Solve(m, b, delta)) {
            for (int j = 0; j < kParameters; ++j)
                next[j] = q[j] + delta[j];
            better = Equations(rows, span, next, weight, trial) && trial.chisq <= now.chisq;
        }
        if (!better) {
            // No step lowers chi-square: at the minimum once the damping has grown
            // so far that the steps no longer move the fit.
            lambda *= 10.0;
            settled = lambda > 1e10;
            continue;
        }
        settled = std::fabs(delta[0]) < 1e-3 && std::fabs(delta[1]) < 1e-3 &&
                  std::fabs(delta[2]) < 1e-3 * std::fabs(next[2]);
        for (int j = 0; j < kParameters; ++j)
            q[j] = next[j];
        now = trial;
        lambda = std::max(lambda * 0.1, 1e-12);
    }
    for (int j = 0; j < kParameters; ++j)
        if (!std::isfinite(q[j]))
            return false;
    Store(q, p);
    if (chisq)
        *chisq = now.chisq;
    return settled;
}
