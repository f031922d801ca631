// Resampling of an image's grid: Fourier resampling to another pixel size or
// a larger grid, equal sampling on both axes, oblique to rectangular cells,
// bilinear resizing, extraction and binning.
#include "image/TImage.h"
#include "image/FourierResampling.h"

#include <algorithm>
#include <climits>
#include <complex>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/platform/ProcessorCount.h"
#include "image/FFTRealPlans.h"
#include "image/ParallelBands.h"

namespace {

// The divisor n must be positive. In C++ the remainder takes the sign of v, so -1 in a grid of 8
// stays -1 and has to be moved to 7.
int WrapIndex(int v, int n)
{
    const int r = v % n;
    return r < 0 ? r + n : r;
}

// `a` as an uninitialised w x h array of the kind unless it already is one.
bool EnsureArray(TArray& a, int w, int h, bool complex)
{
    // A reused array keeps its old contents, so callers have to write every element.
    if (a.HasData() && a.Width() == w && a.Height() == h && a.IsComplex() == complex)
        return true;
    TArray fresh = TArray::Uninitialised(w, h, complex);
    // The old storage leaves with the temporary. If the allocation failed, the array is now empty
    // and its former contents are gone.
    a.Swap(fresh);
    return a.HasData();
}

// The spectrum of `source` carried into an nw x nh grid and transformed back into
// `out` (real when the source is): `keep` says which frequencies are carried over,
// `factor` scales them. `out`, `spectrum` and `grid` are reused when they have the
// sizes. The passes over the pixels run in bands over all cores; each grid row is
// cleared and filled by one band in the order the frequencies come in the spectrum.
// False when an array cannot be made (after the array's alert).
template <class Keep>
bool FourierResample(const TArray& source, int nw, int nh, float factor, Keep keep, TArray& out, TArray& spectrum,
                     TArray& grid)
{
    const bool wasComplex = source.IsComplex();
    const int W = source.Width(), H = source.Height();
    if (!EnsureArray(spectrum, W, H, true) || !EnsureArray(grid, nw, nh, true) ||
        !EnsureArray(out, nw, nh, wasComplex))
        return false;
    const float* from = source.Data();
    float* s = spectrum.Data();
    // Each band writes rows of its own, so the bands need no locking. Real pixels are widened to
    // pairs with a zero imaginary part.
    RunInBands(H, ParallelBandCount(H, W, 1 << 14), [&](int, int begin, int end) {
        if (wasComplex) {
            std::memcpy(s + 2 * std::size_t(begin) * W, from + 2 * std::size_t(begin) * W,
                        2 * std::size_t(end - begin) * W * sizeof(float));
            return;
        }
        for (std::size_t p = std::size_t(begin) * W; p < std::size_t(end) * W; ++p) {
            s[2 * p] = from[p];
            s[2 * p + 1] = 0.0f;
        }
    });
    spectrum.FFT();
    // Where each spectrum row and column lands in the grid, and the rows landing
    // on each grid row in spectrum order.
    std::vector<int> column(static_cast<std::size_t>(W)), rowStart(std::size_t(nh) + 1, 0), rows(static_cast<std::size_t>(H));
    // Offsets count floats, hence the factor 2. With W = 8 and nw = 12, index 6 stands for
    // frequency -2, which wraps to column 10 and offset 20.
    for (int j = 0; j < W; ++j)
        column[std::size_t(j)] = 2 * WrapIndex(j <= W / 2 ? j : j - W, nw);
    // A counting sort by grid row. Shrinking 8 rows to 4 sends the spectrum rows to grid rows 0 1
    // 2 3 0 1 2 3, so each grid row gets two candidates and rowStart becomes 0 2 4 6 8.
    for (int i = 0; i < H; ++i)
        ++rowStart[std::size_t(WrapIndex(i <= H / 2 ? i : i - H, nh)) + 1];
    for (int y = 0; y < nh; ++y)
        rowStart[std::size_t(y) + 1] += rowStart[std::size_t(y)];
    {
        // A moving copy of the starts: filling with rising i keeps each grid row's list in
        // spectrum order while rowStart stays intact.
        std::vector<int> next(rowStart.begin(), rowStart.end() - 1);
        for (int i = 0; i < H; ++i)
            rows[std::size_t(next[std::size_t(WrapIndex(i <= H / 2 ? i : i - H, nh))]++)] = i;
    }
    RunInBands(nh, ParallelBandCount(nh, nw, 1 << 14), [&](int, int begin, int end) {
        for (int y = begin; y < end; ++y) {
            float* row = grid.At(0, y);
            std::fill(row, row + 2 * std::size_t(nw), 0.0f);
            // Values are assigned, not added, so if two kept frequencies met in one cell the later
            // one would win. One band handles a whole grid row, which makes the result independent
            // of the number of bands.
            for (int q = rowStart[std::size_t(y)]; q < rowStart[std::size_t(y) + 1]; ++q) {
                const int i = rows[std::size_t(q)];
                const int t = i <= H / 2 ? i : i - H;
                const float* f = spectrum.At(0, i);
                for (int j = 0; j < W; ++j) {
                    const int r = j <= W / 2 ? j : j - W;
                    if (!keep(r, t))
                        continue;
                    float* to = row + column[std::size_t(j)];
                    to[0] = f[2 * j] * factor;
                    to[1] = f[2 * j + 1] * factor;
                }
            }
        }
    });
    grid.SetStorage(1);
    // The inverse runs without normalisation here; the scale is applied in the pass that copies
    // the result out, where a real source takes the real parts alone.
    grid.IFFT(true, false);
    // The normalisation of the inverse transform, as IFFT(wasComplex, true) applies it.
    const float scale = float(1.0 / (double(nh) * double(nw)));
    const float* g = grid.Data();
    float* o = out.Data();
    RunInBands(nh, ParallelBandCount(nh, nw, 1 << 14), [&](int, int begin, int end) {
        const std::size_t b = std::size_t(begin) * nw, e = std::size_t(end) * nw;
        if (wasComplex)
            for (std::size_t p = 2 * b; p < 2 * e; ++p)
                o[p] = g[p] * scale;
        else
            for (std::size_t p = b; p < e; ++p)
                o[p] = g[2 * p] * scale;
    });
    out.SetStorage(0);
    out.ResetCaches();
    return true;
}

// Frequencies of an n-point transform, index i <= n / 2 ? i : i - n, that
// the resampling carries into an m-point grid: those of the window
// [-((m - 1) / 2), m / 2], one for each residue mod m.
struct TKeptFrequencies {
    int low, high;
    // Both the source's and the grid's limits count: going from n = 8 to m = 6 keeps -2 to 3, and
    // so does going from 6 to 8.
    TKeptFrequencies(int n, int m) : low(std::max(-((n - 1) / 2), -((m - 1) / 2))), high(std::min(n / 2, m / 2)) {}
    // The kept frequency of residue v mod m, or kNone.
    static constexpr int kNone = INT_MIN;
    // A residue can stand for r or for r - m. With n = 8 and m = 6, v = 5 gives -1, while v = 3
    // and v = -3 both give 3, the one-sided Nyquist frequency.
    int Of(int v, int m) const
    {
        const int r = WrapIndex(v, m);
        if (r >= low && r <= high)
            return r;
        return r - m >= low && r - m <= high ? r - m : kNone;
    }
};

// The real source's resampling through half spectra. The complex path keeps
// the real part of the grid's inverse, which is the inverse of the grid's
// Hermitian part (G(k) + conj G(-k)) / 2; that part equals G except on an
// even grid's Nyquist row and column, where the window keeps +n/2 but not
// -n/2. So a real-to-complex forward transform, the Hermitian part of the
// grid's non-negative columns and a complex-to-real inverse give the complex
// path's values for half the transform work and no copies into complex
// buffers. `factor` includes the inverse's normalisation.
bool FourierResampleReal(const TArray& source, int nw, int nh, float factor, TArray& out, TResampleWork& work)
{
    const int W = source.Width(), H = source.Height();
    const int hw = W / 2 + 1, gw = nw / 2 + 1;
    // The caller's copy is used only if it was marked as made from this very pixel buffer and has
    // the source's size.
    const bool copied = work.realHolds && work.realHolds == source.Data() && work.real.HasData() &&
                        work.real.Width() == W && work.real.Height() == H && !work.real.IsComplex();
    // Cleared at once, since the forward transform below destroys the copy and it must not be
    // taken for valid again.
    work.realHolds = nullptr;
    if (!EnsureArray(work.real, W, H, false) || !EnsureArray(work.spectrum, hw, H, true) ||
        !EnsureArray(work.grid, gw, nh, true) || !EnsureArray(out, nw, nh, false))
        return false;
    // Below this the threads' wake-up costs more than the transforms save.
    const int threads = std::int64_t(W) * H >= (1 << 16) ? UsableThreadCount() : 1;
    // FFTW requires arrays passed to an existing plan to be aligned like those it was planned for,
    // so the alignment is part of the request for a plan.
    const auto aligned = [](const float* p) { return fftwf_alignment_of(const_cast<float*>(p)) == 0; };
    const bool forwardAligned = aligned(work.real.Data()) && aligned(work.spectrum.Data());
    const bool inverseAligned = aligned(work.grid.Data()) && aligned(out.Data());
    const fftwf_plan forward = CachedRealForwardFFTPlan(W, H, threads, forwardAligned);
    const fftwf_plan inverse = CachedRealInverseFFTPlan(nw, nh, threads, inverseAligned);
    if (!forward || !inverse)
        return false;
    // The forward transform overwrites its input: it runs on a copy, unless
    // the caller made one as it wrote the pixels.
    const float* from = source.Data();
    float* real = work.real.Data();
    if (!copied)
        RunInBands(H, ParallelBandCount(H, W, 1 << 16), [&](int, int begin, int end) {
            std::memcpy(real + std::size_t(begin) * W, from + std::size_t(begin) * W,
                        std::size_t(end - begin) * W * sizeof(float));
        });
    fftwf_execute_dft_r2c(forward, real, reinterpret_cast<fftwf_complex*>(work.spectrum.Data()));

    const TKeptFrequencies kr(W, nw), kt(H, nh);
    const int none = TKeptFrequencies::kNone;
    // Per grid column c: its kept frequency and the one of -c; per grid row
    // likewise. Where the second is minus the first (or both are missing)
    // the Hermitian part is G itself.
    std::vector<int> colA(static_cast<std::size_t>(gw)), colB(static_cast<std::size_t>(gw));
    std::vector<int> rowA(static_cast<std::size_t>(nh)), rowB(static_cast<std::size_t>(nh));
    int copyColumns = 0;  // columns 0 .. copyColumns - 1 are kept and symmetric
    std::vector<int> oddColumns;
    for (int c = 0; c < gw; ++c) {
        colA[std::size_t(c)] = kr.Of(c, nw);
        colB[std::size_t(c)] = kr.Of(-c, nw);
        const bool symmetric = colA[std::size_t(c)] == none ? colB[std::size_t(c)] == none
                                                            : colB[std::size_t(c)] == -colA[std::size_t(c)];
        // Shrinking a width of 16 to 8 gives copyColumns = 4 and leaves column 4 as odd, because
        // it and its opposite both map to +4. Columns without any frequency go into neither group
        // and stay zero.
        if (symmetric && colA[std::size_t(c)] != none && copyColumns == c)
            copyColumns = c + 1;
        else if (!symmetric || colA[std::size_t(c)] != none)
            oddColumns.push_back(c);
    }
    for (int y = 0; y < nh; ++y) {
        rowA[std::size_t(y)] = kt.Of(y, nh);
        rowB[std::size_t(y)] = kt.Of(-y, nh);
    }
    const std::complex<float>* S = reinterpret_cast<const std::complex<float>*>(work.spectrum.Data());
    // The source spectrum at frequency (r, t), from its non-negative half.
    const auto at = [&](int r, int t) {
        if (r >= 0)
            return S[std::size_t(WrapIndex(t, H)) * hw + std::size_t(r)];
        // With H = 8, frequency (-2, 3) is read as the conjugate of column 2 in row 5.
        return std::conj(S[std::size_t(WrapIndex(-t, H)) * hw + std::size_t(-r)]);
    };
    const float half = 0.5f * factor;
    std::complex<float>* G = reinterpret_cast<std::complex<float>*>(work.grid.Data());
    const auto hermitian = [&](int c, int y) {
        const int a = colA[std::size_t(c)], b = colB[std::size_t(c)];
        const int ta = rowA[std::size_t(y)], tb = rowB[std::size_t(y)];
        std::complex<float> v(0.0f, 0.0f);
        // A missing frequency counts as zero, so one kept without its opposite enters at half
        // weight. This happens at the source's Nyquist column when an even width grows.
        if (a != none && ta != none)
            v += at(a, ta);
        if (b != none && tb != none)
            v += std::conj(at(b, tb));
        return v * half;
    };
    RunInBands(nh, ParallelBandCount(nh, gw, 1 << 15), [&](int, int begin, int end) {
        for (int y = begin; y < end; ++y) {
            std::complex<float>* row = G + std::size_t(y) * gw;
            const int ta = rowA[std::size_t(y)], tb = rowB[std::size_t(y)];
            const bool symmetric = ta == none ? tb == none : tb == -ta;
            // A row that is not symmetric rules out the plain copy for all its columns, so each
            // goes through the general formula.
            if (!symmetric) {
                for (int c = 0; c < gw; ++c)
                    row[c] = hermitian(c, y);
                continue;
            }
            int c = 0;
            if (ta != none) {
                const std::complex<float>* f = S + std::size_t(WrapIndex(ta, H)) * hw;
                for (; c < copyColumns; ++c)
                    row[c] = f[c] * factor;
            }
            // A row with no kept frequency arrives here with c = 0 and is cleared whole. The odd
            // columns must be written afterwards, over the zeros.
            std::fill(row + c, row + gw, std::complex<float>(0.0f, 0.0f));
            for (const int odd : oddColumns)
                row[odd] = hermitian(odd, y);
        }
    });
    // The two-dimensional complex-to-real transform overwrites its input, so work.grid holds no
    // spectrum afterwards.
    fftwf_execute_dft_c2r(inverse, reinterpret_cast<fftwf_complex*>(work.grid.Data()), out.Data());
    out.SetStorage(0);
    out.ResetCaches();
    return true;
}

// For single use: the work arrays start empty and are freed on return. The result is null if an
// array could not be made.
template <class Keep>
std::unique_ptr<TArray> FourierResample(const TArray& source, int nw, int nh, float factor, Keep keep)
{
    auto out = std::make_unique<TArray>(TArray::Uninitialised(nw, nh, source.IsComplex()));
    TArray spectrum = TArray::Uninitialised(0, 0, true), grid = TArray::Uninitialised(0, 0, true);
    if (!FourierResample(source, nw, nh, factor, keep, *out, spectrum, grid))
        return nullptr;
    return out;
}

} // namespace

