// The origin search of Change Image Origin on images of known plane group
// made here, the phase ramp that moves the origin, and the fixed translations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "analysis/SymmetryTestImages.h"
#include "analysis/symmetry/PhaseAgreementSearch.h"
#include "analysis/symmetry/SymmetryOrigin.h"
#include "image/TArray.h"

using namespace symmetry_images;

namespace origin_search_test {

// The forward transform of a copy and the origin the search finds.
QPoint SearchOf(const TImage& image, int group, int threads = 0, float* merit = nullptr)
{
    TImage transform(image);
    transform.FFT();
    int x = -1, y = -1;
    TOriginSearchControl control;
    control.threads = threads;
    EXPECT_TRUE(FindSymmetryOrigin(transform, &x, &y, group, &control));
    if (merit)
        *merit = control.merit;
    return QPoint(x, y);
}

// Gaussian atoms of a p4gm structure (International Tables coordinates) in a
// cell of n x n pixels, shifted by (sx, sy).
std::unique_ptr<TImage> P4gmAtoms(int n, double sx, double sy)
{
    std::vector<std::pair<double, double>> sites;
    for (auto [x, y] : {std::pair{0.13, 0.31}, std::pair{0.27, 0.08}})
        for (auto [px, py] : std::initializer_list<std::pair<double, double>>{
                 {x, y}, {-x, -y}, {-y, x}, {y, -x}, {-x + 0.5, y + 0.5}, {x + 0.5, -y + 0.5}, {y + 0.5, x + 0.5},
                 {-y + 0.5, -x + 0.5}})
            sites.push_back({px, py});
    std::vector<float> pixels(std::size_t(n) * n, 0.0f);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            double f = 0.0;
            for (auto [px, py] : sites)
                for (int ox = -1; ox <= 1; ++ox)
                    for (int oy = -1; oy <= 1; ++oy) {
                        const double dx = i - sx - (px + ox) * n, dy = j - sy - (py + oy) * n;
                        f += std::exp(-(dx * dx + dy * dy) / 4.0);
                    }
            pixels[std::size_t(j) * n + std::size_t(i)] = float(f);
        }
    return std::make_unique<TImage>(n, n, kPixelFloat32, pixels.data());
}

} // namespace origin_search_test

using namespace origin_search_test;

TEST(OriginSearch, FindsTheShiftOfImagesOfKnownGroup)
{
    // One cell per image: the waves are the reflections (h, k) themselves.
    struct TCase {
        const char* name;
        std::vector<TWave> waves;
        int group;
        float angle;
    };
    const TCase cases[] = {
        {"pmm", {{1, 0, 1.0}, {0, 1, 0.6}, {1, 1, 0.4}, {1, -1, 0.4}, {0, 2, 0.3}}, 6, 90},
        {"p4m", P4mmWaves(1), 11, 90},
        // Hexagonal cell (120 degrees): the first ring (1, 0), (0, 1), (1, -1) and the second.
        {"p6m", {{1, 0, 1.0}, {0, 1, 1.0}, {1, -1, 1.0}, {1, 1, 0.4}, {2, -1, 0.4}, {1, -2, 0.4}}, 17, 120},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = CosineImage(64, 64, c.waves, 5, 3);
        image->SetCellAngle(c.angle);
        EXPECT_EQ(SearchOf(*image, c.group), QPoint(5, 3));
        // Moved there, the image is its own motif centred at (0, 0).
        int x = 0, y = 0;
        ASSERT_TRUE(MoveImageToSymmetryOrigin(*image, c.group, &x, &y));
        auto centred = CosineImage(64, 64, c.waves, 0, 0);
        double worst = 0;
        for (int j = 0; j < 64; ++j)
            for (int i = 0; i < 64; ++i)
                worst = std::max(worst, double(std::fabs(image->GetPixelValue(i, j) - centred->GetPixelValue(i, j))));
        EXPECT_LT(worst, 1e-3);
        // An image already symmetric about (0, 0) stays where it is.
        EXPECT_EQ(SearchOf(*centred, c.group), QPoint(0, 0));
    }
}

TEST(OriginSearch, GlideGroupP4gUsesTheSignOfItsGlideLines)
{
    // Atoms of p4gm: the 4-fold centres (0, 0) and (1/2, 1/2) are equivalent.
    auto image = P4gmAtoms(64, 7, 2);
    float merit = -1;
    const QPoint found = SearchOf(*image, 12, 0, &merit);
    const bool atShift = found == QPoint(7, 2) || found == QPoint(7 + 32, 2 + 32);
    EXPECT_TRUE(atShift) << found.x() << "," << found.y();
    // The atoms obey p4g exactly: the phases agree there within rounding.
    EXPECT_LT(merit * 180.0f / float(M_PI), 1.0f);
}

