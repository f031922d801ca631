#include "plots/CurveDecimation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

bool IsNonDecreasing(const float* x, int n)
{
    for (int i = 1; i < n; ++i)
        if (!(x[i] >= x[i - 1]))
            return false;
    return true;
}

namespace {

bool AllFinite(const float* v, int n)
{
    bool ok = true;
    for (int i = 0; i < n; ++i)
        ok &= std::fabs(v[i]) <= FLT_MAX; // false for NaN and infinity
    return ok;
}

// Appends first, lowest, highest and last of samples [lo, hi) in index
// order without repeats; the samples are finite.
void EmitRun(const float* y, int lo, int hi, std::vector<int>& out)
{
    int low = lo, high = lo;
    float vLow = y[lo], vHigh = y[lo];
    for (int i = lo + 1; i < hi; ++i) {
        const float v = y[i];
        if (v < vLow) {
            vLow = v;
            low = i;
        }
        if (v > vHigh) {
            vHigh = v;
            high = i;
        }
    }
    int picks[4] = {lo, std::min(low, high), std::max(low, high), hi - 1};
    int previous = out.empty() ? -2 : out.back();
    for (int p : picks)
        if (p != previous) {
            out.push_back(p);
            previous = p;
        }
}

// Samples [lo, hi) of one column; non-finite values split it into runs with
// a gap marker between them.
void EmitColumn(const float* y, int lo, int hi, bool& gapPending, std::vector<int>& out)
{
    if (AllFinite(y + lo, hi - lo)) {
        if (gapPending && !out.empty())
            out.push_back(-1);
        gapPending = false;
        EmitRun(y, lo, hi, out);
        return;
    }
    int start = -1;
    for (int i = lo; i <= hi; ++i) {
        const bool finite = i < hi && std::fabs(y[i]) <= FLT_MAX;
        if (finite && start < 0) {
            start = i;
            if (gapPending && !out.empty())
                out.push_back(-1);
            gapPending = false;
        } else if (!finite && start >= 0) {
            EmitRun(y, start, i, out);
            start = -1;
        }
        if (i < hi && !finite)
            gapPending = true;
    }
}

std::vector<int> KeepFinite(const float* x, const float* y, int n)
{
    std::vector<int> out;
    out.reserve(size_t(n));
    bool gap = false;
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) {
            gap = true;
            continue;
        }
        if (gap && !out.empty())
            out.push_back(-1);
        gap = false;
        out.push_back(i);
    }
    return out;
}

} // namespace

std::vector<int> DecimateCurve(const float* x, const float* y, int n, double scale, double offset, int firstColumn,
                               int lastColumn)
{
    if (!x || !y || n <= 0)
        return {};
    // Column binning needs finite, sorted x and a forward mapping.
    if (!(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(offset) || lastColumn < firstColumn
        || !AllFinite(x, n) || !IsNonDecreasing(x, n))
        return KeepFinite(x, y, n);
    auto column = [&](int i) { return std::floor(double(x[i]) * scale + offset); };
    // First sample at or right of column c.
    auto startOf = [&](double c, int from) {
        const float edge = float((c - offset) / scale);
        int i = int(std::lower_bound(x + from, x + n, edge) - x);
        while (i > from && column(i - 1) >= c)
            --i;
        while (i < n && column(i) < c)
            ++i;
        return i;
    };
    std::vector<int> out;
    out.reserve(size_t(4) * size_t(lastColumn - firstColumn + 1) + 4);
    bool gapPending = false;
    int lo = startOf(firstColumn, 0);
    // The sample left of the window carries the line to its edge.
    if (lo > 0 && std::fabs(y[lo - 1]) <= FLT_MAX)
        out.push_back(lo - 1);
    for (int c = firstColumn; c <= lastColumn && lo < n; ++c) {
        const int hi = startOf(double(c) + 1.0, lo);
        if (hi > lo)
            EmitColumn(y, lo, hi, gapPending, out);
        lo = hi;
    }
    // And the first one right of it.
    if (lo < n && std::fabs(y[lo]) <= FLT_MAX) {
        if (gapPending && !out.empty())
            out.push_back(-1);
        out.push_back(lo);
    }
    return out;
}