// Hands out the buffer for a copy of the source's pixels, or null for an empty size or a failed
// allocation. After filling it the caller has to set realHolds to the address of the source data;
// without that the copy is ignored and made again.
float* TResampleWork::SourceCopy(int width, int height)
{
    realHolds = nullptr;
    return width > 0 && height > 0 && EnsureArray(real, width, height, false) ? real.Data() : nullptr;
}

// Leaves the image as it is and puts the result in pixels. The new size is the physical size over
// the sampling: a width of 100 at 0.5 gives 200 pixels. On failure why, if given, receives the
// reason.
bool ResampledPixels(const TImage& image, float sampling, TArray& pixels, TResampleWork& work, QString* why)
{
    auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    // A copy of the source made by the caller serves the real path alone.
    const float* holds = std::exchange(work.realHolds, nullptr);
    if (!image.HasPixels())
        return fail(QStringLiteral("The image has no pixels to resample"));
    // Written as a negation so that NaN is refused too.
    if (!(sampling > 0.0f))
        return fail(QStringLiteral("The new sampling must be positive"));
    const TArray& source = *image.GetArray();
    const int W = image.Width(), H = image.Height();
    const int nw = RoundFloatToInt(image.PhysicalWidth() / sampling);
    const int nh = H < 2 ? 1 : RoundFloatToInt(image.PhysicalHeight() / sampling);
    if (nw == W && nh == H) {
        if (!EnsureArray(pixels, W, H, source.IsComplex()))
            return fail(QStringLiteral("Unable to allocate space for the new image"));
        pixels = source;
        return true;
    }
    if (nw < 1 || nh < 1)
        return fail(QStringLiteral("A sampling of %1 leaves no pixel of the image").arg(double(sampling)));
    // The forward sum grows with the pixel count and the inverse divides by the new count, so
    // going from 100 x 100 to 200 x 200 needs a factor of 4 to keep the mean level.
    const float factor = (float(nw) / float(W)) * (float(nh) / float(H));
    if (!source.IsComplex()) {
        // FFTW's inverse does not normalise, so the real path has the division by the new pixel
        // count folded into its factor.
        const float normalised = float(double(factor) / (double(nw) * double(nh)));
        // Handed back only here, so that an early return cannot leave a mark that no longer fits.
        work.realHolds = holds;
        return FourierResampleReal(source, nw, nh, normalised, pixels, work) ||
               fail(QStringLiteral("Unable to allocate space for the new image"));
    }
    const bool ok = FourierResample(
        source, nw, nh, factor,
        // Every frequency of the new grid once: on an odd grid as many below
        // zero as above, on an even one the Nyquist frequency at +n/2.
        [&](int r, int t) { return -((nw - 1) / 2) <= r && r <= nw / 2 && -((nh - 1) / 2) <= t && t <= nh / 2; }, pixels,
        work.spectrum, work.grid);
    return ok || fail(QStringLiteral("Unable to allocate space for the new image"));
}

