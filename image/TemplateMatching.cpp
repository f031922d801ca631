/*
 * Scores how well a template fits at the places of a search image. MatchTemplate checks the
 * planes, clears the output, finds the anchor range on each axis and the template's own sums, then
 * takes one of two routes: direct sums when the image edge cuts the window, otherwise a Fourier
 * correlation combined with running window sums. Both routes end in Coefficient, so a flat window
 * gives 0 in either. MatchTemplateOfCopies serves whole images: it prepares mean-free real copies
 * and owns them until the match is done.
 */
#include "image/TemplateMatching.h"

#include "image/FFTPlans.h"
#include "image/ParallelBands.h"
#include "image/TImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace template_matching {

using Complex = std::complex<double>;

struct FFTWFree {
    void operator()(float* p) const { fftwf_free(p); }
};
using Buffer = std::unique_ptr<float[], FFTWFree>;

// Room for that many complex values as interleaved floats. Memory from fftwf_malloc must go back
// through fftwf_free, which the deleter does; an empty Buffer means the allocation failed.
Buffer AllocatePairs(std::size_t pairs)
{
    return Buffer(static_cast<float*>(fftwf_malloc(sizeof(float) * 2 * pairs)));
}

Complex ValueAt(const TMatchPlane& p, int x, int y)
{
    const std::size_t i = std::size_t(y) * p.width + x;
    return p.complex ? Complex(p.data[2 * i], p.data[2 * i + 1]) : Complex(p.data[i], 0.0);
}

// First anchor position and the end of the range on one axis (end <= first:
// no position); `cut` says the window reaches past the image edge.
struct AxisRange {
    int first = 0, end = 0;
    bool cut = false;
};

// A template of 5 on 10 pixels gives anchors 2 to 7; one of 8 on 8 has first = end = 4 and is
// widened to that single place. The same equality holds for 9 on 8, where the window loses its
// last column and cut is set. For 10 on 8, end is 3 and first 5: no place.
AxisRange RangeOf(int searchSize, int templateSize)
{
    AxisRange r;
    r.first = templateSize / 2;
    r.end = searchSize - templateSize / 2;
    if (r.end == r.first) {
        r.end = r.first + 1;
        r.cut = templateSize > searchSize;
    }
    return r;
}

// The sums over the template, which every position shares.
struct TemplateSums {
    Complex sum;
    double norm = 0.0; // sqrt(sum |T|^2)
};

TemplateSums SumTemplate(const TMatchPlane& t)
{
    TemplateSums s;
    double sq = 0.0;
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) {
            const Complex v = ValueAt(t, x, y);
            s.sum += v;
            sq += std::norm(v);
        }
    s.norm = std::sqrt(sq);
    return s;
}

// A window whose spread is below rounding of its own sum of squares counts
// as flat.
constexpr double kFlatWindow = 1e-10;

// The comparison is negated so that a NaN variance also gives 0, as do an all-zero window and a
// running variance that rounding has pushed below zero. With a sum of squares of 1e6 the variance
// must exceed 1e-4. The clamp takes off rounding that could carry a perfect match just past 1.
float Coefficient(double numerator, double variance, double sumOfSquares, double templateNorm)
{
    if (!(variance > kFlatWindow * sumOfSquares) || templateNorm <= 0.0)
        return 0.0f;
    const double c = numerator / (std::sqrt(variance) * templateNorm);
    return float(std::clamp(c, -1.0, 1.0));
}

// Direct sums, for placements whose window is cut by the image edge.
bool MatchDirect(const TMatchPlane& t, const TMatchPlane& s, const AxisRange& rx, const AxisRange& ry,
                 bool subtractMean, double templateNorm, float* out, const TMatchProgress& progress)
{
    for (int y = ry.first; y < ry.end; ++y) {
        for (int x = rx.first; x < rx.end; ++x) {
            const int x0 = x - t.width / 2, y0 = y - t.height / 2;
            const int i0 = std::max(0, -x0), i1 = std::min(t.width, s.width - x0);
            const int j0 = std::max(0, -y0), j1 = std::min(t.height, s.height - y0);
            if (i0 >= i1 || j0 >= j1)
                continue;
            // The mean covers only the pixels inside the image, so a cut window is centred on what
            // it really holds.
            Complex mean;
            if (subtractMean) {
                for (int j = j0; j < j1; ++j)
                    for (int i = i0; i < i1; ++i)
                        mean += ValueAt(s, x0 + i, y0 + j);
                mean /= double(i1 - i0) * double(j1 - j0);
            }
            double num = 0.0, var = 0.0, sq = 0.0;
            for (int j = j0; j < j1; ++j)
                for (int i = i0; i < i1; ++i) {
                    const Complex v = ValueAt(s, x0 + i, y0 + j);
                    const Complex d = v - mean;
                    num += (d * std::conj(ValueAt(t, i, j))).real();
                    var += std::norm(d);
                    sq += std::norm(v);
                }
            out[std::size_t(y) * s.width + x] = Coefficient(num, var, sq, templateNorm);
        }
        if (progress && !progress(float(y - ry.first + 1) / float(ry.end - ry.first)))
            return false;
    }
    return true;
}

