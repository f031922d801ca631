/*
 * Measures how far two equal-size images agree, as a correlation, chi-square, root-mean-square or
 * mean absolute figure, and builds residual and difference images. A measure first checks the
 * pair, turns the fractional region into pixel bounds, then gathers sums over those pixels and
 * combines them. Complex pairs are either split into two real pairs that go back through the
 * real-valued code, or turned down. Matching the second image's contrast to a reference uses
 * whole-image statistics, even where the residual covers a region only. Those statistics may come
 * from an array's cache, so code here that writes pixels resets it afterwards.
 */
#include "analysis/comparison/ComparisonMeasures.h"

#include <QRect>
#include <cmath>
#include <algorithm>
#include <limits>
#include <vector>

#include "analysis/comparison/ComparisonSettings.h"
#include "analysis/comparison/ExperimentalImages.h"
#include "analysis/comparison/PairSums.h"
#include "core/platform/ProcessorCount.h"
#include "core/platform/ParallelBlocks.h"
#include "image/TImage.h"

namespace comparison_measures {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

bool Usable(const TImage& a) { return a.HasPixels() && a.Width() > 0 && a.Height() > 0; }

// Passing this test also means both images have pixels and a non-zero size, so callers read their
// buffers and divide by their pixel counts without checking again.
bool SamePair(const TImage& a, const TImage& b)
{
    return Usable(a) && Usable(b) && a.Width() == b.Width() && a.Height() == b.Height()
           && a.IsComplex() == b.IsComplex();
}

// No sigma image is acceptable. Only the size is compared, not real against complex, so readers
// must step through sigma with its own Stride or take a real copy first.
bool SigmaFits(const TImage* sigma, const TImage& first)
{
    return !sigma || (Usable(*sigma) && sigma->Width() == first.Width() && sigma->Height() == first.Height());
}

bool IsWhole(const TDoubleRect* region) { return !region || IsWholeImageRegion(*region); }

// Floats per pixel: a complex pixel is a real and imaginary pair side by side, so stepping by 2
// from the start of the buffer visits the real parts.
int Stride(const TImage& image) { return image.IsComplex() ? 2 : 1; }

TIntRect Whole(const TImage& image) { return TIntRect{0, 0, image.Width(), image.Height()}; }

// The right and bottom bounds are exclusive. The width is widened before the multiplication so
// that the product is formed in 64 bits and a very large image does not overflow an int.
std::int64_t Count(const TIntRect& r) { return std::int64_t(r.right - r.left) * (r.bottom - r.top); }

// The two real images a complex pair is compared by, over the bounds.
struct TSplitPair {
    std::unique_ptr<TImage> firstA, firstB, secondA, secondB;
};

// All four parts are cut to the bounds here, so callers then compare the parts as whole images.
// Any mode other than kSplitModulusPhase means real and imaginary parts.
TSplitPair Split(const TImage& first, const TImage& second, const TIntRect& bounds, int mode)
{
    TSplitPair p;
    if (mode == kSplitModulusPhase) {
        p.firstA = ModulusImage(first, &bounds);
        p.secondA = ModulusImage(second, &bounds);
        p.firstB = PhaseImage(first, &bounds);
        p.secondB = PhaseImage(second, &bounds);
    } else {
        p.firstA = RealPartImage(first, &bounds);
        p.secondA = RealPartImage(second, &bounds);
        p.firstB = ImaginaryPartImage(first, &bounds);
        p.secondB = ImaginaryPartImage(second, &bounds);
    }
    return p;
}

// PartImage answers null when a part cannot be made, so this must be asked before any of the four
// pointers is dereferenced.
bool SplitOk(const TSplitPair& p)
{
    return p.firstA && p.firstB && p.secondA && p.secondB && Usable(*p.firstA) && Usable(*p.secondA);
}

// Whole-image mean and standard deviation of b: the array's cached values
// when it holds them, else counted.
void StatisticsOf(const TImage& b, double* mean, double* sigma)
{
    const TArray& a = *b.GetArray();
    // Cached values are taken without a look at the pixels, so whoever changes pixels must reset
    // the caches or the matching will use old statistics. Both values must be present, and a
    // complex image is counted afresh.
    if (!b.IsComplex() && a.CachedMean() != kNoStatistic && a.CachedStandardDeviation() != kNoStatistic) {
        *mean = a.CachedMean();
        *sigma = a.CachedStandardDeviation();
        return;
    }
    BufferStatistics(a.Data(), b.Width(), b.Height(), Stride(b), mean, sigma);
}

// Scale and offset that bring b onto the reference statistics; a flat b
// can only be matched by its mean.
void Matching(double referenceMean, double referenceSigma, double meanB, double sigmaB, double* scale, double* offset)
{
    // The statistics are rounded to single precision before the scale is formed. With reference
    // mean 100 and sigma 10 against mean 30 and sigma 5, the scale is 2 and the offset 100 - 30 *
    // 2 = 40. With sigma 0 the scale is 0 and the offset 100, so every pixel of b is matched to
    // the reference mean.
    const float s1 = float(referenceSigma), s2 = float(sigmaB), m1 = float(referenceMean), m2 = float(meanB);
    *scale = s2 > 0.0f ? double(s1 / s2) : 0.0;
    *offset = double(m1) - double(m2) * *scale;
}

// One over the degrees left: 100 pixels with 4 fitted parameters give 1/96. When the parameters
// equal or outnumber the pixels the divisor stays at 1, so the factor is never infinite or
// negative.
float Normaliser(std::int64_t n, int degreesOfFreedom)
{
    return 1.0f / float(std::max<std::int64_t>(1, n - degreesOfFreedom));
}

// Sum of |a - scale b - offset| and of |a| over the rectangle, real buffers.
void AbsoluteSums(const TImage& a, const TImage& b, const TIntRect& r, double scale, double offset, double* residual,
                  double* reference);

} // namespace comparison_measures