TEST(OriginSearch, CentresOfP2AndCellTests)
{
    // A centrosymmetric motif about (9, 20): any of the four centres of
    // symmetry, the first in column then row order being (9, 20).
    auto image = CosineImage(64, 64, {{1, 0, 1.0}, {0, 1, 0.7}, {1, 1, 0.5}, {2, -1, 0.3}}, 9, 20);
    EXPECT_EQ(SearchOf(*image, 2), QPoint(9, 20));
    // Not below: (9 + 32, 20) etc. are equivalent but come later.
    auto far = CosineImage(64, 64, {{1, 0, 1.0}, {0, 1, 0.7}, {1, 1, 0.5}, {2, -1, 0.3}}, 41, 52);
    EXPECT_EQ(SearchOf(*far, 2), QPoint(9, 20));
    // Square test: 64 x 65 passes, 64 x 66 fails; the hexagonal groups need 60 or 120 degrees.
    auto tall = CosineImage(64, 65, P4mmWaves(1), 5, 3);
    EXPECT_EQ(SearchOf(*tall, 11), QPoint(5, 3));
    auto taller = CosineImage(64, 66, P4mmWaves(1), 5, 3);
    EXPECT_EQ(SearchOf(*taller, 11), QPoint(0, 0));
    auto square = CosineImage(64, 64, P4mmWaves(1), 5, 3);
    EXPECT_EQ(SearchOf(*square, 13), QPoint(0, 0)); // p3 on a 90 degree cell
    EXPECT_EQ(SearchOf(*square, 1), QPoint(0, 0));
    EXPECT_EQ(SearchOf(*square, 18), QPoint(0, 0));
    // The thread count does not change the result.
    EXPECT_EQ(SearchOf(*image, 2, 1), SearchOf(*image, 2, 8));
}

TEST(OriginSearch, PhaseRampMovesAPixelToTheOrigin)
{
    auto image = CosineImage(64, 48, {{1, 0, 1.0}, {2, 1, 0.6}, {3, -2, 0.4}, {0, 5, 0.3}}, 11, 4);
    TImage moved(*image);
    moved.FFT();
    ShiftFourierPhases(moved, 13, 7);
    moved.IFFT(false);
    double worst = 0;
    for (int j = 0; j < 48; ++j)
        for (int i = 0; i < 64; ++i)
            worst = std::max(worst, double(std::fabs(moved.GetPixelValue(i, j)
                                                     - image->GetPixelValue((i + 13) % 64, (j + 7) % 48))));
    EXPECT_LT(worst, 1e-4);
}

TEST(OriginSearch, FixedFractionsAndWrappedPositions)
{
    float x = -1, y = -1;
    OriginFraction(4, 63, 50, &x, &y); // "1/4 , 1/2"
    EXPECT_EQ(x, 15.0f);
    EXPECT_EQ(y, 25.0f);
    OriginFraction(0, 63, 50, &x, &y);
    EXPECT_EQ(x, 31.0f);
    EXPECT_EQ(y, 25.0f);
    OriginFraction(9, 63, 50, &x, &y);
    EXPECT_EQ(x, 0.0f);
    for (float v : {-10.0f, -74.0f, 118.0f})
        EXPECT_EQ(WrapOriginCoordinate(v, 64), 54.0f) << v;
    EXPECT_EQ(WrapOriginCoordinate(0.0f, 64), 0.0f);
}

TEST(OriginSearch, GivingUpPoorOriginsChangesNoAnswer)
{
    // Sets of random phases on a 32 x 32 grid, every index even: origins 16
    // apart score exactly alike, so the first of equals must win.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    TPhaseAgreementProblem problem;
    for (int s = 0; s < 60; ++s) {
        TPhaseSet set{int(problem.members.size()), 1 + s % 3, s % 2 == 0};
        for (int j = 0; j < set.count; ++j) {
            TPhaseMember m;
            m.u = 2 * (int(next() * 9) - 4);
            m.v = 2 * int(next() * 5);
            m.amplitude = float(0.1 + next() * (s < 6 ? 10.0 : 1.0));
            const double phase = next() * 2.0 * M_PI;
            m.turns = float(phase / (2.0 * M_PI));
            m.cosine = float(std::cos(phase));
            m.sine = float(std::sin(phase));
            problem.members.push_back(m);
            problem.normaliser += m.amplitude;
        }
        problem.sets.push_back(set);
    }
    std::vector<float> full(32 * 32), least(32 * 32);
    ASSERT_TRUE(FillPhaseAgreementMap(problem, 32, 32, full.data(), 1));
    int fx = -1, fy = -1;
    const double fullBest = FirstLeastOrigin(full.data(), 32, 32, &fx, &fy);
    EXPECT_LT(fx, 16);
    EXPECT_LT(fy, 16);
    for (int threads : {1, 3, 8}) {
        ASSERT_TRUE(FillLeastPhaseAgreement(problem, 32, 32, least.data(), threads, 1e-6));
        int x = -1, y = -1;
        EXPECT_EQ(FirstLeastOrigin(least.data(), 32, 32, &x, &y), fullBest) << threads;
        EXPECT_EQ(QPoint(x, y), QPoint(fx, fy)) << threads;
        // Origins kept are scored exactly as in the full map; the others are given up.
        int kept = 0;
        for (std::size_t i = 0; i < full.size(); ++i)
            if (std::isfinite(least[i])) {
                ++kept;
                EXPECT_EQ(least[i], full[i]);
            }
        EXPECT_LT(kept, int(full.size()));
    }
}