void LoadPairs(const TMatchPlane& p, float* buffer, int width, int height)
{
    std::fill(buffer, buffer + 2 * std::size_t(width) * height, 0.0f);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const Complex v = ValueAt(p, x, y);
            float* d = buffer + 2 * (std::size_t(y) * width + x);
            d[0] = float(v.real());
            d[1] = float(v.imag());
        }
}

// Correlation by transform, then window sums slid row by row in bands.
bool MatchByTransform(const TMatchPlane& t, const TMatchPlane& s, const AxisRange& rx, const AxisRange& ry,
                      bool subtractMean, const TemplateSums& ts, float* out, const TMatchProgress& progress)
{
    const int W = s.width, H = s.height;
    const std::size_t pairs = std::size_t(W) * H;
    Buffer a = AllocatePairs(pairs), b = AllocatePairs(pairs);
    if (!a || !b)
        return false;
    // The template lies at the origin with zeros around it, so entry (x0, y0) of the correlation
    // is the sum with the template's top left corner on that pixel. The positions used keep the
    // whole window inside the image, so the wrap-around of the cyclic correlation does not reach
    // them. A template larger than the buffer would be written past its end, which is why cut
    // windows do not come here.
    LoadPairs(s, a.get(), W, H);
    LoadPairs(t, b.get(), W, H);
    if (progress && !progress(0.05f))
        return false;
    ForwardFFTOfBuffer(a.get(), W, H);
    ForwardFFTOfBuffer(b.get(), W, H);
    if (progress && !progress(0.3f))
        return false;
    // a := a conj(b), split over the cores.
    const int rows = ParallelBandCount(H, W, 1 << 16);
    RunInBands(H, rows, [&](int, int y0, int y1) {
        float* A = a.get();
        const float* B = b.get();
        for (std::size_t k = std::size_t(y0) * W; k < std::size_t(y1) * W; ++k) {
            const float ar = A[2 * k], ai = A[2 * k + 1], br = B[2 * k], bi = B[2 * k + 1];
            A[2 * k] = ar * br + ai * bi;
            A[2 * k + 1] = ai * br - ar * bi;
        }
    });
    b.reset();
    InverseFFTOfBuffer(a.get(), W, H);
    if (progress && !progress(0.6f))
        return false;

    const int nx = rx.end - rx.first, ny = ry.end - ry.first;
    const int wt = t.width, ht = t.height;
    const double scale = 1.0 / (double(W) * double(H));
    const double count = double(wt) * double(ht);
    std::atomic<bool> stop{false};
    const int bands = ParallelBandCount(ny, std::int64_t(W) * 3, 1 << 16);
    // Each band sums the ht rows under its first position afresh and then slides down. Bands
    // therefore share no running sums, and they write separate rows of out.
    RunInBands(ny, bands, [&](int band, int begin, int end) {
        // Horizontal window sums of one search row: re, im, |.|^2.
        std::vector<double> hr(nx), hi(nx), hq(nx), cr(nx, 0.0), ci(nx, 0.0), cq(nx, 0.0);
        // Adds (sign 1) or takes away (sign -1) one row's window sums for all nx positions. Each
        // step adds the pixel that enters and subtracts the one that leaves, so sliding costs the
        // same for any template width.
        auto rowSums = [&](int row, double sign) {
            double r = 0.0, i = 0.0, q = 0.0;
            for (int k = 0; k < wt; ++k) {
                const Complex v = ValueAt(s, k, row);
                r += v.real(), i += v.imag(), q += std::norm(v);
            }
            for (int x0 = 0; x0 < nx; ++x0) {
                if (x0 > 0) {
                    const Complex gone = ValueAt(s, x0 - 1, row), come = ValueAt(s, x0 + wt - 1, row);
                    r += come.real() - gone.real();
                    i += come.imag() - gone.imag();
                    q += std::norm(come) - std::norm(gone);
                }
                cr[x0] += sign * r;
                ci[x0] += sign * i;
                cq[x0] += sign * q;
            }
        };
        for (int row = begin; row < begin + ht; ++row)
            rowSums(row, 1.0);
        for (int y0 = begin; y0 < end; ++y0) {
            if (y0 > begin) {
                rowSums(y0 - 1, -1.0);
                rowSums(y0 + ht - 1, 1.0);
            }
            float* line = out + std::size_t(y0 + ry.first) * W + rx.first;
            const float* corr = a.get() + 2 * std::size_t(y0) * W;
            for (int x0 = 0; x0 < nx; ++x0) {
                Complex mean;
                double var = cq[x0];
                // The mean is removed afterwards: sum |S - mu|^2 = sum |S|^2 - n |mu|^2, and the
                // numerator loses mu conj(sum T). For a window 1, 3 and a template -1, 1 the mean
                // is 2, var = 10 - 2 * 4 = 2, num = 2 and the norm sqrt 2, which gives 1.
                if (subtractMean) {
                    mean = Complex(cr[x0], ci[x0]) / count;
                    var -= count * std::norm(mean);
                }
                const double num = double(corr[2 * x0]) * scale - (mean * std::conj(ts.sum)).real();
                line[x0] = Coefficient(num, var, cq[x0], ts.norm);
            }
            if (stop.load(std::memory_order_relaxed))
                return;
            // Only band 0 calls progress, so two bands never enter the callback at once, and its
            // share of the rows stands for the whole. Other bands notice stop when they finish a
            // row.
            if (band == 0 && progress && !progress(0.6f + 0.4f * float(y0 - begin + 1) / float(end - begin)))
                stop = true;
        }
    });
    return !stop;
}

} // namespace template_matching