bool TImage::AdjustSampling(float sampling, QString* why)
{
    if (HasPixels() && sampling > 0.0f && RoundFloatToInt(fPhysicalWidth / sampling) == fWidth &&
        (fHeight < 2 || RoundFloatToInt(fPhysicalHeight / sampling) == fHeight))
        return true;  // already sampled so: nothing to copy
    auto a = std::make_unique<TArray>(TArray::Uninitialised(0, 0, true));
    TResampleWork work;
    if (!ResampledPixels(*this, sampling, *a, work, why))
        return false;
    const int nh = a->Height();
    // The release passes ownership on, which is why the height was read before it.
    AdoptPixelArray(a.release());
    fXScale = sampling;
    if (nh > 1)
        fYScale = sampling;
    SetRectToExtent();
    fSizeChanged = true;
    return true;
}

// Brings the finer axis to the coarser scale by linear interpolation. With scales 2 and 1 and a
// physical height of 100, 100 rows become 50 and row i is read at position 2 * i.
bool TImage::AdjustSampling()
{
    if (!HasPixels())
        return false;
    float xs = fXScale, ys = fYScale;
    // Scales within 0.1 percent of each other count as equal.
    if (std::fabs((xs - ys) / xs) < 0.001f)
        return true;
    const int W = fWidth, H = fHeight, per = fComplex ? 2 : 1;
    const bool rows = xs > ys;
    int nw = W, nh = H;
    if (rows)
        nh = RoundFloatToInt(fPhysicalHeight / xs);
    else
        nw = RoundFloatToInt(fPhysicalWidth / ys);
    auto a = nw > 0 && nh > 0 ? std::make_unique<TArray>(TArray::Uninitialised(nw, nh, fComplex)) : nullptr;
    if (!a || !a->HasData())
        return false;
    const TArray& old = *fArray;
    if (rows) {
        for (int i = 0; i < nh; ++i) {
            const float p = float(i) * xs / ys;
            const int k = int(p);
            const float f = p - float(k);
            // The wrap treats the image as periodic: a position past the last row is blended with
            // the first.
            const float* r0 = old.At(0, k % H);
            const float* r1 = old.At(0, (k + 1) % H);
            float* to = a->At(0, i);
            for (int j = 0; j < W * per; ++j)
                to[j] = (1 - f) * r0[j] + f * r1[j];
        }
        ys = xs;
    } else {
        for (int y = 0; y < H; ++y) {
            const float* from = old.At(0, y);
            float* to = a->At(0, y);
            for (int i = 0; i < nw; ++i) {
                const float p = float(i) * ys / xs;
                const int k = int(p);
                const float f = p - float(k);
                const int k0 = k % W, k1 = (k + 1) % W;
                for (int q = 0; q < per; ++q)
                    to[per * i + q] = (1 - f) * from[per * k0 + q] + f * from[per * k1 + q];
            }
        }
        xs = ys;
    }
    fXScale = xs;
    fYScale = ys;
    a->ResetCaches();
    // The pixel count changed: the counter follows it.
    AdoptPixelArray(a.release());
    SetRectToExtent();
    return true;
}

