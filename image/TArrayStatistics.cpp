// Whole-array and region statistics; mean, maximum and standard deviation of
// the whole array are cached in the array.
#include "image/TArray.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "image/ArrayKernels.h"

namespace {

// Start values for the searches for extremes. They are also what comes back when no pixel is
// visited, as for an empty region, so a result of -1e20 or 1e20 can mean that there was nothing to
// compare.
constexpr float kMaxStart = -1e20f;
constexpr float kMinStart = 1e20f;

inline bool NotCached(double v)
{
    return v == kNoStatistic;
}

// trunc(size * fraction) clamped to [0, size]; the clamp happens in double so
// no out-of-range value reaches the integer conversion.
int FractionBound(double fraction, int size)
{
    // A size of 512 and a fraction of 0.25 give 128. The test below is written as a negation so
    // that a not-a-number fraction also ends up as 0.
    const double v = std::trunc(double(size) * fraction);
    if (!(v > 0.0))
        return 0;
    return v >= double(size) ? size : int(v);
}

inline float PairModulus(const float* p)
{
    return std::sqrt(p[0] * p[0] + p[1] * p[1]);
}

} // namespace

// The bounds are half open: row0 and col0 belong to the region, row1 and col1 do not.
void TArray::RegionBounds(const TDoubleRect& region, int& row0, int& row1, int& col0, int& col1) const
{
    row0 = FractionBound(region.top, fHeight);
    row1 = FractionBound(region.bottom, fHeight);
    col0 = FractionBound(region.left, fWidth);
    col1 = FractionBound(region.right, fWidth);
}

// Calls f(pointer to the stored pixel) for each displayed pixel of the region.
template <typename F>
void TArray::ForEachRegionValue(const TDoubleRect& region, F&& f) const
{
    if (!fData)
        return;
    int r0, r1, c0, c1;
    RegionBounds(region, r0, r1, c0, c1);
    const bool reciprocal = fStorage == 1;
    for (int y = r0; y < r1; ++y) {
        // With storage 1 the origin is stored at index 0 but displayed in the middle, so a
        // displayed position is moved back by half the size. In a height of 8, displayed row 4 is
        // stored row 0, and displayed row 0 becomes -4, which wraps to stored row 4.
        const int sy = reciprocal ? Wrap(y - fHeight / 2, fHeight) : y;
        for (int x = c0; x < c1; ++x) {
            const int sx = reciprocal ? Wrap(x - fWidth / 2, fWidth) : x;
            f(fData + PixelOffset(sx, sy));
        }
    }
}

namespace {

// Number of pixels in the region, used as the divisor where the visiting lambda keeps no count. It
// has to derive its bounds just as RegionBounds does, or the divisor would not match the pixels
// visited.
double SpanProduct(const TArray& a, const TDoubleRect& region)
{
    const int r0 = FractionBound(region.top, a.Height()), r1 = FractionBound(region.bottom, a.Height());
    const int c0 = FractionBound(region.left, a.Width()), c1 = FractionBound(region.right, a.Width());
    return double(r1 - r0) * double(c1 - c0);
}

} // namespace

// Without a region the result is kept in fMean and returned from there until it is reset to
// kNoStatistic; a region is computed afresh on each call. Complex pixels count by their modulus,
// so 3 + 4i adds 5. An empty region divides 0 by 0 and gives not-a-number.
double TArray::GetMean(const TDoubleRect* region)
{
    if (!region) {
        if (!NotCached(fMean))
            return fMean;
        if (!fComplex) {
            float m;
            StridedMean(fData, 1, &m, fCount);
            fMean = m;
        } else {
            double sum = 0.0;
            for (int i = 0; i < fCount; ++i)
                sum += double(PairModulus(fData + 2 * i));
            fMean = sum / double(fCount);
        }
        return fMean;
    }
    double sum = 0.0;
    std::int64_t n = 0;
    const bool complex = fComplex;
    ForEachRegionValue(*region, [&](const float* p) {
        sum += double(complex ? PairModulus(p) : *p);
        ++n;
    });
    return sum / double(n);
}

