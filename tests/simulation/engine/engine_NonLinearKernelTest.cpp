// The non-linear image kernel: its coherence envelope against the lens
// model's, the chunk rule, the coherent limit (no spread, no divergence, no
// vibration) equal to the linear image |psi|^2, and the half-size skip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "image/FFTPlans.h"
#include "image/TArray.h"
#include "simulation/engine/LensModel.h"
#include "simulation/engine/SimulationImaging.h"

namespace {

TLensModel ObliqueLens()
{
    TLensModel lens;
    lens.grid.aStar = 0.11;
    lens.grid.bStar = 0.13;
    lens.grid.cosGammaStar = std::cos(1.2);
    lens.grid.sinGammaStar = std::sin(1.2);
    lens.lambda = 0.0197;
    lens.focus = -450;
    lens.spread = 30;
    lens.divergence = 0.4e-3;
    lens.cs = 1.0e7;
    lens.h0 = 0.5;
    lens.k0 = -0.25;
    lens.apertureOuter = 10;
    return lens;
}

TBeamList RandomBeams(int count, int range, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> index(-range, range);
    std::uniform_real_distribution<double> value(-0.3, 0.3);
    TBeamList beams;
    for (int i = 0; i < count; ++i) {
        beams.h.push_back(index(rng));
        beams.k.push_back(index(rng));
        beams.c.emplace_back(value(rng), value(rng));
    }
    return beams;
}

TEST(NonLinearKernel, MixedCoherenceEnvelopeIsTheLensPairEnvelope)
{
    const TLensModel lens = ObliqueLens();
    const TPairEnvelopeFactors f = PairEnvelopeFactors(lens);
    const double pairs[][4] = {{3, 1, -2, 4}, {0, 0, 5, 5}, {7, -3, 7, -3}, {-6, 2, 1, -1}};
    for (const auto& p : pairs) {
        const double e = MixedCoherenceEnvelope(p[0], p[1], p[2], p[3], lens.G2(p[0], p[1]), lens.G2(p[2], p[3]), f);
        EXPECT_NEAR(e, lens.PairEnvelope(p[0], p[1], p[2], p[3]), 1e-12);
        EXPECT_GT(e, 0.0);
        EXPECT_LE(e, 1.0 + 1e-12);
    }
    // Equal lengths: the temporal term vanishes; one beam on the axis with itself: 1.
    TLensModel noDivergence = lens;
    noDivergence.divergence = 0;
    const TPairEnvelopeFactors g = PairEnvelopeFactors(noDivergence);
    EXPECT_DOUBLE_EQ(MixedCoherenceEnvelope(3, 0, 0, 3, 9 * g.m, 9 * g.o, g),
                     std::exp(g.l * std::pow(9 * g.m - 9 * g.o, 2)));
    EXPECT_DOUBLE_EQ(MixedCoherenceEnvelope(0, 0, 0, 0, 0, 0, f), 1.0);
}

TEST(NonLinearKernel, ChunksCoverTheListOnceAndSumToTheWhole)
{
    int begin = 0, end = 0;
    const int expected[4][2] = {{0, 2}, {2, 4}, {4, 6}, {6, 10}};
    for (int i = 0; i < 4; ++i) {
        ImagePairChunk(10, 4, i, begin, end);
        EXPECT_EQ(begin, expected[i][0]);
        EXPECT_EQ(end, expected[i][1]);
    }
    const TLensModel lens = ObliqueLens();
    const TBeamList beams = RandomBeams(37, 6, 7);
    TArray whole(32, 32, TArray::kComplex), chunks(32, 32, TArray::kComplex);
    AccumulateImagePairs(beams, lens, 0, beams.Count(), whole);
    for (int i = 0; i < 5; ++i) {
        ImagePairChunk(beams.Count(), 5, i, begin, end);
        AccumulateImagePairs(beams, lens, begin, end, chunks);
    }
    for (int i = 0; i < whole.FloatCount(); ++i)
        ASSERT_NEAR(whole.Data()[i], chunks.Data()[i], 1e-5);
}

TEST(NonLinearKernel, CoherentLimitEqualsTheLinearImage)
{
    SetFFTPlanningRigor(FFTRigor::Estimate);
    TLensModel lens = ObliqueLens();
    lens.spread = 0;
    lens.divergence = 0;
    lens.a2 = 40;  // aberrations do not matter for a coherent wave
    lens.phi2 = 0.3;
    const int n = 32;
    // Beams within a quarter of the size, so no difference reaches half of it.
    const TBeamList beams = RandomBeams(40, 7, 11);
    TBeamList unique;
    std::vector<bool> seen(n * n, false);
    for (int b = 0; b < beams.Count(); ++b) {
        const int key = (beams.h[std::size_t(b)] + n) % n * n + (beams.k[std::size_t(b)] + n) % n;
        if (seen[std::size_t(key)])
            continue;
        seen[std::size_t(key)] = true;
        unique.h.push_back(beams.h[std::size_t(b)]);
        unique.k.push_back(beams.k[std::size_t(b)]);
        unique.c.push_back(beams.c[std::size_t(b)]);
    }
    TArray linear(1, 1, TArray::kReal), nonLinear(1, 1, TArray::kReal);
    QString error;
    ASSERT_TRUE(FormLinearImage(unique, lens, n, n, linear));
    ASSERT_TRUE(FormNonLinearImage(unique, lens, n, n, nonLinear, 3, nullptr, error));
    double peak = 0;
    for (int i = 0; i < linear.Count(); ++i)
        peak = std::max(peak, double(linear.Data()[i]));
    for (int i = 0; i < linear.Count(); ++i)
        ASSERT_NEAR(nonLinear.Data()[i], linear.Data()[i], 1e-4 * peak) << i;
}

// Enough pairs for several threads, each summing into an array of its own:
// the same beams give the same image bit for bit on every run, whichever
// thread started first, and the threads' image is the one-thread image up to
// float rounding of the sums' order.
TEST(NonLinearKernel, TheImageOfSeveralThreadsIsTheSameOnEveryRun)
{
    const TLensModel lens = ObliqueLens();
    const int n = 64;
    const TBeamList beams = RandomBeams(900, 14, 7);
    QString error;
    TArray first(1, 1, TArray::kReal), single(1, 1, TArray::kReal);
    ASSERT_TRUE(FormNonLinearImage(beams, lens, n, n, first, 4, nullptr, error)) << qPrintable(error);
    ASSERT_TRUE(FormNonLinearImage(beams, lens, n, n, single, 1, nullptr, error));
    ASSERT_EQ(first.Count(), n * n);
    for (int run = 0; run < 6; ++run) {
        TArray again(1, 1, TArray::kReal);
        ASSERT_TRUE(FormNonLinearImage(beams, lens, n, n, again, 4, nullptr, error));
        ASSERT_EQ(again.Count(), n * n);
        ASSERT_EQ(std::memcmp(again.Data(), first.Data(), std::size_t(n) * n * sizeof(float)), 0) << "run " << run;
    }
    double peak = 0;
    for (int i = 0; i < single.Count(); ++i)
        peak = std::max(peak, double(std::abs(single.Data()[i])));
    ASSERT_GT(peak, 0.0);
    for (int i = 0; i < single.Count(); ++i)
        ASSERT_NEAR(first.Data()[i], single.Data()[i], 1e-4 * peak) << i;
}

TEST(NonLinearKernel, PairsReachingHalfTheSizeAddNothing)
{
    TLensModel lens = ObliqueLens();
    TBeamList beams;
    beams.h = {-4, 4, 0};
    beams.k = {0, 0, 2};
    beams.c = {{0.5, 0}, {0.5, 0}, {0.2, 0.1}};
    TArray sum(16, 16, TArray::kComplex);
    AccumulateImagePairs(beams, lens, 0, 1, sum);  // the first beam with every beam
    // (-4,0) - (4,0) = (-8,0): half the width, skipped; with itself at the origin; with (0,2) at (-4,-2).
    int nonZero = 0;
    for (int i = 0; i < sum.Count(); ++i)
        nonZero += sum.Data()[2 * i] != 0.0f || sum.Data()[2 * i + 1] != 0.0f;
    EXPECT_EQ(nonZero, 2);
    EXPECT_GT(sum.AtWrapped(0, 0)[0], 0.0f);
    EXPECT_NE(sum.AtWrapped(-4, -2)[0], 0.0f);
    EXPECT_EQ(sum.AtWrapped(-8, 0)[0], 0.0f);
}

} // namespace
