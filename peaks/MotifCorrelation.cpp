#include "peaks/MotifCorrelation.h"

#include <cmath>
#include <vector>

#include "image/TArray.h"

namespace {

double Norm(const TArray& a)
{
    double s = 0.0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            s += double(*a.At(x, y)) * *a.At(x, y);
    return std::sqrt(s);
}

// The shifts in (-n/2, n/2] in the storage order of the correlation image:
// the plain correlation holds shift s at index s mod n (0, 1, ..., then the
// negative ones); the normalised one at n/2 + s along x and at n/2 - s along
// y, so that its x runs upward from -n/2 (which is n/2 again, circularly) and
// its y downward from n/2.
std::vector<int> ShiftOrder(int n, bool normalised, bool alongY)
{
    std::vector<int> order;
    order.reserve(std::size_t(n));
    for (int index = 0; index < n; ++index) {
        int s;
        if (!normalised)
            s = index <= n / 2 ? index : index - n;
        else if (alongY)
            s = n / 2 - index;
        else
            s = index - n / 2;
        if (s <= -((n + 1) / 2))
            s += n; // -n/2 of an even size is the shift n/2
        order.push_back(s);
    }
    return order;
}

} // namespace

TMotifCorrelation CorrelateWithMotif(const TArray& motif, const TArray& patch, bool normalised)
{
    TMotifCorrelation r;
    const int w = motif.Width(), h = motif.Height();
    if (w <= 0 || h <= 0 || patch.Width() != w || patch.Height() != h)
        return r;
    const double norms = Norm(motif) * Norm(patch);
    const double scale = normalised ? (norms > 0.0 ? 1.0 / norms : 0.0) : 1.0;
    // The first of equal maxima in the correlation image's storage order wins.
    const std::vector<int> rows = ShiftOrder(h, normalised, true), columns = ShiftOrder(w, normalised, false);
    bool first = true;
    for (const int sy : rows)
        for (const int sx : columns) {
            double c = 0.0;
            for (int y = 0; y < h; ++y) {
                const int py = ((y + sy) % h + h) % h;
                for (int x = 0; x < w; ++x)
                    c += double(*motif.At(x, y)) * *patch.At(((x + sx) % w + w) % w, py);
            }
            c *= scale;
            if (sx == 0 && sy == 0)
                r.zero = c;
            if (first || c > r.peak) {
                r.peak = c;
                r.dx = sx;
                r.dy = sy;
                first = false;
            }
        }
    r.quality = normalised ? r.peak : (norms > 0.0 ? r.peak / norms : 0.0);
    return r;
}