// Caches the whole-array result in fMaximum, as GetMean does in fMean. In the complex and region
// loops a not-a-number value fails the comparison and is passed over.
float TArray::GetMaximum(const TDoubleRect* region)
{
    if (!region) {
        if (!NotCached(fMaximum))
            return fMaximum;
        fMaximum = kMaxStart;
        if (!fComplex) {
            StridedMaximum(fData, 1, &fMaximum, fCount);
        } else {
            float m = kMaxStart;
            for (int i = 0; i < fCount; ++i) {
                const float v = PairModulus(fData + 2 * i);
                if (v > m)
                    m = v;
            }
            fMaximum = m;
        }
        return fMaximum;
    }
    float m = kMaxStart;
    const bool complex = fComplex;
    ForEachRegionValue(*region, [&](const float* p) {
        const float v = complex ? PairModulus(p) : *p;
        if (v > m)
            m = v;
    });
    return m;
}

// Unlike GetMaximum, this searches the whole array again on each call: fMinimum is written but not
// consulted.
float TArray::GetMinimum(const TDoubleRect* region)
{
    if (!region) {
        fMinimum = kMinStart;
        if (!fComplex) {
            StridedMinimum(fData, 1, &fMinimum, fCount);
        } else {
            float m = kMinStart;
            for (int i = 0; i < fCount; ++i) {
                const float v = PairModulus(fData + 2 * i);
                if (v < m)
                    m = v;
            }
            fMinimum = m;
        }
        return fMinimum;
    }
    float m = kMinStart;
    const bool complex = fComplex;
    ForEachRegionValue(*region, [&](const float* p) {
        const float v = complex ? PairModulus(p) : *p;
        if (v < m)
            m = v;
    });
    return m;
}

double TArray::GetStandardDeviation(const TDoubleRect* region)
{
    if (!region && !NotCached(fSigma))
        return fSigma;
    // GetMean must see the same region, so that deviations are taken from the matching mean;
    // without a region this also fills fMean. The sum is divided by the number of pixels, not by
    // one less: values 1 and 3 have mean 2 and deviation sqrt((1 + 1) / 2) = 1.
    const float m = float(GetMean(region));
    double sum = 0.0;
    if (!region) {
        if (!fComplex) {
            for (int i = 0; i < fCount; ++i) {
                const double d = double(fData[i] - m);
                sum += d * d;
            }
        } else {
            for (int i = 0; i < fCount; ++i) {
                const double d = double(PairModulus(fData + 2 * i)) - double(m);
                sum += d * d;
            }
        }
        fSigma = std::sqrt(sum / double(fCount));
        return fSigma;
    }
    const bool complex = fComplex;
    ForEachRegionValue(*region, [&](const float* p) {
        const double d = complex ? double(PairModulus(p)) - double(m) : double(*p - m);
        sum += d * d;
    });
    return std::sqrt(sum / SpanProduct(*this, *region));
}

double TArray::GetRMS(const TDoubleRect* region) const
{
    double sum = 0.0;
    const bool complex = fComplex;
    auto add = [&](const float* p) {
        const double v = complex ? double(PairModulus(p)) : double(*p);
        sum += v * v;
    };
    if (!region) {
        // The whole array is walked as one long row, with i running past fWidth. That works
        // because the rows follow each other without gaps; the per-part statistics below do the
        // same.
        for (int i = 0; i < fCount; ++i)
            add(fData + PixelOffset(i, 0));
        return std::sqrt(sum / double(fCount));
    }
    ForEachRegionValue(*region, add);
    return std::sqrt(sum / SpanProduct(*this, *region));
}

