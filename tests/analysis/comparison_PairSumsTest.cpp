// The gathered sums, plain and weighted by 1 / s^2, against the same sums
// written out pixel by pixel in double precision: odd widths, rows longer
// than the gatherer's chunks, rectangles starting at odd columns, the real
// parts of complex buffers and weights below the threshold.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "analysis/comparison/PairSums.h"

namespace pair_sums_test {

struct TPairSumsCase {
    int width, height;
    TIntRect rect;
    int stride;
};

void ExpectPairSumsNear(double expected, double got, double scale, const char* what)
{
    EXPECT_NEAR(got, expected, 1e-11 * scale) << what;
}

// Every field of the sums.
const double TPairSums::*const kPairSumsFields[] = {
    &TPairSums::n, &TPairSums::pilotA, &TPairSums::pilotB, &TPairSums::x,   &TPairSums::y,   &TPairSums::xx,  &TPairSums::yy,
    &TPairSums::xy, &TPairSums::w,     &TPairSums::wx,     &TPairSums::wy,  &TPairSums::wxx, &TPairSums::wyy, &TPairSums::wxy};

// a: mean + spread x normal noise; b = slope x a + unit noise.
void NoisyPair(std::vector<float>& a, std::vector<float>& b, unsigned seed, float mean, float spread, float slope)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = mean + spread * normal(random);
        b[i] = slope * a[i] + normal(random);
    }
}

} // namespace pair_sums_test

TEST(PairSums, PlainAndWeightedSumsEqualTheSumsWrittenOut)
{
    using namespace pair_sums_test;
    const TPairSumsCase cases[] = {
        {1, 1, {0, 0, 1, 1}, 1},          // a single pixel: the tail alone
        {3, 5, {0, 0, 3, 5}, 1},          // odd width, one pair and a tail per row
        {7, 4, {1, 1, 6, 4}, 2},          // odd start, complex real parts
        {1031, 9, {0, 0, 1031, 9}, 1},    // rows over two chunks and an odd tail
        {1100, 70, {3, 2, 1100, 70}, 1},  // odd start and width 1097, several bands
        {600, 130, {0, 0, 600, 130}, 2},  // complex, chunk boundary inside the row
    };
    for (const TPairSumsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " stride " << c.stride);
        const std::size_t values = std::size_t(c.width) * c.height * c.stride;
        std::vector<float> a(values), b(values), sigma(values);
        NoisyPair(a, b, 11, 1000.0f, 5.0f, 0.5f);
        // Every seventh deviation falls below the threshold and weighs 1.
        for (std::size_t i = 0; i < values; ++i)
            sigma[i] = i % 7 == 0 ? 0.004f : 0.2f + 0.01f * float(i % 50);
        const float threshold = 0.01f;
        const TPairSums s = GatherPairSums(a.data(), b.data(), c.width, c.height, c.rect, c.stride,
                                           TSigmaWeights{sigma.data(), c.stride, threshold});

        double n = 0, sa = 0, sb = 0;
        double w = 0, wa = 0, wb = 0, waa = 0, wbb = 0, wab = 0;
        for (int y = c.rect.top; y < c.rect.bottom; ++y)
            for (int x = c.rect.left; x < c.rect.right; ++x) {
                const std::size_t i = (std::size_t(y) * c.width + x) * c.stride;
                const double va = a[i], vb = b[i];
                const double sd = sigma[i] > threshold ? double(sigma[i]) : 1.0;
                const double wt = 1.0 / (sd * sd);
                n += 1;
                sa += va;
                sb += vb;
                w += wt;
                wa += wt * va;
                wb += wt * vb;
                waa += wt * va * va;
                wbb += wt * vb * vb;
                wab += wt * va * vb;
            }
        ASSERT_EQ(s.n, n);
        EXPECT_NEAR(s.MeanA(), sa / n, 1e-9);
        EXPECT_NEAR(s.MeanB(), sb / n, 1e-9);
        // Centred sums about the means, in a second pass (the naive saa - sa^2 / n
        // loses more than the gatherer does at a mean of 1000).
        double caa = 0, cbb = 0, cab = 0;
        for (int y = c.rect.top; y < c.rect.bottom; ++y)
            for (int x = c.rect.left; x < c.rect.right; ++x) {
                const std::size_t i = (std::size_t(y) * c.width + x) * c.stride;
                const double da = a[i] - sa / n, db = b[i] - sb / n;
                caa += da * da;
                cbb += db * db;
                cab += da * db;
            }
        ExpectPairSumsNear(caa, s.CentredAA(), caa * 1e2, "centred aa");
        ExpectPairSumsNear(cbb, s.CentredBB(), cbb * 1e2, "centred bb");
        ExpectPairSumsNear(cab, s.CentredAB(), cab * 1e2, "centred ab");
        // The weighted sums of the pilot-shifted values, unshifted: sum w a = wx + pilotA w, ...
        const double pa = s.pilotA, pb = s.pilotB;
        // Single-precision weights: a relative rounding near 1e-7 each.
        ExpectPairSumsNear(w, s.w, w * 1e5, "w");
        ExpectPairSumsNear(wa, s.wx + pa * s.w, wa * 1e5, "w a");
        ExpectPairSumsNear(wb, s.wy + pb * s.w, wb * 1e5, "w b");
        ExpectPairSumsNear(waa, s.wxx + 2 * pa * s.wx + pa * pa * s.w, waa * 1e5, "w a a");
        ExpectPairSumsNear(wbb, s.wyy + 2 * pb * s.wy + pb * pb * s.w, wbb * 1e5, "w b b");
        ExpectPairSumsNear(wab, s.wxy + pa * s.wy + pb * s.wx + pa * pb * s.w, wab * 1e5, "w a b");
        // The residual the weighted chi-square is made of, against its own sum.
        double residual = 0;
        const double scale = 2.0, offset = -3.0;
        for (int y = c.rect.top; y < c.rect.bottom; ++y)
            for (int x = c.rect.left; x < c.rect.right; ++x) {
                const std::size_t i = (std::size_t(y) * c.width + x) * c.stride;
                const double sd = sigma[i] > threshold ? double(sigma[i]) : 1.0;
                const double r = double(a[i]) - scale * double(b[i]) - offset;
                residual += r * r / (sd * sd);
            }
        EXPECT_NEAR(s.ResidualSquares(scale, offset, true), residual, 1e-5 * residual);
    }
}