namespace cm = comparison_measures;

// ---- part images

namespace comparison_measures {

// Shared body of the four part functions, which differ only in the conversion they pass. The
// conversion runs on the copy, never on the source, and is skipped for a real image. Null comes
// back for an unusable source, a rectangle that misses the image, or a copy without pixels.
std::unique_ptr<TImage> PartImage(const TImage& source, const TIntRect* rect, void (*convert)(TImage&))
{
    if (!Usable(source))
        return nullptr;
    std::unique_ptr<TImage> copy;
    if (rect) {
        // Clamping lets a rectangle hang over the edge: columns -5 to 10 become 0 to 10. One that
        // lies wholly outside ends with right <= left or bottom <= top and is turned down below.
        const TIntRect r{std::max(rect->left, 0), std::max(rect->top, 0), std::min(rect->right, source.Width()),
                         std::min(rect->bottom, source.Height())};
        if (r.right <= r.left || r.bottom <= r.top)
            return nullptr;
        const QRect q = ImageCopyRect(r);
        copy = std::make_unique<TImage>(source, &q);
    } else {
        copy = std::make_unique<TImage>(source);
    }
    if (!copy->HasPixels())
        return nullptr;
    if (copy->IsComplex())
        convert(*copy);
    // The conversion has replaced the pixels, so statistics kept from before it must not reach
    // StatisticsOf.
    copy->GetArray()->ResetCaches();
    copy->SetContrastBrightness(1.0f, 0.5f);
    return copy;
}

} // namespace comparison_measures

std::unique_ptr<TImage> RealPartImage(const TImage& source, const TIntRect* rect)
{
    return cm::PartImage(source, rect, [](TImage& i) { i.Real(false); });
}

std::unique_ptr<TImage> ImaginaryPartImage(const TImage& source, const TIntRect* rect)
{
    return cm::PartImage(source, rect, [](TImage& i) { i.Imaginary(false); });
}

