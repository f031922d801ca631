// The pattern of a simulation: spots taken from the Fourier transform of a wave made
// here from known plane waves, on an oblique cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "PatternFixtures.h"
#include "diffraction/TDiffractionPattern.h"
#include "image/TArray.h"
#include "image/TImage.h"

namespace diffraction_pattern_test {

struct TPlaneWave {
    int h, k;
    std::complex<double> c;
};

// psi(x, y) = sum c exp(2 pi i (h x / W + k y / H)) on a W x H grid, transformed.
TArray TransformOfWaves(int W, int H, const std::vector<TPlaneWave>& waves)
{
    std::vector<float> data(size_t(2 * W * H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::complex<double> psi = 0;
            for (const auto& w : waves)
                psi += w.c * std::exp(std::complex<double>(0, 2 * std::numbers::pi * (double(w.h) * x / W + double(w.k) * y / H)));
            data[size_t(2 * (y * W + x))] = float(psi.real());
            data[size_t(2 * (y * W + x) + 1)] = float(psi.imag());
        }
    TArray a(W, H, TArray::kComplex, data.data());
    a.FFT();
    return a;
}

// Oblique simulation cell: a* = 0.3, b* = 0.25 1/A, gamma* = 70 degrees.
TDiffractionPatternSource ObliqueSource()
{
    TDiffractionPatternSource s;
    const double gamma = 70 * std::numbers::pi / 180;
    s.aStar = 0.3f;
    s.bStar = 0.25f;
    s.cosGammaStar = float(std::cos(gamma));
    s.sinGammaStar = float(std::sin(gamma));
    s.specimenGMax = 10;
    return s;
}

// A rectangular cell a* along x, b* along y, shown to 2 1/A.
TDiffractionPatternSource AxesAlongXYSource(float aStar, float bStar)
{
    TDiffractionPatternSource s;
    s.aStar = aStar;
    s.bStar = bStar;
    s.cosGammaStar = 0;
    s.sinGammaStar = 1;
    s.specimenGMax = 2;
    return s;
}

using pattern_fixtures::FindPatternSpot;

} // namespace diffraction_pattern_test

using namespace diffraction_pattern_test;

TEST(DiffractionPattern, SpotsAreTheTransformAtTheReflectionsOfAnObliqueCell)
{
    const int W = 64, H = 48;
    const std::vector<TPlaneWave> waves = {
        {0, 0, {0.8, 0.0}}, {1, 2, {0.1, -0.2}}, {-3, 1, {0.0, 0.05}}, {2, -2, {-0.03, 0.01}}, {5, -7, {0.02, 0.0}}};
    const TArray transform = TransformOfWaves(W, H, waves);
    TDiffractionPatternSource source = ObliqueSource();
    source.indexMatrix[2][0] = 1;  // crystal L = h, to see the index matrix act
    source.options.minIntensity = 6;  // normalised intensities down to 1e-5
    TDiffractionPattern pattern(transform, source, 1.0f);
    ASSERT_EQ(pattern.SpotCount(), int(waves.size()));
    const double a = 0.3, b = 0.25, cg = std::cos(70 * std::numbers::pi / 180);
    double shortest2 = 1e9;
    for (const auto& w : waves) {
        const TDiffractionSpot* s = FindPatternSpot(pattern, w.h, w.k);
        ASSERT_NE(s, nullptr) << w.h << "," << w.k;
        // |FFT| at the reflection, normalised by N = W H, is the plane wave's amplitude.
        EXPECT_NEAR(std::hypot(s->re, s->im) / (W * H), std::abs(w.c), 1e-5);
        EXPECT_NEAR(s->value, std::log10(std::norm(w.c)) + 6, 1e-4);
        // Position: |g|^2 of the oblique cell.
        const double g2 = w.h * w.h * a * a + w.k * w.k * b * b + 2 * w.h * w.k * a * b * cg;
        EXPECT_NEAR(s->LengthSquared(), g2, 1e-5 * (1 + g2));
        if (g2 > 0)
            shortest2 = std::min(shortest2, g2);
        EXPECT_EQ(s->hkl[2], w.h);
    }
    // Sorted by |g|, (000) first; the shortest g does not count (000).
    for (int i = 1; i < pattern.SpotCount(); ++i)
        EXPECT_LE(pattern.Spots()[size_t(i - 1)].LengthSquared(), pattern.Spots()[size_t(i)].LengthSquared());
    EXPECT_EQ(pattern.Spots()[0].hk[0], 0);
    EXPECT_NEAR(pattern.shortestG, std::sqrt(shortest2), 1e-5);
}

TEST(DiffractionPattern, IntensityThresholdLimitAndNyquist)
{
    const int W = 64, H = 64;
    // Normalised intensities 0.0011 (kept, value 1.04) and 0.0009 (dropped) at
    // minIntensity 4; a strong wave on the Nyquist column is never considered.
    const std::vector<TPlaneWave> waves = {
        {1, 0, {std::sqrt(0.0011), 0}}, {0, 1, {std::sqrt(0.0009), 0}}, {32, 0, {0.5, 0}}, {3, 3, {0.3, 0}}};
    const TArray transform = TransformOfWaves(W, H, waves);
    TDiffractionPatternSource source = ObliqueSource();
    TDiffractionPattern pattern(transform, source, 1.0f);
    const TDiffractionSpot* kept = FindPatternSpot(pattern, 1, 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_NEAR(kept->value, 1.0414, 1e-3);
    EXPECT_EQ(FindPatternSpot(pattern, 0, 1), nullptr);
    EXPECT_EQ(FindPatternSpot(pattern, 32, 0), nullptr);
    EXPECT_EQ(FindPatternSpot(pattern, -32, 0), nullptr);
    ASSERT_NE(FindPatternSpot(pattern, 3, 3), nullptr);

    // A limit of |g(3,3)| takes (1 0) but not (3 3) itself (strictly below).
    const double a = 0.3, b = 0.25, cg = std::cos(70 * std::numbers::pi / 180);
    source.options.limitGMax = true;
    source.options.maxG = float(std::sqrt(9 * a * a + 9 * b * b + 18 * a * b * cg));
    TDiffractionPattern limited(transform, source, 1.0f);
    EXPECT_NE(FindPatternSpot(limited, 1, 0), nullptr);
    EXPECT_EQ(FindPatternSpot(limited, 3, 3), nullptr);

    // Camera-length lock.
    limited.options.lockCameraLength = true;
    limited.Zoom(2);
    EXPECT_EQ(limited.options.cameraLength, 520.0f);
    limited.options.lockCameraLength = false;
    limited.Zoom(2);
    EXPECT_EQ(limited.options.cameraLength, 1040.0f);
}

// Image of the pattern: 1024 pixels with the limit 2 1/A at 37.5 % of the width give
// 192 pixels per 1/A, so a reflection at x = 1.1 peaks in column 723, row 512; with a
// direction along b*, a reflection on b* lies on the middle row right of the centre.
TEST(DiffractionPattern, PatternImagePlacesPeaksAtTheirScaledPositions)
{
    const int W = 64, H = 64;
    const TArray transform = TransformOfWaves(W, H, {{0, 0, {0.9, 0}}, {10, 0, {0.2, 0}}, {0, 5, {0.2, 0}}});
    TDiffractionPattern pattern(transform, AxesAlongXYSource(0.11f, 0.2f), 1.0f);
    ASSERT_EQ(pattern.SpotCount(), 3);
    EXPECT_NEAR(pattern.PatternImageScale(), 192.0f, 1e-3);
    auto brightestNear = [](const TImage& image, int column, int row) {
        const float* d = image.GetData();
        int best = -1;
        float top = -1e30f;
        for (int r = row - 20; r <= row + 20; ++r)
            for (int c = column - 20; c <= column + 20; ++c)
                if (d[r * image.Width() + c] > top) {
                    top = d[r * image.Width() + c];
                    best = r * image.Width() + c;
                }
        return std::pair{best % image.Width(), best / image.Width()};
    };
    auto image = pattern.CreatePatternImage(0, nullptr);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->Width(), 1024);
    EXPECT_EQ(brightestNear(*image, 723, 512), std::make_pair(723, 512));
    EXPECT_EQ(brightestNear(*image, 512, 512), std::make_pair(512, 512));
    // (0 5) lies at y = 1.0 1/A: up the image without a direction ...
    EXPECT_EQ(brightestNear(*image, 512, 320), std::make_pair(512, 320));
    // ... and right of the centre on the middle row with b* as the direction.
    const double alongB[4] = {0, 1, 0, 0};
    auto turned = pattern.CreatePatternImage(512, alongB);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->Width(), 512);
    EXPECT_EQ(pattern.options.imageSize, 512);
    EXPECT_EQ(brightestNear(*turned, 256 + 96, 256), std::make_pair(256 + 96, 256));
}

