// Stack alignment by reflection phases against shifts written in the test:
// lattice images drifting by known sub-pixel amounts (square and not) are
// measured and aligned by every type, identical images are left alone, the
// strong-peak type keeps its half, and bad lattices are refused.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "analysis/phasealign/PhaseStackAlignment.h"
#include "analysis/symmetry/PlaneGroupAnalysis.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "stack/TImageStack.h"

namespace phase_stack_alignment_test {

constexpr double kTwoPi = 6.283185307179586;

struct LatticeWave {
    int h, k;
    double amplitude;
};

// A w x h lattice of period `period` px in x and y (sum of the waves), its
// content displaced by (dx, dy) pixels. The periods divide the image, so the
// displacement is cyclic.
TImage* LatticeImage(int w, int h, double dx, double dy, const std::vector<LatticeWave>& waves, double period = 16.0)
{
    auto* image = new TImage(w, h, kPixelFloat32);
    float* d = image->GetArray()->Data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = 0.0;
            for (const LatticeWave& s : waves)
                v += s.amplitude * std::cos(kTwoPi * (s.h * (x - dx) + s.k * (y - dy)) / period + 0.3 * s.h);
            d[std::size_t(y) * w + x] = float(v);
        }
    image->SyncWithArray();
    return image;
}

const std::vector<LatticeWave> kLattice = {{1, 0, 1.0}, {0, 1, 0.9}, {1, 1, 0.5}, {1, -1, 0.4}, {2, 0, 0.3}};

std::unique_ptr<TImageStack> Drifting(int w, int h, const std::vector<LatticeWave>& waves)
{
    auto stack = std::make_unique<TImageStack>();
    stack->SetName(QStringLiteral("drift"));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(stack->Add(LatticeImage(w, h, 2.5 * i, -1.5 * i, waves)));
    return stack;
}

TEST(PhaseStackAlignment, KnownDriftIsMeasuredAndUndoneByEveryType)
{
    struct Case {
        int w, h;
        TPhaseAlignType type;
    } cases[] = {{256, 256, TPhaseAlignType::UnitReflections},
                 {256, 256, TPhaseAlignType::StrongPeaks},
                 {256, 256, TPhaseAlignType::AllPeaks},
                 // Width and height apart: y shifts scale with the height.
                 {256, 128, TPhaseAlignType::UnitReflections},
                 {256, 128, TPhaseAlignType::AllPeaks}};
    // A refined lattice is never exact: a* a hair below the axis keeps (1,0).
    const double hair = -1e-9;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " type " << int(c.type));
        std::unique_ptr<TImageStack> stack = Drifting(c.w, c.h, kLattice);
        const TPhaseAlignLattice lattice{c.w / 16.0, hair, 0.0, c.h / 16.0};
        TPhaseAlignResult result;
        QString message;
        std::unique_ptr<TImageStack> aligned = AlignStackByPhases(*stack, lattice, c.type, true, &result, &message);
        ASSERT_TRUE(aligned) << message.toStdString();
        ASSERT_EQ(result.sumX.size(), 3u);
        EXPECT_NEAR(result.sumX[1], 2.5, 0.02);
        EXPECT_NEAR(result.sumY[1], -1.5, 0.02);
        EXPECT_NEAR(result.sumX[2], 5.0, 0.02);
        EXPECT_NEAR(result.sumY[2], -3.0, 0.02);
        EXPECT_TRUE(result.log.contains(QStringLiteral("Shifting Image 2 by (5.00, -3.00)")))
            << result.log.toStdString();
        // The details name the low reflections at their lattice positions.
        EXPECT_TRUE(result.log.contains(QString::asprintf("Reflection [0,1]: Gx = 0.00 ,Gy = %.2f\n", c.h / 16.0)))
            << result.log.toStdString();
        EXPECT_EQ(aligned->GetName(), QStringLiteral("Aligned Image Stack from - drift"));
        ASSERT_EQ(aligned->GetCount(), 3);
        // The aligned images sit on the first within 0.1 px; the source
        // stack keeps its drift.
        TPhaseAlignResult again;
        ASSERT_TRUE(AlignStackByPhases(*aligned, lattice, c.type, false, &again, &message)) << message.toStdString();
        for (int i = 1; i < 3; ++i) {
            EXPECT_LT(std::hypot(again.sumX[std::size_t(i)], again.sumY[std::size_t(i)]), 0.1) << i;
        }
        TPhaseAlignResult source;
        ASSERT_TRUE(AlignStackByPhases(*stack, lattice, c.type, false, &source, &message));
        EXPECT_NEAR(source.sumX[2], 5.0, 0.02);
    }
}