std::unique_ptr<TImage> ModulusImage(const TImage& source, const TIntRect* rect)
{
    return cm::PartImage(source, rect, [](TImage& i) { i.Modulus(); });
}

std::unique_ptr<TImage> PhaseImage(const TImage& source, const TIntRect* rect)
{
    return cm::PartImage(source, rect, [](TImage& i) { i.Phase(false); });
}

// ---- statistical cross-correlation

float StatisticalCrossCorrelation(const TImage& first, const TImage& second, const TDoubleRect* region, int splitMode)
{
    if (!cm::SamePair(first, second))
        return cm::kNaN;
    // Bounds that cover the whole image are asked for with a null region, so an explicit {0, 0, 1,
    // 1} and no region at all take the same path.
    const TIntRect bounds =
        RegionPixelsTruncated(cm::IsWhole(region) ? nullptr : region, first.Width(), first.Height());
    if (cm::Count(bounds) <= 0)
        return cm::kNaN;
    if (first.IsComplex()) {
        const cm::TSplitPair p = cm::Split(first, second, bounds, splitMode);
        if (!cm::SplitOk(p))
            return cm::kNaN;
        // The parts are already cut to the bounds, so the recursive calls compare them whole, and
        // being real they never reach the split again; the mode passed is not read.
        const float a = StatisticalCrossCorrelation(*p.firstA, *p.secondA, nullptr, 0);
        const float b = StatisticalCrossCorrelation(*p.firstB, *p.secondB, nullptr, 0);
        // NaN from either half carries through. Two images whose imaginary parts are flat
        // therefore have no coefficient in the real and imaginary split, however well their real
        // parts agree.
        return 0.5f * (a + b);
    }
    // Region or whole image alike: each image less its own mean over the
    // pixels compared (the inputs are left as they are).
    const TPairSums s = GatherPairSums(first.GetData(), second.GetData(), first.Width(), first.Height(), bounds);
    const double aa = s.CentredAA(), bb = s.CentredBB();
    // Written as a negated comparison so that a NaN sum is caught as well as a zero one. A flat
    // image has no spread about its mean and would otherwise divide by zero.
    if (!(aa > 0.0) || !(bb > 0.0))
        return cm::kNaN;
    // Dividing by both spreads removes brightness and contrast from the figure: b = 2a + 5 gives
    // 1, and b = -a gives -1.
    return float(s.CentredAB() / std::sqrt(aa * bb));
}

// ---- chi-square

double ChiSquareOfDifference(const TImage& first, const TImage& second, const TImage* sigma, int degreesOfFreedom)
{
    if (!cm::SamePair(first, second) || first.IsComplex() || !cm::SigmaFits(sigma, first))
        return cm::kNaN;
    const TIntRect all = cm::Whole(first);
    const std::int64_t n = cm::Count(all);
    const double denominator = double(std::max<std::int64_t>(1, n - degreesOfFreedom));
    if (sigma) {
        // Sigma is read with its own stride because SigmaFits lets a complex sigma image accompany
        // a real pair.
        TSigmaWeights w{sigma->GetData(), cm::Stride(*sigma), 0.0001f};
        const TPairSums s = GatherPairSums(first.GetData(), second.GetData(), first.Width(), first.Height(), all, 1, w);
        // Scale 1 and offset 0 leave the plain difference a - b; the last argument asks for the
        // sums weighted by sigma.
        return s.ResidualSquares(1.0, 0.0, true) / denominator;
    }
    const TPairSums s = GatherPairSums(first.GetData(), second.GetData(), first.Width(), first.Height(), all);
    // The assumed error is a tenth of the second image's contrast. If its standard deviation is
    // 20, the error is 2 and a difference of 4 adds (4 / 2)^2 = 4 to the sum. A flat second image
    // offers no error to divide by and gives NaN.
    const double sd = 0.1 * double(float(s.SigmaB()));
    if (!(sd > 0.0))
        return cm::kNaN;
    return s.ResidualSquares(1.0, 0.0, false) / (sd * sd) / denominator;
}

