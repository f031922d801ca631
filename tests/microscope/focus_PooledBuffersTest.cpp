#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "image/ArrayMemory.h"
#include "image/FFTPlans.h"
#include "image/TImage.h"
#include "microscope/FocusAnalysis.h"
#include "microscope/FocusEstimate.h"
#include "microscope/FocusSearchRecord.h"
#include "microscope/TMicroscope.h"
#include "microscope/ThonRings.h"
#include "tests/support/AmorphousFilm.h"

namespace focuspooledtest {

// Thon rings of a random phase object at -1000 A (300 kV, Cs 0.6 mm).
std::unique_ptr<TImage> RingImage(int N, float pixel) { return AmorphousFilmImage(N, pixel, -1000, 11); }

// Leaves NaN-filled buffers of the given sizes in the reuse pool, so a search
// that relied on fresh memory being zero would go wrong.
void PoisonPool(const std::vector<std::size_t>& sizes)
{
    for (std::size_t n : sizes) {
        float* p = AllocateFloats(n);
        std::fill(p, p + n, std::numeric_limits<float>::quiet_NaN());
        FreeFloats(p, n);
    }
}

}  // namespace focuspooledtest

// The search's own profile stage skips the phase and the lower half, but must
// give exactly the profile of the full conversion.
TEST(FocusPooledBuffers, ProfileOnlyStageMatchesTheFullConversion)
{
    const int N = 128;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> full(2 * std::size_t(N) * N);
    for (float& x : full)
        x = u(rng);
    full[0] = 50.0f;  // zero-frequency power sets the noise level
    std::vector<float> partial = full;
    const std::vector<float> original = full;
    TFocusWorkingValues v;
    v.frequencyStep = 0.01f;
    std::vector<float> p1, p2;
    int c1 = 0, c2 = 0;
    float n1 = 0, n2 = 0;
    QString error;
    ASSERT_TRUE(FindAverageNoiseSpectrum(full.data(), N, N, v, p1, c1, n1, error)) << error.toStdString();
    ASSERT_TRUE(FindNoiseProfile(partial.data(), N, N, v, p2, c2, n2, error)) << error.toStdString();
    EXPECT_EQ(p1, p2);
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(n1, n2);
    // Imaginary slots and rows from N/2 on are left alone.
    for (std::size_t p = 0; p < std::size_t(N) * N; ++p) {
        ASSERT_EQ(partial[2 * p + 1], original[2 * p + 1]) << p;
        if (p >= std::size_t(N / 2) * N)
            ASSERT_EQ(partial[2 * p], original[2 * p]) << p;
    }
    // The same input checks as the full stage.
    std::vector<float> tiny(2 * 16, 1.0f);
    EXPECT_FALSE(FindNoiseProfile(tiny.data(), 4, 4, v, p2, c2, n2, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Failed in FindAverageNoiseSpectrum"))) << error.toStdString();
}

TEST(FocusPooledBuffers, ReusedBuffersGiveTheSameResults)
{
    using namespace focuspooledtest;
    const int N = 512;
    auto image = RingImage(N, 0.2f);
    TFocusWorkingValues values;
    FocusWavelength(300, &values.wavelength);
    values.exclusionRadius = 0.04f;
    const std::size_t pixels = std::size_t(N) * N;

    TFocusWorkingValues v1 = values;
    TFocusEstimate first;
    QString error;
    ASSERT_TRUE(EstimateFocus(*image, v1, first, error)) << error.toStdString();
    EXPECT_NEAR(first.focus, -1000.0f, 0.02f * 1000.0f);
    std::vector<float> reference;
    ASSERT_TRUE(BackgroundFreeTransform(*image, reference, error)) << error.toStdString();

    for (int round = 0; round < 2; ++round) {
        PoisonPool({2 * pixels, 2 * pixels, pixels, pixels / 2, pixels, 2 * pixels});
        TFocusWorkingValues v2 = values;
        TFocusEstimate again;
        ASSERT_TRUE(EstimateFocus(*image, v2, again, error)) << error.toStdString();
        EXPECT_EQ(again.focus, first.focus);
        EXPECT_EQ(again.sigma, first.sigma);
        EXPECT_EQ(again.ringsUsed, first.ringsUsed);

        PoisonPool({2 * pixels, 2 * pixels, pixels});
        TFocusTransformBuffer pooled;
        ASSERT_TRUE(BackgroundFreeTransform(*image, pooled, error)) << error.toStdString();
        ASSERT_EQ(pooled.Size(), reference.size());
        for (std::size_t i = 0; i < reference.size(); ++i)
            ASSERT_EQ(pooled.Data()[i], reference[i]) << i;

        PoisonPool({2 * pixels, 2 * pixels, pixels});
        TFocusWorkingValues v3 = values;
        TFocusAnalysis analysis;
        ASSERT_TRUE(AnalyseImageFocus(*image, v3, analysis, error)) << error.toStdString();
        ASSERT_TRUE(analysis.focusFound);
        EXPECT_EQ(analysis.estimate.focus, first.focus);
    }

    // A complex image is taken as its transform: copying it into the pooled
    // buffer must give the estimate of the transform itself.
    TImage transform(N, N, kPixelComplex32, reference.data(), 90.0f);
    TFocusWorkingValues v4 = values;
    v4.pixelSizeX = v4.pixelSizeY = 0.2f;
    PoisonPool({2 * pixels});
    TFocusEstimate fromTransform;
    ASSERT_TRUE(EstimateFocus(transform, v4, fromTransform, error)) << error.toStdString();
    EXPECT_EQ(fromTransform.focus, first.focus);
}