TEST(PhaseStackAlignment, IdenticalImagesAndASingleImageStayUnshifted)
{
    auto stack = std::make_unique<TImageStack>();
    stack->SetName(QStringLiteral("same"));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(stack->Add(LatticeImage(128, 128, 1.0, 2.0, kLattice)));
    const TPhaseAlignLattice lattice{8.0, 0.0, 0.0, 8.0};
    TPhaseAlignResult result;
    QString message;
    std::unique_ptr<TImageStack> aligned =
        AlignStackByPhases(*stack, lattice, TPhaseAlignType::AllPeaks, false, &result, &message);
    ASSERT_TRUE(aligned) << message.toStdString();
    EXPECT_EQ(result.dx[1], 0.0);
    EXPECT_EQ(result.dy[1], 0.0);
    EXPECT_TRUE(result.log.contains(QStringLiteral("Shifting Image 1 by (0.00, 0.00)")));
    const float* a = stack->GetImage(1)->GetArray()->Data();
    const float* b = aligned->GetImage(1)->GetArray()->Data();
    EXPECT_TRUE(std::equal(a, a + 128 * 128, b));

    auto one = std::make_unique<TImageStack>();
    one->SetName(QStringLiteral("one"));
    ASSERT_TRUE(one->Add(LatticeImage(128, 128, 0, 0, kLattice)));
    aligned = AlignStackByPhases(*one, lattice, TPhaseAlignType::UnitReflections, false, &result, &message);
    ASSERT_TRUE(aligned) << message.toStdString();
    EXPECT_EQ(aligned->GetCount(), 1);
    EXPECT_EQ(aligned->GetName(), QStringLiteral("Aligned Image Stack from - one"));
}

TEST(PhaseStackAlignment, AFileBackedStackIsAlignedInMemory)
{
    // The frames stay in the MRC file; the aligned stack holds shifted copies.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("drift.mrc"));
    ASSERT_TRUE(Drifting(128, 128, kLattice)->SaveAsMRC(path));
    TImageStack stack(path, 0);
    ASSERT_TRUE(stack.IsFileBacked());
    ASSERT_EQ(stack.GetCount(), 3);
    const TPhaseAlignLattice lattice{8.0, 0.0, 0.0, 8.0};
    TPhaseAlignResult result;
    QString message;
    std::unique_ptr<TImageStack> aligned =
        AlignStackByPhases(stack, lattice, TPhaseAlignType::AllPeaks, false, &result, &message);
    ASSERT_TRUE(aligned) << message.toStdString();
    EXPECT_FALSE(aligned->IsFileBacked());
    EXPECT_NEAR(result.sumX[2], 5.0, 0.02);
    TPhaseAlignResult again;
    ASSERT_TRUE(AlignStackByPhases(*aligned, lattice, TPhaseAlignType::AllPeaks, false, &again, &message));
    EXPECT_LT(std::hypot(again.sumX[2], again.sumY[2]), 0.1);
}

TEST(PhaseStackAlignment, StrongPeaksKeepTheStrongerHalfFromTen)
{
    // Waves (1,0) ... (n-1,0) and (0,1): n reflections of decreasing amplitude.
    for (const auto& [n, kept] : {std::pair{11, 6}, std::pair{9, 9}}) {
        std::vector<LatticeWave> waves{{0, 1, 1.0}};
        for (int h = 1; h < n; ++h)
            waves.push_back({h, 0, 1.0 - 0.04 * h});
        auto stack = std::make_unique<TImageStack>();
        // Period 32: the tenth order stays inside the transform.
        ASSERT_TRUE(stack->Add(LatticeImage(256, 256, 0, 0, waves, 32.0)));
        ASSERT_TRUE(stack->Add(LatticeImage(256, 256, 0.5, 0.25, waves, 32.0)));
        TPhaseAlignResult result;
        QString message;
        ASSERT_TRUE(AlignStackByPhases(*stack, {8.0, 0.0, 0.0, 8.0}, TPhaseAlignType::StrongPeaks, false, &result,
                                       &message))
            << message.toStdString();
        EXPECT_EQ(int(result.reflections.size()), kept) << n;
        EXPECT_NEAR(result.sumX[1], 0.5, 0.02) << n;
        EXPECT_NEAR(result.sumY[1], 0.25, 0.02) << n;
    }
}