// The same pixels read with unit stride (the wide-register path where the
// processor has one) and as the real parts of a complex buffer (the portable
// path) give the same sums to the last bit: both add each pixel into the same
// lane in the same order.
TEST(PairSums, UnitAndComplexStridesGiveIdenticalSums)
{
    using namespace pair_sums_test;
    const int width = 1037, height = 3;
    const std::size_t count = std::size_t(width) * height;
    std::vector<float> a(count), b(count), sigma(count), ca(2 * count, 7.0f), cb(2 * count, -7.0f),
        cs(2 * count, 0.0f);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    for (std::size_t i = 0; i < count; ++i) {
        ca[2 * i] = a[i] = 50.0f + 9.0f * uniform(random);
        cb[2 * i] = b[i] = 3.0f * uniform(random);
        cs[2 * i] = sigma[i] = 0.02f * uniform(random) + (i % 5 == 0 ? 0.0f : 0.5f);
    }
    const TIntRect rect{1, 0, width, height};
    const TPairSums u = GatherPairSums(a.data(), b.data(), width, height, rect, 1, TSigmaWeights{sigma.data(), 1, 0.01f});
    const TPairSums c = GatherPairSums(ca.data(), cb.data(), width, height, rect, 2, TSigmaWeights{cs.data(), 2, 0.01f});
    for (std::size_t f = 0; f < std::size(kPairSumsFields); ++f)
        EXPECT_EQ(u.*kPairSumsFields[f], c.*kPairSumsFields[f]) << "field " << f;
}