float ChiSquareInRect(const TImage& first, const TImage& second, const TImage* sigma, const TDoubleRect* region,
                      int degreesOfFreedom, int splitMode)
{
    if (!cm::SamePair(first, second) || !cm::SigmaFits(sigma, first))
        return cm::kNaN;
    const bool whole = cm::IsWhole(region);
    const TIntRect bounds = RegionPixelsTruncated(whole ? nullptr : region, first.Width(), first.Height());
    if (cm::Count(bounds) <= 0)
        return cm::kNaN;
    if (first.IsComplex()) {
        const cm::TSplitPair p = cm::Split(first, second, bounds, splitMode);
        if (!cm::SplitOk(p))
            return cm::kNaN;
        std::unique_ptr<TImage> cut;
        if (sigma) {
            // The sigma image must shrink to the same bounds as the split parts, or SigmaFits
            // would refuse it in the calls below. Both halves share this one cut, which holds the
            // real part if sigma is complex.
            cut = RealPartImage(*sigma, &bounds);
            if (!cut)
                return cm::kNaN;
        }
        const float a = float(ChiSquareOfDifference(*p.firstA, *p.secondA, cut.get(), degreesOfFreedom));
        const float b = float(ChiSquareOfDifference(*p.firstB, *p.secondB, cut.get(), degreesOfFreedom));
        // The halves are added, not averaged, and the degrees of freedom are taken off in each.
        // This path does no contrast matching, unlike the real one below.
        return a + b;
    }
    const int w = first.Width(), h = first.Height();
    const TSigmaWeights weights{sigma ? sigma->GetData() : nullptr, sigma ? cm::Stride(*sigma) : 1,
                                whole ? 0.01f : 0.001f};
    // Matching from whole-image statistics; the residuals over the region,
    // gathered in the same read of the pixels.
    TPairSums inside;
    // For the whole image one set of sums serves both purposes. For a region, `all` supplies the
    // statistics for matching and `inside` the residuals, so `inside` stays empty in the
    // whole-image case and must not be read there.
    const TPairSums all = whole ? GatherPairSums(first.GetData(), second.GetData(), w, h, bounds, 1, weights)
                                : GatherWholeAndInnerPairSums(first.GetData(), second.GetData(), w, h, bounds, weights,
                                                              &inside);
    const TPairSums& in = whole ? all : inside;
    double scale = 0.0, offset = 0.0;
    // Matching by whole-image statistics keeps a local mismatch visible: a region that is too
    // bright in one image is not scaled away by its own mean.
    cm::Matching(all.MeanA(), all.SigmaA(), all.MeanB(), all.SigmaB(), &scale, &offset);
    const float q = cm::Normaliser(cm::Count(bounds), degreesOfFreedom);
    if (sigma)
        return float(double(q) * in.ResidualSquares(scale, offset, true));
    // Here the error comes from the first image, over all its pixels even for a region;
    // ChiSquareOfDifference takes the second image's instead.
    const double sd = 0.1 * double(float(all.SigmaA()));
    if (!(sd > 0.0))
        return cm::kNaN;
    return float(double(q) * in.ResidualSquares(scale, offset, false) / (sd * sd));
}

double CompareImagesInRect(const TImage& first, const TImage& second, const TIntRect* rect, int splitMode)
{
    // ChiSquareInRect takes regions as fractions, so the pixel rectangle is converted first. With
    // zero degrees of freedom the sum is divided by the plain pixel count.
    const TDoubleRect region = RegionFractions(rect, first.Width(), first.Height());
    return ChiSquareInRect(first, second, nullptr, &region, 0, splitMode);
}

// ---- differences against the stored experimental statistics