// Shears an oblique cell into a rectangle by moving row i by i * f pixels. At 120 degrees with
// equal scales f is 0.5, so row 10 moves by 5 pixels, and the physical height shrinks by sin 120 =
// 0.866.
bool TImage::AdjustAngle()
{
    if (!HasPixels())
        return false;
    const double gamma = fCellAngle;
    if (std::fabs(gamma - 90.0) < 0.005)
        return true;
    fXScale = fPhysicalWidth / float(fWidth);
    fYScale = fPhysicalHeight / float(fHeight);
    const double rad = gamma * M_PI / 180.0;
    double f = -std::cos(rad) * double(fYScale) / double(fXScale);
    // An exact 0.5 lets the even rows move by whole pixels, without any blending.
    if (std::fabs(f - 0.5) < 1e-5)
        f = 0.5;
    const int W = fWidth, per = fComplex ? 2 : 1;
    std::vector<float> row(std::size_t(W) * per);
    for (int i = 0; i < fHeight; ++i) {
        float* d = fArray->At(0, i);
        std::memcpy(row.data(), d, row.size() * sizeof(float));
        for (int j = 0; j < W; ++j) {
            const double q = j + i * f;
            const double k = std::floor(q);
            const float w = float(q - k);
            // The second fmod brings negative positions into range: -3 in a row of 8 becomes 5.
            const int k0 = int(std::fmod(std::fmod(k, W) + W, W));
            const int k1 = (k0 + 1) % W;
            for (int p = 0; p < per; ++p)
                d[per * j + p] = (1 - w) * row[per * k0 + p] + w * row[per * k1 + p];
        }
    }
    fArray->ResetCaches();
    fCellAngle = 90.0f;
    // The angle in rad is still the old one. The lower height makes the vertical scale finer,
    // which AdjustSampling then evens out.
    fPhysicalHeight = float(fPhysicalHeight * std::sin(rad));
    fYScale = fPhysicalHeight / float(fHeight);
    fRect = QRect(0, 0, fWidth, fHeight);
    AdjustSampling();
    return true;
}

