// Sparse low-dose images and random pixels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "image/ImageEventSeams.h"
#include "image/SparseImage.h"
#include "image/TImage.h"
#include "tests/image/ImageTestHelpers.h"

namespace {

using imagetest::RealImage;

TEST(FiltersSparse, TableAndSplit)
{
    TImage u = RealImage(4, 4, [](int, int) { return 1.0f; });
    TImage scaled(u);
    *scaled.GetArray() *= 100.0f;
    const SparsePixelTable t(scaled);
    EXPECT_EQ(t.Total(), 1600);
    EXPECT_EQ(t.PixelAt(0), 0);
    EXPECT_EQ(t.PixelAt(99), 0);
    EXPECT_EQ(t.PixelAt(100), 1);
    EXPECT_EQ(t.PixelAt(1599), 15);
    EXPECT_EQ(t.PixelAt(1600), -1);

    EXPECT_EQ(SparseDrawSplit(250000, 8), std::vector<int>(8, 31250));
    const auto seven = SparseDrawSplit(250000, 7);
    EXPECT_EQ(seven.front(), 35714);
    EXPECT_EQ(seven.back(), 35716);

    SparseGenerator g;
    for (int i = 0; i < 1000; ++i)
        ASSERT_LT(g.Next(), 1u << 31);
}

TEST(FiltersSparse, CountsAreConservedOnBothPaths)
{
    TImage p = RealImage(16, 12, [](int x, int y) { return float(1 + (x * y) % 5); });
    for (int counts : {5000, 250000}) {
        std::unique_ptr<TImage> s(CreateSparseImage(p, counts, 100.0, 8));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->GetArray()->GetSum(), double(counts));
    }
    TImage one = RealImage(8, 8, [](int x, int y) { return x == 3 && y == 5 ? 1.0f : 0.0f; });
    std::unique_ptr<TImage> s(CreateSparseImage(one, 120000, 100.0, 4));
    EXPECT_EQ(s->GetPixelValue(3, 5), 120000.0f);
    TImage zero = RealImage(8, 8, [](int, int) { return 0.0f; });
    std::unique_ptr<TImage> z(CreateSparseImage(zero, 1000));
    ASSERT_TRUE(z);
    EXPECT_EQ(z->GetArray()->GetSum(), 0.0);

    TImage target = RealImage(16, 12, [](int, int) { return 2.0f; });
    EXPECT_TRUE(updateSparseImage(p, target, 3000));
    EXPECT_EQ(target.GetArray()->GetSum(), 2.0 * 192 + 3000);
    TImage wrong = RealImage(4, 4, [](int, int) { return 0.0f; });
    EXPECT_FALSE(updateSparseImage(p, wrong, 10));
}

// A large draw splits over work items, whose seed factors come from rand();
// with Alt held it stays on the calling thread (the Ran1 stream) and leaves
// rand() where the clock's reseed put it.
TEST(FiltersSparse, AltKeyKeepsALargeDrawOnOneThread)
{
    TImage p = RealImage(16, 12, [](int x, int y) { return float(1 + (x + y) % 3); });
    const int counts = 150000;
    auto randRightAfterReseed = [&] {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::time_t start = std::time(nullptr);
            std::unique_ptr<TImage> s(CreateSparseImage(p, counts, 100.0, 8));
            const int next = std::rand();
            std::srand(unsigned(std::time(nullptr)));
            const int first = std::rand();
            if (std::time(nullptr) != start)
                continue; // the clock moved on: try again
            EXPECT_EQ(s->GetArray()->GetSum(), double(counts));
            return next == first;
        }
        ADD_FAILURE() << "the clock kept moving";
        return false;
    };
    EXPECT_FALSE(randRightAfterReseed()) << "split over work items";
    TImageEventHooks hooks = ImageEventHooks();
    const TImageEventHooks saved = hooks;
    hooks.altKeyDown = [] { return true; };
    SetImageEventHooks(hooks);
    EXPECT_TRUE(randRightAfterReseed()) << "Alt held: one thread";
    SetImageEventHooks(saved);
}

// The parallel draw (8 work items, each its own generator) follows the
// probability pixel by pixel, and the items draw different streams.
TEST(FiltersSparse, ParallelDrawFollowsTheProbability)
{
    // Weights 1 and 3 on a checkerboard: mean 2, so the scaled weights 50 and
    // 150 are exact and each pixel expects counts * w / sum(w).
    TImage p = RealImage(16, 12, [](int x, int y) { return (x + y) % 2 ? 3.0f : 1.0f; });
    const int counts = 400000;
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        std::unique_ptr<TImage> s(CreateSparseImage(p, counts, 100.0, threads));
        ASSERT_TRUE(s);
        const double sumWeights = 96 * 1.0 + 96 * 3.0;
        int multiplesOfEight = 0;
        double chiSquare = 0.0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) {
                const double expected = counts * p.GetPixelValue(x, y) / sumWeights;
                const double got = s->GetPixelValue(x, y);
                // Binomial spread: no pixel 6 sigma off (a false alarm below 1e-6 over 192 pixels) ...
                EXPECT_NEAR(got, expected, 6.0 * std::sqrt(expected)) << x << "," << y;
                chiSquare += (got - expected) * (got - expected) / expected;
                multiplesOfEight += (long(got) % 8 == 0);
            }
        // ... and the pixels together within chi-square's spread for 191 degrees
        // of freedom (mean 191, sd 19.5). Moving 2 % of the bright pixels' counts
        // to the dark ones adds about 480.
        EXPECT_LT(chiSquare, 320.0);
        // Eight copies of one stream would make every count a multiple of 8.
        EXPECT_LT(multiplesOfEight, 96);
    }
}

TEST(FiltersSparse, ComplexWaveKeepsPhase)
{
    TImage re = RealImage(4, 4, [](int x, int) { return float(x + 1); });
    TImage im = RealImage(4, 4, [](int, int y) { return float(y); });
    TImage wave(re, im);
    std::unique_ptr<TImage> s(CreateSparseImage(wave, 20000));
    ASSERT_TRUE(s && s->IsComplex());
    double counts = 0;
    for (int p = 0; p < 16; ++p) {
        const float* v = s->GetData() + 2 * p;
        const double a2 = double(v[0]) * v[0] + double(v[1]) * v[1];
        counts += a2;
        if (a2 > 0)
            EXPECT_NEAR(std::atan2(v[1], v[0]), std::atan2(float(p / 4), float(p % 4 + 1)), 1e-5);
    }
    EXPECT_NEAR(counts, 20000.0, 0.5);
}

TEST(FiltersSparse, RandomPixelFollowsWeights)
{
    TImage row = RealImage(4, 1, [](int x, int) { return std::array<float, 4>{0, 3, 1, 0}[x]; });
    const SparsePixelTable table(row);
    int hits[4] = {};
    for (int i = 0; i < 40000; ++i) {
        int x, y;
        ASSERT_TRUE(RandomPixel(table, &x, &y));
        ASSERT_EQ(y, 0);
        ++hits[x];
    }
    EXPECT_EQ(hits[0], 0);
    EXPECT_EQ(hits[3], 0);
    EXPECT_NEAR(double(hits[1]) / hits[2], 3.0, 0.25);
    int x, y;
    EXPECT_TRUE(RandomPixel(row, &x, &y));
    TImage none = RealImage(3, 1, [](int, int) { return 0.0f; });
    EXPECT_FALSE(RandomPixel(none, &x, &y));
    EXPECT_EQ(x, -1);
}

} // namespace