namespace comparison_measures {

// Rows of both buffers are located with the width of a and one float per pixel, so the two images
// must be real and equal in size; the callers check this. The rectangle must lie within them.
void AbsoluteSums(const TImage& a, const TImage& b, const TIntRect& r, double scale, double offset, double* residual,
                  double* reference)
{
    const int w = a.Width(), rows = r.bottom - r.top;
    const float* pa = a.GetData();
    const float* pb = b.GetData();
    const int threads = UsableThreadCount();
    // About one band for each 65536 pixels, but no more than the rows or four per thread. A 1024 x
    // 1024 region asks for 16 bands and gets 8 on two threads; a 200 x 200 region rounds down to 0
    // and is raised to 1.
    const int bands =
        int(std::clamp<std::int64_t>(std::int64_t(rows) * (r.right - r.left) / 65536, 1,
                                     std::min<std::int64_t>(std::max(rows, 1), std::int64_t(threads) * 4)));
    // Each band writes only its own slot, so no lock is needed, and adding the slots in band order
    // afterwards keeps the result independent of which band finishes first.
    std::vector<double> partR(static_cast<std::size_t>(bands), 0.0), partA(static_cast<std::size_t>(bands), 0.0);
    const auto band = [&](int k) {
        double sr = 0.0, sa = 0.0;
        // Consecutive bands share a boundary, so no row is missed or counted twice: 10 rows in 3
        // bands split as 0-3, 3-6 and 6-10, ends exclusive. The product is formed in 64 bits
        // before the division.
        const int y0 = r.top + int(std::int64_t(rows) * k / bands),
                  y1 = r.top + int(std::int64_t(rows) * (k + 1) / bands);
        for (int y = y0; y < y1; ++y) {
            const float* ra = pa + std::size_t(y) * w;
            const float* rb = pb + std::size_t(y) * w;
            // Four running sums per row let neighbouring pixels be added independently of one
            // another. The grouping fixes the order of the additions, so changing it can alter the
            // last digits of the result.
            double lr[4] = {}, la[4] = {};
            int x = r.left;
            for (; x + 4 <= r.right; x += 4)
                for (int j = 0; j < 4; ++j) {
                    lr[j] += std::fabs(double(ra[x + j]) - scale * double(rb[x + j]) - offset);
                    la[j] += std::fabs(double(ra[x + j]));
                }
            // The up to three pixels left over when the row width is not a multiple of 4 go into
            // the first sum.
            for (; x < r.right; ++x) {
                lr[0] += std::fabs(double(ra[x]) - scale * double(rb[x]) - offset);
                la[0] += std::fabs(double(ra[x]));
            }
            sr += (lr[0] + lr[1]) + (lr[2] + lr[3]);
            sa += (la[0] + la[1]) + (la[2] + la[3]);
        }
        partR[std::size_t(k)] = sr;
        partA[std::size_t(k)] = sa;
    };
    // A single band runs on the calling thread, sparing small regions the cost of handing out
    // work.
    if (bands == 1)
        band(0);
    else
        RunParallelBlocks(bands, threads, band);
    *residual = 0.0;
    *reference = 0.0;
    for (int k = 0; k < bands; ++k) {
        *residual += partR[std::size_t(k)];
        *reference += partA[std::size_t(k)];
    }
}

// Scale and offset of b by the stored experimental statistics (1, 0 raw).
void StoredMatching(const TImage& b, bool raw, double* scale, double* offset)
{
    *scale = 1.0;
    *offset = 0.0;
    if (raw)
        return;
    // The statistics cover all of b, whatever region the caller goes on to measure.
    double mean = 0.0, sigma = 0.0;
    StatisticsOf(b, &mean, &sigma);
    const TExperimentalImages& stored = ExperimentalImages();
    Matching(stored.mean, stored.standardDeviation, mean, sigma, scale, offset);
}

} // namespace comparison_measures