// For a complex array this is the sum of the moduli, not the modulus of the sum. The sum of a real
// array comes back from the kernel as a float, so it has no more than float precision.
double TArray::GetSum() const
{
    if (!fComplex) {
        float s;
        StridedSum(fData, 1, &s, fCount);
        return s;
    }
    double sum = 0.0;
    for (int i = 0; i < fCount; ++i)
        sum += double(PairModulus(fData + 2 * i));
    return sum;
}

double TArray::GetNorm() const
{
    // FloatCount covers both parts of complex pixels, so 3 + 4i contributes 9 + 16 = 25, the
    // square of its modulus.
    return std::sqrt(double(ArraySumOfSquares(fData, FloatCount())));
}

// Searches afresh whatever fMaximum holds and leaves the new result there. The position refers to
// the stored layout, without the half-size shift that ForEachRegionValue applies for storage 1.
// Either pointer may be null.
float TArray::FindMaximum(int* x, int* y)
{
    fMaximum = kMaxStart;
    int bx = 0, by = 0;
    for (int j = 0; j < fHeight && fData; ++j) {
        for (int i = 0; i < fWidth; ++i) {
            const float* p = fData + PixelOffset(i, j);
            const float v = fComplex ? PairModulus(p) : *p;
            // The strict comparison keeps the first of several equal maxima in row order. If no
            // value exceeds the start value, the position stays (0, 0).
            if (v > fMaximum) {
                fMaximum = v;
                bx = i;
                by = j;
            }
        }
    }
    if (x)
        *x = bx;
    if (y)
        *y = by;
    return fMaximum;
}

// Mirror of FindMaximum: the first of equal minima wins, the position is a stored one, and
// fMinimum is overwritten.
float TArray::FindMinimum(int* x, int* y)
{
    fMinimum = kMinStart;
    int bx = 0, by = 0;
    for (int j = 0; j < fHeight && fData; ++j) {
        for (int i = 0; i < fWidth; ++i) {
            const float* p = fData + PixelOffset(i, j);
            const float v = fComplex ? PairModulus(p) : *p;
            if (v < fMinimum) {
                fMinimum = v;
                bx = i;
                by = j;
            }
        }
    }
    if (x)
        *x = bx;
    if (y)
        *y = by;
    return fMinimum;
}

float TArray::GetMedian(bool ignoreZeros) const
{
    // The pixel values (moduli of a complex array), without not-a-number
    // values. ignoreZeros skips only the zeros that lead the sorted values,
    // so a negative value in the data keeps every zero in.
    std::vector<float> values;
    values.reserve(std::size_t(fCount));
    bool negative = false;
    for (int i = 0; i < fCount && fData; ++i) {
        const float* p = fData + PixelOffset(i, 0);
        const float v = fComplex ? PairModulus(p) : *p;
        // Not-a-number values have no place in an ordering, and nth_element needs a consistent
        // one.
        if (std::isnan(v))
            continue;
        negative = negative || v < 0.0f;
        values.push_back(v);
    }
    if (ignoreZeros && !negative)
        std::erase(values, 0.0f);
    const std::size_t k = values.size();
    if (k == 0)
        return 0.0f;
    const std::size_t i = k / 2;
    // Partial sorting is enough: afterwards element i is the one a full sort would put there, and
    // nothing before it is larger. It works on the copy, so the array keeps its order.
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(i), values.end());
    const float upper = values[i];
    if (k % 2 == 1)
        return upper;
    // With an even count the lower middle value is the largest of the first half. For 9, 1, 5, 2
    // the index i is 2, upper is 5, lower is 2 and the median is 3.5. An even count here is at
    // least 2, so the searched range is not empty.
    const float lower = *std::max_element(values.begin(), values.begin() + std::ptrdiff_t(i));
    return float(double(lower + upper) * 0.5);
}

// ---- per-part statistics ----

// A real array counts as complex with zero imaginary parts here.