bool TImage::ScaleBy(float factor)
{
    if (factor == 1.0f)
        return true;
    const bool ok = Resize(RoundFloatToInt(fWidth * factor), RoundFloatToInt(fHeight * factor));
    // Taken from the physical size again, replacing the scales that Resize multiplied up from the
    // old ones.
    if (fWidth > 0 && fHeight > 0) {
        fXScale = fPhysicalWidth / float(fWidth);
        fYScale = fPhysicalHeight / float(fHeight);
    }
    return ok;
}

bool TImage::Resize(int newWidth, int newHeight)
{
    if (!HasPixels())
        return false;
    const int W = fWidth, H = fHeight;
    if (newWidth == W && newHeight == H)
        return true;
    if (newWidth <= 0 || newHeight <= 0 || std::int64_t(newWidth) * newHeight > kMaxArrayPixels) {
        ShowAlert(QStringLiteral("Unable to allocate space for the new image"));
        return false;
    }
    // The Fourier path is taken only when both sides grow and the new grid is square; the rest
    // goes to the array's own Resize. A larger grid has room for every frequency, so the filter
    // accepts all of them.
    if (W < newWidth && H < newHeight && newWidth == newHeight) {
        const float factor = float(double(newWidth) * newHeight / (double(W) * H));
        auto a = FourierResample(*fArray, newWidth, newHeight, factor, [](int, int) { return true; });
        if (!a)
            return false;
        AdoptPixelArray(a.release());
    } else {
        if (!fArray->Resize(newWidth, newHeight))
            return false;
        fArray->ResetCaches();
        AdoptPixelArray(fArray);
    }
    // The physical extent stays: 100 pixels at scale 2 become 200 at scale 1.
    fXScale = fXScale * float(W) / float(newWidth);
    fYScale = fYScale * float(H) / float(newHeight);
    SetRectToExtent();
    fSizeChanged = true;
    return true;
}