float RootMeanSquareDifference(const TImage& experimental, const TImage& second, const TDoubleRect& region, bool raw)
{
    if (!cm::SamePair(experimental, second) || experimental.IsComplex())
        return cm::kNaN;
    const TIntRect r =
        RegionPixelsTruncated(cm::IsWhole(&region) ? nullptr : &region, experimental.Width(), experimental.Height());
    const std::int64_t n = cm::Count(r);
    if (n <= 0)
        return cm::kNaN;
    const int w = experimental.Width(), h = experimental.Height();
    const float* pa = experimental.GetData();
    const float* pb = second.GetData();
    const TArray& b = *second.GetArray();
    double scale = 1.0, offset = 0.0;
    // This branch is for statistics that are needed but not cached. Raw differences need none, and
    // cached ones cost nothing to fetch, so both go to the simpler path below.
    if (!raw && (b.CachedMean() == kNoStatistic || b.CachedStandardDeviation() == kNoStatistic)) {
        // The whole-image sums of the pair hold b's statistics (the sums its
        // own pass would make), and the region's come in the same read of
        // the pixels: one pass instead of two.
        TPairSums inside;
        // Decided by pixel count, so a region not written as exactly {0, 0, 1, 1} but whose bounds
        // cover every pixel also avoids the second set of sums.
        const bool whole = n == second.PixelCount();
        const TPairSums all = whole ? GatherPairSums(pa, pb, w, h, r) : GatherWholeAndInnerPairSums(pa, pb, w, h, r, {}, &inside);
        cm::Matching(ExperimentalImages().mean, ExperimentalImages().standardDeviation, all.MeanB(), all.SigmaB(),
                     &scale, &offset);
        return float(std::sqrt((whole ? all : inside).ResidualSquares(scale, offset, false) / double(n)));
    }
    cm::StoredMatching(second, raw, &scale, &offset);
    const TPairSums s = GatherPairSums(pa, pb, w, h, r);
    // Divided by the plain pixel count, with no degrees of freedom taken off: residual squares of
    // 400 over 100 pixels give 2.
    return float(std::sqrt(s.ResidualSquares(scale, offset, false) / double(n)));
}

float FractionalMeanAbsoluteDifference(const TImage& experimental, const TImage& second, const TDoubleRect& region,
                                       bool raw)
{
    if (!cm::SamePair(experimental, second) || experimental.IsComplex())
        return cm::kNaN;
    const TIntRect r =
        RegionPixelsTruncated(cm::IsWhole(&region) ? nullptr : &region, experimental.Width(), experimental.Height());
    if (cm::Count(r) <= 0)
        return cm::kNaN;
    double scale = 1.0, offset = 0.0;
    cm::StoredMatching(second, raw, &scale, &offset);
    double residual = 0.0, reference = 0.0;
    cm::AbsoluteSums(experimental, second, r, scale, offset, &residual, &reference);
    // The reference sum is zero only if every experimental pixel in the region is zero, and then
    // no fraction can be formed. Otherwise a residual of 50 against a reference of 1000 gives
    // 0.05.
    if (!(reference > 0.0))
        return cm::kNaN;
    return float(residual / reference);
}