void TArray::GetComplexMean(float out[2], const TDoubleRect* region) const
{
    double sr = 0.0, si = 0.0;
    // The pixels are counted as they are visited, so the divisor fits both the region and the
    // whole-array path. With no pixels both means are not-a-number.
    std::int64_t n = 0;
    const bool complex = fComplex;
    auto add = [&](const float* p) {
        sr += double(p[0]);
        si += complex ? double(p[1]) : 0.0;
        ++n;
    };
    if (region) {
        ForEachRegionValue(*region, add);
    } else {
        for (int i = 0; i < fCount; ++i)
            add(fData + PixelOffset(i, 0));
    }
    out[0] = float(sr / double(n));
    out[1] = float(si / double(n));
}

// The two parts are searched independently, so the pair need not belong to one pixel: 1 + 5i and 4
// + 2i give 4 and 5. A real array gives 0 for the imaginary part, as long as a pixel is visited.
void TArray::GetComplexMaximum(float out[2], const TDoubleRect* region) const
{
    double mr = kMaxStart, mi = kMaxStart;
    const bool complex = fComplex;
    auto visit = [&](const float* p) {
        const double re = p[0], im = complex ? p[1] : 0.0;
        if (re > mr)
            mr = re;
        if (im > mi)
            mi = im;
    };
    if (region) {
        ForEachRegionValue(*region, visit);
    } else {
        for (int i = 0; i < fCount; ++i)
            visit(fData + PixelOffset(i, 0));
    }
    out[0] = float(mr);
    out[1] = float(mi);
}

// Finds the smallest real and the smallest imaginary part separately, so the two may come from
// different pixels. An empty region leaves both at 1e20.
void TArray::GetComplexMinimum(float out[2], const TDoubleRect* region) const
{
    double mr = kMinStart, mi = kMinStart;
    const bool complex = fComplex;
    auto visit = [&](const float* p) {
        const double re = p[0], im = complex ? p[1] : 0.0;
        if (re < mr)
            mr = re;
        if (im < mi)
            mi = im;
    };
    if (region) {
        ForEachRegionValue(*region, visit);
    } else {
        for (int i = 0; i < fCount; ++i)
            visit(fData + PixelOffset(i, 0));
    }
    out[0] = float(mr);
    out[1] = float(mi);
}

// Each part has its own root mean square over the same number of pixels: the two pixels 3 + 4i and
// 0 give sqrt(9 / 2) and sqrt(16 / 2).
void TArray::GetComplexRMS(float out[2], const TDoubleRect* region) const
{
    double sr = 0.0, si = 0.0;
    const bool complex = fComplex;
    auto add = [&](const float* p) {
        const float re = p[0], im = complex ? p[1] : 0.0f;
        sr += double(re * re);
        si += double(im * im);
    };
    double n = fCount;
    if (region) {
        ForEachRegionValue(*region, add);
        n = SpanProduct(*this, *region);
    } else {
        for (int i = 0; i < fCount; ++i)
            add(fData + PixelOffset(i, 0));
    }
    out[0] = float(std::sqrt(sr / n));
    out[1] = float(std::sqrt(si / n));
}

// Measures the spread of each part around its own mean, whereas GetStandardDeviation works on
// moduli. It makes two passes, and both need the same region, since the second subtracts the means
// found by the first. Nothing is cached here.
void TArray::GetComplexStandardDeviation(float out[2], const TDoubleRect* region) const
{
    float mean[2];
    GetComplexMean(mean, region);
    double sr = 0.0, si = 0.0;
    const bool complex = fComplex;
    auto add = [&](const float* p) {
        const float dr = p[0] - mean[0], di = (complex ? p[1] : 0.0f) - mean[1];
        sr += double(dr * dr);
        si += double(di * di);
    };
    double n = fCount;
    if (region) {
        ForEachRegionValue(*region, add);
        n = SpanProduct(*this, *region);
    } else {
        for (int i = 0; i < fCount; ++i)
            add(fData + PixelOffset(i, 0));
    }
    out[0] = float(std::sqrt(sr / n));
    out[1] = float(std::sqrt(si / n));
}