// A spot wider than a small pattern image: its kernel is cut at the image's half
// width instead of running outside the image or wrapping onto itself, so the
// central spot stays a single peak, symmetric about the centre.
TEST(DiffractionPattern, WideSpotsOfASmallImageStayInsideIt)
{
    const TArray transform = TransformOfWaves(16, 16, {{0, 0, {0.9, 0}}});
    TDiffractionPattern pattern(transform, AxesAlongXYSource(0.2f, 0.2f), 1.0f);
    ASSERT_EQ(pattern.SpotCount(), 1);
    // 16 pixels over 2 1/A at 37.5 %: 3 pixels per 1/A; a spot 20 pixels wide.
    pattern.options.divergenceAngle = 20.0f / (3 * 0.25f * 1000);
    const auto image = pattern.CreatePatternImage(16, nullptr);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->Width(), 16);
    const float* d = image->GetData();
    const float centre = d[8 * 16 + 8];
    EXPECT_GT(centre, 0);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            ASSERT_TRUE(std::isfinite(d[r * 16 + c])) << r << "," << c;
            if (r != 8 || c != 8)
                EXPECT_LT(d[r * 16 + c], centre) << r << "," << c;
        }
    for (int o = 1; o < 8; ++o) {
        EXPECT_NEAR(d[8 * 16 + 8 + o], d[8 * 16 + 8 - o], 1e-4 * centre) << o;
        EXPECT_NEAR(d[(8 + o) * 16 + 8], d[(8 - o) * 16 + 8], 1e-4 * centre) << o;
    }
}