// The plain sums (no weights: what the cross-correlation, chi-square without
// deviations and RMSD are made of) against the same sums written out in
// double precision, and the unit-stride pixels (the wide-register path where
// the processor has one) against the same pixels read as the real parts of a
// complex buffer (the portable path), which must agree to the last bit.
TEST(PairSums, PlainSumsEqualTheSumsWrittenOutAndAgreeAcrossStrides)
{
    using namespace pair_sums_test;
    const TPairSumsCase cases[] = {
        {1, 1, {0, 0, 1, 1}, 1},           // a single pixel: the tail alone
        {3, 2, {0, 0, 3, 2}, 1},           // shorter than one group of four
        {7, 5, {1, 0, 7, 5}, 1},           // odd start, one group and a tail of two
        {4099, 17, {0, 0, 4099, 17}, 1},   // odd width over 64 K pixels: bands
        {1025, 300, {5, 3, 1024, 299}, 1}, // a region at odd offsets, several bands
    };
    for (const TPairSumsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::size_t count = std::size_t(c.width) * c.height;
        std::vector<float> a(count), b(count), ca(2 * count, 3.0f), cb(2 * count, -3.0f);
        NoisyPair(a, b, 23, 2000.0f, 3.0f, -0.25f);
        for (std::size_t i = 0; i < count; ++i) {
            ca[2 * i] = a[i];
            cb[2 * i] = b[i];
        }
        const TPairSums s = GatherPairSums(a.data(), b.data(), c.width, c.height, c.rect);
        const TPairSums portable = GatherPairSums(ca.data(), cb.data(), c.width, c.height, c.rect, 2);
        EXPECT_EQ(s.w, 0.0);
        for (const auto field : kPairSumsFields)
            EXPECT_EQ(s.*field, portable.*field);

        double n = 0, sa = 0, sb = 0;
        for (int y = c.rect.top; y < c.rect.bottom; ++y)
            for (int x = c.rect.left; x < c.rect.right; ++x) {
                n += 1;
                sa += a[std::size_t(y) * c.width + x];
                sb += b[std::size_t(y) * c.width + x];
            }
        double caa = 0, cbb = 0, cab = 0;
        for (int y = c.rect.top; y < c.rect.bottom; ++y)
            for (int x = c.rect.left; x < c.rect.right; ++x) {
                const double da = a[std::size_t(y) * c.width + x] - sa / n, db = b[std::size_t(y) * c.width + x] - sb / n;
                caa += da * da;
                cbb += db * db;
                cab += da * db;
            }
        ASSERT_EQ(s.n, n);
        EXPECT_NEAR(s.MeanA(), sa / n, 1e-9);
        EXPECT_NEAR(s.MeanB(), sb / n, 1e-9);
        ExpectPairSumsNear(caa, s.CentredAA(), caa * 1e2, "centred aa");
        ExpectPairSumsNear(cbb, s.CentredBB(), cbb * 1e2, "centred bb");
        ExpectPairSumsNear(cab, s.CentredAB(), std::fabs(cab) * 1e2, "centred ab");
        // The residual RMSD and chi-square are made of, against its own sum.
        double residual = 0;
        const double scale = -4.0, offset = 1.5;
        for (int y = c.rect.top; y < c.rect.bottom; ++y)
            for (int x = c.rect.left; x < c.rect.right; ++x) {
                const std::size_t i = std::size_t(y) * c.width + x;
                const double r = double(a[i]) - scale * double(b[i]) - offset;
                residual += r * r;
            }
        EXPECT_NEAR(s.ResidualSquares(scale, offset, false), residual, 1e-9 * residual);
    }
}