bool MatchTemplate(const TMatchPlane& templ, const TMatchPlane& search, bool subtractWindowMean, float* out,
                   const TMatchProgress& progress)
{
    using namespace template_matching;
    if (!templ.data || !search.data || !out || templ.complex != search.complex || templ.width <= 0
        || templ.height <= 0 || search.width <= 0 || search.height <= 0)
        return false;
    // Cleared before the early return and before either route, because neither route writes
    // outside its anchor range.
    std::fill(out, out + std::size_t(search.width) * search.height, 0.0f);
    const AxisRange rx = RangeOf(search.width, templ.width), ry = RangeOf(search.height, templ.height);
    if (rx.end <= rx.first || ry.end <= ry.first)
        return true; // the template does not fit: all 0
    const TemplateSums ts = SumTemplate(templ);
    if (rx.cut || ry.cut)
        return MatchDirect(templ, search, rx, ry, subtractWindowMean, ts.norm, out, progress);
    return MatchByTransform(templ, search, rx, ry, subtractWindowMean, ts, out, progress);
}

namespace template_matching {

// A copy with its own mean removed, then a real one: a complex image loses
// its mean modulus from the real parts before its modulus is taken.
std::unique_ptr<TImage> MeanFreeRealCopy(const TImage& image)
{
    auto copy = std::make_unique<TImage>(image);
    if (!copy->HasPixels())
        return nullptr;
    TArray* a = copy->GetArray();
    // Cached statistics are dropped before the mean is read and again after the pixels change, so
    // that no figure from earlier pixels is used.
    a->ResetCaches();
    const double mean = a->GetMean();
    *a -= float(mean);
    a->ResetCaches();
    if (copy->IsComplex()) {
        copy->Modulus();
        copy->GetArray()->ResetCaches();
    }
    return copy;
}

} // namespace template_matching

TImage* MatchTemplateOfCopies(const TImage& templ, const TImage& search, bool normalize,
                              const TMatchProgress& progress)
{
    using namespace template_matching;
    if (!templ.HasPixels() || !search.HasPixels())
        return nullptr;
    std::unique_ptr<TImage> t = MeanFreeRealCopy(templ), s = MeanFreeRealCopy(search);
    if (!t || !s || t->IsComplex() || s->IsComplex())
        return nullptr;
    // Only the template is centred again: with normalize the search windows lose their own means
    // inside MatchTemplate.
    if (normalize) {
        // A modulus copy is no longer mean-free; the real ones stay so.
        TArray* a = t->GetArray();
        *a -= float(a->GetMean());
        a->ResetCaches();
    }
    auto result = std::make_unique<TImage>(s->Width(), s->Height(), kPixelFloat32);
    if (!result->HasPixels())
        return nullptr;
    const TMatchPlane tp{t->GetData(), t->Width(), t->Height(), false};
    const TMatchPlane sp{s->GetData(), s->Width(), s->Height(), false};
    if (!MatchTemplate(tp, sp, normalize, result->GetData(), progress))
        return nullptr;
    result->GetArray()->ResetCaches();
    result->SetName(QStringLiteral("Cross Correlation Image"));
    return result.release();
}