TEST(OriginSearch, NoisyImageGivesTheSameOriginOnOneThreadAndMany)
{
    auto image = CosineImage(96, 96, P4mmWaves(1), 17, 40);
    std::uint32_t seed = 7;
    for (int j = 0; j < 96; ++j)
        for (int i = 0; i < 96; ++i) {
            seed = seed * 1664525u + 1013904223u;
            image->SetPixel(i, j, image->GetPixelValue(i, j) + 0.3f * (float(seed >> 8) / float(1u << 24) - 0.5f));
        }
    for (int group : {2, 6, 11, 12}) {
        SCOPED_TRACE(group);
        float one = -1, many = -1;
        const QPoint a = SearchOf(*image, group, 1, &one);
        const QPoint b = SearchOf(*image, group, 0, &many);
        EXPECT_EQ(a, b);
        EXPECT_EQ(one, many);
    }
    // The noise does not hide the p4m origin.
    EXPECT_EQ(SearchOf(*image, 11), QPoint(17, 40));
}

namespace origin_search_test {

// The merit of one origin written out in double precision: the members'
// phases moved to (x, y), each set's target (the phase of its weighted mean,
// or that snapped to 0 or π) and the weighted circular distances.
double ReferenceMerit(const TPhaseAgreementProblem& p, int w, int n, int x, int y)
{
    double sum = 0.0;
    for (const TPhaseSet& set : p.sets) {
        std::vector<double> psi;
        double c = 0.0, s = 0.0;
        for (int j = 0; j < set.count; ++j) {
            const TPhaseMember& m = p.members[std::size_t(set.first + j)];
            psi.push_back(std::atan2(double(m.sine), double(m.cosine)) +
                          2.0 * M_PI * (double(m.u) * x / w + double(m.v) * y / n));
            c += m.amplitude * std::cos(psi.back());
            s += m.amplitude * std::sin(psi.back());
        }
        const double target = set.snapped ? (c > 0.0 ? 0.0 : M_PI) : std::atan2(s, c);
        for (int j = 0; j < set.count; ++j) {
            const TPhaseMember& m = p.members[std::size_t(set.first + j)];
            const double d = std::fabs(std::remainder(psi[std::size_t(j)] - target, 2.0 * M_PI));
            sum += m.weight * m.amplitude * d;
        }
    }
    return sum / p.normaliser;
}

} // namespace origin_search_test

TEST(OriginSearch, MapsMatchAReferenceAndTiesResolveAsOnOneThread)
{
    // A 40 x 36 grid (rows not a whole number of the kernel's blocks) with
    // every index even: origins (x + 20, y + 18) score exactly as (x, y), so
    // the first of every tie must win whatever the split into threads.
    constexpr int w = 40, n = 36;
    std::uint32_t seed = 977;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    TPhaseAgreementProblem problem;
    for (int s = 0; s < 40; ++s) {
        TPhaseSet set{int(problem.members.size()), 1 + s % 4, s % 3 == 0};
        for (int j = 0; j < set.count; ++j) {
            TPhaseMember m;
            m.u = 2 * (int(next() * 15) - 7);
            m.v = 2 * (int(next() * 15) - 7);
            m.amplitude = float(0.2 + next() * 3.0);
            m.weight = j == 0 && s % 5 == 0 ? 2.0f : 1.0f;
            const double phase = (next() - 0.5) * 2.0 * M_PI;
            m.turns = float(phase / (2.0 * M_PI) - std::floor(phase / (2.0 * M_PI)));
            m.cosine = float(std::cos(phase));
            m.sine = float(std::sin(phase));
            problem.members.push_back(m);
            problem.normaliser += m.amplitude;
        }
        problem.sets.push_back(set);
    }
    std::vector<float> one(w * n);
    ASSERT_TRUE(FillPhaseAgreementMap(problem, w, n, one.data(), 1));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_NEAR(one[std::size_t(y * w + x)], origin_search_test::ReferenceMerit(problem, w, n, x, y), 2e-5)
                << x << ", " << y;
    int x1 = -1, y1 = -1;
    const double best = FirstLeastOrigin(one.data(), w, n, &x1, &y1);
    ASSERT_LT(x1, w / 2);
    ASSERT_LT(y1, n / 2);
    EXPECT_EQ(one[std::size_t((y1 + n / 2) * w + x1 + w / 2)], one[std::size_t(y1 * w + x1)]);
    for (int threads : {2, 3, 8, 0}) {
        SCOPED_TRACE(threads);
        std::vector<float> many(w * n, -1.0f);
        ASSERT_TRUE(FillPhaseAgreementMap(problem, w, n, many.data(), threads));
        EXPECT_EQ(0, std::memcmp(one.data(), many.data(), sizeof(float) * one.size()));
        int x = -1, y = -1;
        EXPECT_EQ(FirstLeastOrigin(many.data(), w, n, &x, &y), best);
        EXPECT_EQ(QPoint(x, y), QPoint(x1, y1));
    }
}