// A reflection that fades out of a later image (its record has no entry)
// leaves that image's measurement instead of entering with phase 0, and the
// next one's, whose phase change would span two images.
TEST(PhaseStackAlignment, AReflectionMissingFromALaterImageIsLeftOut)
{
    std::vector<LatticeWave> without = kLattice;
    without.erase(without.begin() + 2); // (1,1)
    auto stack = std::make_unique<TImageStack>();
    ASSERT_TRUE(stack->Add(LatticeImage(128, 128, 0.0, 0.0, kLattice)));
    ASSERT_TRUE(stack->Add(LatticeImage(128, 128, 1.5, -0.5, without)));
    ASSERT_TRUE(stack->Add(LatticeImage(128, 128, 3.0, -1.0, kLattice)));
    TPhaseAlignResult result;
    QString message;
    ASSERT_TRUE(AlignStackByPhases(*stack, {8.0, 0.0, 0.0, 8.0}, TPhaseAlignType::AllPeaks, true, &result, &message))
        << message.toStdString();
    ASSERT_EQ(result.reflections.size(), 5u);
    EXPECT_NEAR(result.sumX[1], 1.5, 0.02);
    EXPECT_NEAR(result.sumY[1], -0.5, 0.02);
    // (1,1) comes back: its change spans two images and stays out once more.
    EXPECT_NEAR(result.sumX[2], 3.0, 0.02);
    EXPECT_NEAR(result.sumY[2], -1.0, 0.02);
    const QString second = result.log.section(QStringLiteral("Image 1:"), 1).section(QStringLiteral("Image 2:"), 0, 0);
    const QString third = result.log.section(QStringLiteral("Image 2:"), 1);
    EXPECT_FALSE(second.contains(QStringLiteral("dPhase[1,1]"))) << second.toStdString();
    EXPECT_FALSE(third.contains(QStringLiteral("dPhase[1,1]"))) << third.toStdString();
    EXPECT_TRUE(third.contains(QStringLiteral("dPhase[1,0]"))) << third.toStdString();
}

