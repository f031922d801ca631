#include "peaks/RoundGaussianFit.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

// The normal equations at q; false when they are not finite.
bool Equations(const int* xs, const int* ys, const float* values, int n, const TSpan& span,
               const double q[kParameters], double weight, TNormalEquations& e)
{
    e = TNormalEquations{};
    const double w2 = q[2] * q[2];
    if (!(w2 > 0.0))
        return false;
    const double inverse = 1.0 / w2, x0 = q[0], y0 = q[1], w = q[2], b = q[3], amplitude = q[4];
    // The Gaussian is a product of one in x and one in y: an exponential per
    // column and per row of the span instead of one per point.
    double gx[kMaxRoundGaussianSpan], gy[kMaxRoundGaussianSpan];
    for (int c = 0; c < span.columns; ++c) {
        const double d = span.x0 + c - x0;
        gx[c] = std::exp(-d * d * inverse);
    }
    for (int r = 0; r < span.rows; ++r) {
        const double d = span.y0 + r - y0;
        gy[r] = std::exp(-d * d * inverse);
    }
    // The sums of the products of the derivatives d = (dx0, dy0, dw, 1, g), by hand:
    // the model is evaluated once per point and only the 15 distinct products summed.
    double s00 = 0, s10 = 0, s11 = 0, s20 = 0, s21 = 0, s22 = 0, s30 = 0, s31 = 0, s32 = 0, s33 = 0;
    double s40 = 0, s41 = 0, s42 = 0, s43 = 0, s44 = 0, r0 = 0, r1 = 0, r2s = 0, r3 = 0, r4 = 0, chi = 0;
    for (int i = 0; i < n; ++i) {
        const double dx = xs[i] - x0, dy = ys[i] - y0, r2 = dx * dx + dy * dy;
        const double g = gx[xs[i] - span.x0] * gy[ys[i] - span.y0];
        const double f = amplitude * g * 2.0 * inverse;
        const double d0 = f * dx, d1 = f * dy, d2 = f * r2 / w, d4 = g;
        const double residual = double(values[i]) - (amplitude * g + b);
        s00 += d0 * d0;
        s10 += d1 * d0;
        s11 += d1 * d1;
        s20 += d2 * d0;
        s21 += d2 * d1;
        s22 += d2 * d2;
        s30 += d0;
        s31 += d1;
        s32 += d2;
        s33 += 1.0;
        s40 += d4 * d0;
        s41 += d4 * d1;
        s42 += d4 * d2;
        s43 += d4;
        s44 += d4 * d4;
        r0 += residual * d0;
        r1 += residual * d1;
        r2s += residual * d2;
        r3 += residual;
        r4 += residual * d4;
        chi += residual * residual;
    }
    const double lower[kParameters][kParameters] = {{s00, 0, 0, 0, 0},
                                                    {s10, s11, 0, 0, 0},
                                                    {s20, s21, s22, 0, 0},
                                                    {s30, s31, s32, s33, 0},
                                                    {s40, s41, s42, s43, s44}};
    for (int j = 0; j < kParameters; ++j)
        for (int k = 0; k <= j; ++k)
            e.alpha[j][k] = e.alpha[k][j] = lower[j][k] * weight;
    const double r[kParameters] = {r0, r1, r2s, r3, r4};
    for (int j = 0; j < kParameters; ++j)
        e.beta[j] = r[j] * weight;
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
    TNormalEquations now, trial;
    if (!Equations(xs, ys, values, n, span, q, weight, now))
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
            better = Equations(xs, ys, values, n, span, next, weight, trial) && trial.chisq <= now.chisq;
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