// The whole-image and inner sums gathered in one read: the whole-image sums
// are those of their own gather to the bit, the inner ones (weighted or not)
// those of the inner rectangle's own gather but for the grouping of rows.
TEST(PairSums, WholeAndInnerSumsInOneReadEqualTheirOwnGathers)
{
    using namespace pair_sums_test;
    struct TInnerCase {
        int width, height;
        TIntRect inner;
        bool weighted;
    };
    const TInnerCase cases[] = {
        {101, 64, {7, 3, 98, 61}, false},     // odd width, a region inside
        {1031, 80, {1, 5, 1030, 79}, true},   // several bands, odd start and width, weighted
        {2049, 40, {0, 0, 2049, 40}, true},   // the inner rectangle is the whole image
        {33, 9, {30, 7, 60, 20}, false},      // clamped to the image
        {33, 9, {10, 4, 10, 8}, false},       // empty: zero sums
    };
    for (const TInnerCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " weighted " << c.weighted);
        const std::size_t count = std::size_t(c.width) * c.height;
        std::vector<float> a(count), b(count), sigma(count);
        NoisyPair(a, b, 31, 300.0f, 4.0f, 2.0f);
        for (std::size_t i = 0; i < count; ++i)
            sigma[i] = i % 5 == 0 ? 0.0005f : 0.3f + 0.002f * float(i % 61);
        const TSigmaWeights weights{c.weighted ? sigma.data() : nullptr, 1, 0.001f};
        TPairSums inside;
        const TPairSums all = GatherWholeAndInnerPairSums(a.data(), b.data(), c.width, c.height, c.inner, weights, &inside);
        const TPairSums ownAll = GatherPairSums(a.data(), b.data(), c.width, c.height, {0, 0, c.width, c.height});
        const TPairSums ownInside = GatherPairSums(a.data(), b.data(), c.width, c.height, c.inner, 1, weights);
        for (const auto field : kPairSumsFields) {
            EXPECT_EQ(all.*field, ownAll.*field);
            EXPECT_NEAR(inside.*field, ownInside.*field, 1e-12 * (1.0 + std::fabs(ownInside.*field)));
        }
        EXPECT_EQ(inside.n, ownInside.n);
        EXPECT_EQ(inside.pilotA, ownInside.pilotA);
    }
}

// Every register path the processor has (512-bit, 256-bit, portable) against
// the portable loop, weighted and plain, to the last bit: each adds a pixel
// into the same lane in the same order, with no fused multiply-add. Widths
// put rows below one group, at a group's end, half a group past it and over
// many groups; the region starts at an odd column.
TEST(PairSums, EveryRegisterPathGivesTheSumsOfThePortableLoop)
{
    using namespace pair_sums_test;
    struct TRestoreRegisters {
        ~TRestoreRegisters() { LimitPairSumsRegisters(2); }
    } restore;
    const int widths[] = {4, 9, 13, 17, 20, 1037};
    for (const int width : widths) {
        const int height = 5;
        const std::size_t count = std::size_t(width) * height;
        std::vector<float> a(count), b(count), sigma(count);
        NoisyPair(a, b, 41, 80.0f, 7.0f, -1.5f);
        std::mt19937 random(9);
        std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
        for (std::size_t i = 0; i < count; ++i)
            sigma[i] = i % 3 == 0 ? 0.005f * uniform(random) : 0.1f + uniform(random);
        const TIntRect rect{1, 1, width, height};
        const TSigmaWeights weights{sigma.data(), 1, 0.01f};
        LimitPairSumsRegisters(0);
        const TPairSums portable = GatherPairSums(a.data(), b.data(), width, height, rect, 1, weights);
        const TPairSums portablePlain = GatherPairSums(a.data(), b.data(), width, height, rect);
        for (const int widest : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "width " << width << " registers " << widest);
            LimitPairSumsRegisters(widest);
            const TPairSums s = GatherPairSums(a.data(), b.data(), width, height, rect, 1, weights);
            const TPairSums plain = GatherPairSums(a.data(), b.data(), width, height, rect);
            for (std::size_t f = 0; f < std::size(kPairSumsFields); ++f) {
                EXPECT_EQ(s.*kPairSumsFields[f], portable.*kPairSumsFields[f]) << "weighted field " << f;
                EXPECT_EQ(plain.*kPairSumsFields[f], portablePlain.*kPairSumsFields[f]) << "plain field " << f;
            }
        }
        EXPECT_NE(portable.wxy, 0.0);
    }
}