// All peaks of a real image: orders whose phase change passes pi (a drift
// of 2.5 px moves (5,0) of a 16 px lattice in 256 px by 4.9 rad) and a
// pattern that stays put while the specimen drifts (scan streaks on a
// lattice point) must not pull the shift off.
TEST(PhaseStackAlignment, WrappedOrdersAndAFixedPatternLeaveTheShift)
{
    struct Case {
        const char* what;
        std::vector<LatticeWave> moving, fixed;
    } cases[] = {
        {"orders to 6", {{1, 0, 1.0}, {0, 1, 0.9}, {1, 1, 0.5}, {3, 0, 0.6}, {0, 4, 0.5}, {5, 0, 0.5}, {6, 1, 0.4},
                         {2, -5, 0.4}}, {}},
        {"fixed pattern", kLattice, {{0, 3, 0.8}, {3, 0, 0.7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto stack = std::make_unique<TImageStack>();
        for (int i = 0; i < 3; ++i) {
            TImage* image = LatticeImage(256, 256, 2.5 * i, -1.5 * i, c.moving);
            TImage* still = LatticeImage(256, 256, 0.0, 0.0, c.fixed);
            float* d = image->GetArray()->Data();
            for (int p = 0; p < 256 * 256; ++p)
                d[p] += still->GetArray()->Data()[p];
            delete still;
            image->SyncWithArray();
            ASSERT_TRUE(stack->Add(image));
        }
        TPhaseAlignResult result;
        QString message;
        ASSERT_TRUE(AlignStackByPhases(*stack, {16.0, 0.0, 0.0, 16.0}, TPhaseAlignType::AllPeaks, false, &result,
                                       &message))
            << message.toStdString();
        EXPECT_NEAR(result.sumX[2], 5.0, 0.05);
        EXPECT_NEAR(result.sumY[2], -3.0, 0.05);
    }
}

// The shift from all peaks weighs each reflection's phase change by its
// amplitude. A phase read through noise n at a reflection of amplitude A
// errs by about n / A, so weak orders buried in noise carry random phases;
// counted alike with the strong ones, as a plain least-squares fit counts
// them, they pull the shift off by more than a quarter pixel per image, even
// unwrapped around the true shift. Weighted, the drift written in the test
// comes out within 0.1 px.
TEST(PhaseStackAlignment, WeakOrdersInNoiseCountByTheirAmplitude)
{
    std::vector<LatticeWave> waves = {{1, 0, 1.0}, {0, 1, 0.9}, {1, 1, 0.5}, {1, -1, 0.4}};
    for (int h = -5; h <= 5; ++h)
        for (int k = 0; k <= 5; ++k)
            if ((k > 0 || h > 0) && std::max(std::abs(h), std::abs(k)) >= 2)
                waves.push_back({h, k, 0.002});
    std::mt19937 random(44);
    const auto gauss = [&random] {
        // Box-Muller on the generator's raw draws: the same numbers everywhere.
        const double u = (random() + 1.0) / 4294967297.0, v = random() / 4294967296.0;
        return std::sqrt(-2.0 * std::log(u)) * std::cos(kTwoPi * v);
    };
    const TPhaseAlignLattice lattice{16.0, 0.0, 0.0, 16.0};
    const double trueDx = 2.5, trueDy = -1.5;
    for (const double sigma : {0.0, 0.1}) {
        SCOPED_TRACE(testing::Message() << "noise " << sigma);
        auto stack = std::make_unique<TImageStack>();
        for (int i = 0; i < 3; ++i) {
            TImage* image = LatticeImage(256, 256, trueDx * i, trueDy * i, waves);
            float* d = image->GetArray()->Data();
            for (int p = 0; p < 256 * 256; ++p)
                d[p] += float(sigma * gauss());
            image->SyncWithArray();
            ASSERT_TRUE(stack->Add(image));
        }
        TPhaseAlignResult result;
        QString message;
        ASSERT_TRUE(AlignStackByPhases(*stack, lattice, TPhaseAlignType::AllPeaks, false, &result, &message))
            << message.toStdString();
        EXPECT_GT(result.reflections.size(), 40u) << "the weak orders take part";
        const double tolerance = sigma > 0.0 ? 0.1 : 0.02;
        EXPECT_NEAR(result.sumX[1], trueDx, tolerance);
        EXPECT_NEAR(result.sumY[1], trueDy, tolerance);
        EXPECT_NEAR(result.sumX[2], 2 * trueDx, tolerance);
        EXPECT_NEAR(result.sumY[2], 2 * trueDy, tolerance);
        if (sigma == 0.0)
            continue;

        // The same reflections in a plain least-squares fit, each change
        // unwrapped around the true shift's prediction.
        std::vector<std::unique_ptr<TImage>> transforms;
        for (int i = 0; i < 3; ++i)
            transforms.push_back(PhaseAlignTransform(*stack->GetImage(i)));
        double worst = 0.0;
        for (int i = 1; i < 3; ++i) {
            const auto before = PhaseAlignRecord(*transforms[std::size_t(i - 1)], lattice);
            const auto after = PhaseAlignRecord(*transforms[std::size_t(i)], lattice);
            double a11 = 0, a12 = 0, a22 = 0, b1 = 0, b2 = 0;
            for (const TPhaseAlignReflection& r : result.reflections) {
                const double u = -kTwoPi * r.gx / 256.0, v = -kTwoPi * r.gy / 256.0;
                const double predicted = u * trueDx + v * trueDy;
                const double change = after->Phase(r.h, r.k) - before->Phase(r.h, r.k);
                const double d = predicted + std::remainder(change - predicted, kTwoPi);
                a11 += u * u, a12 += u * v, a22 += v * v, b1 += u * d, b2 += v * d;
            }
            const double det = a11 * a22 - a12 * a12;
            const double dx = (a22 * b1 - a12 * b2) / det, dy = (a11 * b2 - a12 * b1) / det;
            worst = std::max(worst, std::hypot(dx - trueDx, dy - trueDy));
        }
        EXPECT_GT(worst, 0.25) << "equal weights would be close enough: the weighting is not needed";
    }
}

TEST(PhaseStackAlignment, BadLatticesAndMissingReflectionsAreRefused)
{
    std::unique_ptr<TImageStack> stack = Drifting(128, 128, kLattice);
    struct Case {
        TPhaseAlignLattice lattice;
        TPhaseAlignType type;
        const char* message;
    } cases[] = {
        {{8.0, 0.0, 16.0, 0.0}, TPhaseAlignType::UnitReflections, "parallel"},
        {{0.0, 0.0, 0.0, 0.0}, TPhaseAlignType::AllPeaks, "parallel"},
        // A lattice of half the spacing: its (1,0) falls between the spots.
        {{4.0, 0.0, 0.0, 4.0}, TPhaseAlignType::UnitReflections, "was not found"},
        // Only the row k = 0 lies on spots: the shift along y is unknown.
        {{8.0, 0.0, 0.0, 5.3}, TPhaseAlignType::AllPeaks, "Too few"},
    };
    for (const Case& c : cases) {
        TPhaseAlignResult result;
        QString message;
        EXPECT_FALSE(AlignStackByPhases(*stack, c.lattice, c.type, false, &result, &message)) << c.message;
        EXPECT_TRUE(message.contains(QLatin1String(c.message))) << message.toStdString();
    }
}


// The details: every reflection found, then per image the unit reflections'
// amplitudes and both phase changes with the shift (the negative of the
// drift, as the phases give it) on one line; the least-squares types the
// solution line. A shift of 1.5 px moves (1,0) of an 8 px lattice in 128 px
// by -2 pi 8 1.5 / 128 = -0.589 rad.
TEST(PhaseStackAlignment, DetailsNameEachImagesChangesAndShift)
{
    auto stack = std::make_unique<TImageStack>();
    ASSERT_TRUE(stack->Add(LatticeImage(128, 128, 0.0, 0.0, kLattice)));
    ASSERT_TRUE(stack->Add(LatticeImage(128, 128, 1.5, -0.5, kLattice)));
    const struct {
        TPhaseAlignType type;
        std::vector<const char*> present, absent;
    } cases[] = {
        {TPhaseAlignType::UnitReflections,
         {"Reflection [1,0]: Amplitude = ", "Reflection [0,1]: Amplitude = ", "dPhase[1,0] = -0.58",
          ", Shift = -1.50 ,  0.50\n"},
         {"solveAxEqualsBDense"}},
        {TPhaseAlignType::AllPeaks,
         {"dPhase[1,0] = -0.58", "dPhase[1,1] = ", "solveAxEqualsBDense:  dx = -1.50 , dy =  0.50\n\n"},
         {"Reflection [1,0]: Amplitude", ", Shift = "}},
    };
    for (const auto& c : cases) {
        TPhaseAlignResult result;
        QString message;
        ASSERT_TRUE(AlignStackByPhases(*stack, {8.0, 0.0, 0.0, 8.0}, c.type, true, &result, &message))
            << message.toStdString();
        // Every reflection found is listed, also when only two are used.
        const QString found = result.log.section(QStringLiteral("Reflection [1,0]: Gx"), 0, 0);
        EXPECT_TRUE(found.contains(QStringLiteral("// Reflections found ---")));
        EXPECT_TRUE(found.contains(QStringLiteral(" h = 1 , k = 1, amplitude = "))) << found.toStdString();
        EXPECT_TRUE(found.contains(QStringLiteral(" h = 1 , k = 0, amplitude = "))) << found.toStdString();
        const QString image1 = result.log.section(QStringLiteral("Image 1:"), 1);
        for (const char* text : c.present)
            EXPECT_TRUE(image1.contains(QLatin1String(text))) << text << "\n" << image1.toStdString();
        for (const char* text : c.absent)
            EXPECT_FALSE(image1.contains(QLatin1String(text))) << text << "\n" << image1.toStdString();
    }
}

} // namespace phase_stack_alignment_test