bool TImage::Scale(float xPercent, float yPercent)
{
    return Resize(RoundToInt(double(float(fWidth * xPercent)) / 100.0),
                  RoundToInt(double(float(fHeight * yPercent)) / 100.0));
}

void TImage::Oversample(int factor)
{
    if (!HasPixels())
        return;
    if (factor < 1) {
        ShowAlert(QStringLiteral("The oversampling factor must be at least 1"));
        return;
    }
    if (factor == 1)
        return;
    const int W = fWidth, H = fHeight;
    const std::int64_t nw64 = W < 2 ? 1 : std::int64_t(factor) * W;
    const std::int64_t nh64 = H < 2 ? 1 : std::int64_t(factor) * H;
    if (nw64 * nh64 > kMaxArrayPixels) {
        ShowAlert(QStringLiteral("Unable to allocate space for the new image"));
        return;
    }
    const int nw = int(nw64), nh = int(nh64);
    // The ratio of the pixel counts: 64 x 64 doubled needs 4, while 64 x 1 grows along one axis
    // and needs 2.
    const float f = (W == 1 || H == 1) ? float(factor) : float(factor) * float(factor);
    auto a = FourierResample(*fArray, nw, nh, f, [](int, int) { return true; });
    if (!a)
        return;
    AdoptPixelArray(a.release());
    if (nw > 1)
        fXScale /= float(factor);
    if (nh > 1)
        fYScale /= float(factor);
    if (nw > 1 && nh > 1) {
        SetRectToExtent();
        fSizeChanged = true;
    }
}