float NormalizedResidualImage(const TImage& experimental, const TImage& simulated, const TImage* sigma,
                              const TDoubleRect& region, TImage& output, int degreesOfFreedom)
{
    // All checks come before the first write, so a pair turned down here leaves output as it was.
    // Output must not share pixels with either input, because the chi-square at the end reads both
    // after the map is written.
    if (!cm::SamePair(experimental, simulated) || experimental.IsComplex() || !cm::SigmaFits(sigma, experimental)
        || !output.HasPixels() || output.IsComplex() || output.Width() != experimental.Width()
        || output.Height() != experimental.Height())
        return cm::kNaN;
    double scale = 1.0, offset = 0.0;
    cm::StoredMatching(simulated, false, &scale, &offset);
    const float stored = 0.1f * ExperimentalImages().standardDeviation;
    // Without a usable stored deviation the error becomes 1, and the map holds the matched
    // difference itself.
    const float flat = stored > 0.0f ? stored : 1.0f;
    const std::int64_t n = experimental.PixelCount();
    const float* a = experimental.GetData();
    const float* b = simulated.GetData();
    const float* s = sigma ? sigma->GetData() : nullptr;
    const int ss = sigma ? cm::Stride(*sigma) : 1;
    float* out = output.GetData();
    for (std::int64_t i = 0; i < n; ++i) {
        const float sp = s ? s[i * ss] : flat;
        // Sigma pixels of 0.01 or less count as 1, so they do not blow up the quotient: a residual
        // of 3 over sigma 0.001 is written as 3, not 3000.
        const double sd = s ? (sp > 0.01f ? double(sp) : 1.0) : double(sp);
        out[i] = float((double(a[i]) - scale * double(b[i]) - offset) / sd);
    }
    output.GetArray()->ResetCaches();
    // The map covers the whole image, the returned figure only the region. The figure is also
    // matched by the pair's own statistics, not the stored ones, so it need not equal the mean
    // square of the map.
    return ChiSquareInRect(experimental, simulated, sigma, &region, degreesOfFreedom, kSplitRealImaginary);
}

float ThresholdedDifferenceImage(const TImage& first, const TImage& second, const TImage* sigma,
                                 const TDoubleRect* region, std::unique_ptr<TImage>& output)
{
    output.reset();
    // The loop below reads sigma at the same indices as the images, so sigma must be complex
    // exactly when they are.
    if (!cm::SamePair(first, second) || !cm::SigmaFits(sigma, first)
        || (sigma && sigma->IsComplex() != first.IsComplex()))
        return cm::kNaN;
    const TIntRect r = RegionPixelsRounded(cm::IsWhole(region) ? nullptr : region, first.Width(), first.Height());
    if (cm::Count(r) <= 0)
        return cm::kNaN;
    const QRect q = ImageCopyRect(r);
    const TImage a(first, &q), b(second, &q);
    std::unique_ptr<TImage> s = sigma ? std::make_unique<TImage>(*sigma, &q) : nullptr;
    // Starting from a copy of the first image gives the output the right size and kind; the loop
    // then overwrites every value.
    output = std::make_unique<TImage>(first, &q);
    if (!a.HasPixels() || !b.HasPixels() || !output->HasPixels() || (s && !s->HasPixels())) {
        // A failure leaves the caller with a null output, not an image that still shows the first
        // input.
        output.reset();
        return cm::kNaN;
    }
    const bool complex = first.IsComplex();
    const std::int64_t n = a.PixelCount();
    const float* pa = a.GetData();
    const float* pb = b.GetData();
    const float* ps = s ? s->GetData() : nullptr;
    float* out = output->GetData();
    for (std::int64_t i = 0; i < n; ++i) {
        if (complex) {
            const float re = pa[2 * i] - pb[2 * i], im = pa[2 * i + 1] - pb[2 * i + 1];
            // The modulus decides for both components together: a difference of (3, 4) has modulus
            // 5 and is cleared under a sigma of modulus 6, but kept whole under 5, since the
            // comparison is strict.
            const bool below = ps && std::hypot(re, im) < std::hypot(ps[2 * i], ps[2 * i + 1]);
            out[2 * i] = below ? 0.0f : re;
            out[2 * i + 1] = below ? 0.0f : im;
        } else {
            const float d = pa[i] - pb[i];
            // The magnitude is compared and the sign kept: with sigma 3, a difference of -2
            // becomes 0 and -4 stays -4. Without sigma nothing is cleared.
            out[i] = ps && std::fabs(d) < ps[i] ? 0.0f : d;
        }
    }
    output->GetArray()->ResetCaches();
    // Computed from the two copies, not from the thresholded output, so cleared pixels still
    // count. As the copies are compared whole, a real pair is matched by statistics of the region
    // alone.
    return ChiSquareInRect(a, b, s.get(), nullptr, 0, kSplitRealImaginary);
}