TEST(DiffractionPattern, ExportWritesOneLinePerSpotWithRoundedIndicesAndPhaseInPi)
{
    const int W = 32, H = 32;
    const std::vector<TPlaneWave> waves = {{0, 0, {0.9, 0}}, {1, 0, {0.0, 0.2}}, {0, 1, {-0.1, 0}}};
    const TArray transform = TransformOfWaves(W, H, waves);
    TDiffractionPatternSource source = ObliqueSource();
    source.indexMatrix[0][0] = -0.9999;  // a crystal index just short of -1
    TDiffractionPattern pattern(transform, source, 1.0f);
    ASSERT_EQ(pattern.SpotCount(), 3);
    const QList<QByteArray> lines = pattern.ExportText(false).split('\n');
    ASSERT_EQ(lines.size(), 5);  // header, three rows, the empty rest after the last newline
    EXPECT_EQ(lines[0], QByteArray("h\tk\tl\tIntensity\tPhase[Pi]"));
    bool sawH = false, sawK = false;
    for (int i = 1; i <= 3; ++i) {
        const QList<QByteArray> f = lines[i].split('\t');
        ASSERT_EQ(f.size(), 5) << lines[i].toStdString();
        const int h = f[0].toInt(), k = f[1].toInt();
        if (h == -1) {
            sawH = true;
            EXPECT_NEAR(f[3].trimmed().toDouble(), 0.04, 1e-5);
            EXPECT_NEAR(f[4].trimmed().toDouble(), 0.5, 1e-5);  // i: phase pi/2
        }
        if (k == 1) {
            sawK = true;
            EXPECT_NEAR(std::abs(f[4].trimmed().toDouble()), 1.0, 1e-5);  // -0.1: phase +-pi
        }
    }
    EXPECT_TRUE(sawH);
    EXPECT_TRUE(sawK);
    QString message;
    EXPECT_FALSE(pattern.ExportReflections(QStringLiteral("/nonexistent-folder/pattern.txt"), false, &message));
    EXPECT_EQ(message, QStringLiteral("Unable to open pattern.txt"));
}