// Cuts a window centred on (cx, cy), which may lie between pixels. The caller owns the result;
// null means no pixels, a bad size or a window reaching outside.
TImage* TImage::Extract(float cx, float cy, int width, int height) const
{
    if (!HasPixels() || width <= 0 || height <= 0)
        return nullptr;
    const float x0 = cx - width * 0.5f, y0 = cy - height * 0.5f;
    // The far edge counts as part of the window: a width of 10 centred on 5 starts at 0 and needs
    // an image at least 11 wide.
    if (x0 < 0.0f || cx + width * 0.5f > fWidth - 1 || y0 < 0.0f || cy + height * 0.5f > fHeight - 1)
        return nullptr;
    auto* out = new TImage(width, height, fComplex ? kPixelComplex32 : kPixelFloat32, nullptr, 90.0f);
    if (!out->HasPixels()) {
        delete out;
        return nullptr;
    }
    const int per = fComplex ? 2 : 1;
    const TArray& a = *fArray;
    for (int i = 0; i < height; ++i) {
        float* to = out->fArray->At(0, i);
        for (int j = 0; j < width; ++j) {
            const float sx = x0 + j, sy = y0 + i;
            const int kx = int(sx), ky = int(sy);
            const float fx = sx - kx, fy = sy - ky;
            // On the last row or column the neighbour falls back to the pixel itself.
            const int kx1 = std::min(kx + 1, fWidth - 1), ky1 = std::min(ky + 1, fHeight - 1);
            for (int p = 0; p < per; ++p)
                to[per * j + p] = (1 - fy) * ((1 - fx) * a.At(kx, ky)[p] + fx * a.At(kx1, ky)[p])
                                  + fy * ((1 - fx) * a.At(kx, ky1)[p] + fx * a.At(kx1, ky1)[p]);
        }
    }
    out->fArray->ResetCaches();
    return out;
}

