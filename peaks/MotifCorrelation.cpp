#include "peaks/MotifCorrelation.h"

#include <cmath>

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

} // namespace

TMotifCorrelation CorrelateWithMotif(const TArray& motif, const TArray& patch, bool normalised)
{
    TMotifCorrelation r;
    const int w = motif.Width(), h = motif.Height();
    if (w <= 0 || h <= 0 || patch.Width() != w || patch.Height() != h)
        return r;
    const double norms = Norm(motif) * Norm(patch);
    const double scale = normalised ? (norms > 0.0 ? 1.0 / norms : 0.0) : 1.0;
    bool first = true;
    for (int sy = -((h - 1) / 2); sy <= h / 2; ++sy)
        for (int sx = -((w - 1) / 2); sx <= w / 2; ++sx) {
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