// Sums blocks of n x n pixels rather than averaging them, so four pixels of 5 make 20. Rows and
// columns that fill no whole block are dropped: a width of 10 with n = 3 gives 3 and ignores the
// last column. The caller owns the result.
TImage* TImage::Bin(int n) const
{
    if (!HasPixels())
        return nullptr;
    if (n < 1 || n > fWidth || n > fHeight) {
        ShowAlert(QStringLiteral("The binning factor must be between 1 and the image size"));
        return nullptr;
    }
    const int nw = fWidth / n, nh = fHeight / n, per = fComplex ? 2 : 1;
    auto* out = new TImage(nw, nh, fComplex ? kPixelComplex32 : kPixelFloat32, nullptr, 90.0f);
    if (!out->HasPixels()) {
        delete out;
        return nullptr;
    }
    std::vector<double> sums(std::size_t(nw) * per);
    for (int by = 0; by < nh; ++by) {
        std::fill(sums.begin(), sums.end(), 0.0);
        for (int y = by * n; y < (by + 1) * n; ++y) {
            const float* row = fArray->At(0, y);
            for (int x = 0; x < nw * n; ++x)
                for (int p = 0; p < per; ++p)
                    sums[std::size_t(x / n) * per + p] += row[per * x + p];
        }
        float* to = out->fArray->At(0, by);
        for (std::size_t i = 0; i < sums.size(); ++i)
            to[i] = float(sums[i]);
    }
    out->fArray->ResetCaches();
    out->fFlatImageColor = fFlatImageColor;
    out->fCalibrationUnit = fCalibrationUnit;
    // The extent covers the pixels actually used: 10 pixels of scale 2 binned by 3 give 18, not
    // 20.
    if (fCalibrationUnit != kUnitPixels) {
        out->SetScale(fXScale * n, fYScale * n);
        out->fPhysicalWidth = float(nw) * n * fXScale;
        out->fPhysicalHeight = float(nh) * n * fYScale;
    }
    out->UpdateUnitStrings();
    return out;
}

// Replaces the slanted side of an obtuse cell by the cell's diagonal and shears the rows to match,
// relying on the image repeating along each row. Equal sides at 120 degrees give a tangent of
// 0.866 / (1 - 0.5), so the new angle is 60.
void TImage::MakeCellAcute()
{
    if (!HasPixels() || fCellAngle <= 90.0f)
        return;
    const double g = fCellAngle * M_PI / 180.0;
    const double Wp = fPhysicalWidth, Hp = fPhysicalHeight;
    double gNew = std::atan(Hp * std::sin(g) / (Hp * std::cos(g) + Wp)) * 180.0 / M_PI;
    if (gNew < 0.0)
        gNew += 180.0; // the diagonal leans back past 90 degrees
    double cn, sn;
    // Near 60 degrees the diagonal is taken to be as long as the old side, so the physical height
    // stays.
    if (std::fabs(gNew - 60.0) < 0.01) {
        gNew = 60.0;
        cn = -std::cos(g);
        sn = std::sin(g);
    } else {
        cn = std::cos(gNew * M_PI / 180.0);
        sn = std::sin(gNew * M_PI / 180.0);
        // The new side is longer or shorter, but the perpendicular height, and with it the cell's
        // area, is kept.
        fPhysicalHeight = float(Hp * std::sin(g) / sn);
    }
    // The shift per row in pixels, from the difference in lean between the new side and the old. A
    // 120 degree cell with equal sides and equal pixel counts gives 1, so each row moves one pixel
    // further than the one before.
    const double k = (cn * std::sin(g) / sn - std::cos(g)) * (Hp / fHeight) / (Wp / fWidth);
    const int W = fWidth, per = fComplex ? 2 : 1;
    TArray copy(*fArray);
    if (!copy.HasData())
        return;
    for (int i = 0; i < fHeight; ++i) {
        const float* from = copy.At(0, i);
        float* to = fArray->At(0, i);
        for (int j = 0; j < W; ++j) {
            const double q = j + i * k;
            const long long m = (long long)std::floor(q);
            const float w = float(q - double(m));
            const int m0 = int(((m % W) + W) % W), m1 = (m0 + 1) % W;
            for (int p = 0; p < per; ++p)
                to[per * j + p] = (1 - w) * from[per * m0 + p] + w * from[per * m1 + p];
        }
    }
    fArray->ResetCaches();
    fCellAngle = float(gNew);
    SetScale(fPhysicalWidth / float(fWidth), fPhysicalHeight / float(fHeight));
}
