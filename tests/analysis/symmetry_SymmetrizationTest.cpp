// Symmetrised Fourier coefficients of a record: the inverse transform of the
// coefficients of an image of known group, at its origin, is the image's own
// unit cell; sizes and metric as the group and cell demand.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/SymmetryTestImages.h"
#include "analysis/symmetry/PlaneGroups.h"
#include "peaks/TPeakArray.h"

using namespace symmetry_images;

namespace symmetrization_test {

TPlaneGroupAnalysisData Reflections(std::initializer_list<std::tuple<int, int, float>> list, FPoint u, FPoint v)
{
    TPeakArray peaks(int(list.size()));
    int i = 0;
    for (auto [h, k, value] : list) {
        peaks.h[i] = h;
        peaks.k[i] = k;
        peaks.value[i] = value;
        ++i;
    }
    return TPlaneGroupAnalysisData(peaks, TLattice({128, 128}, u, v), true);
}

double MotifValue(const std::vector<TWave>& waves, double x, double y, double cx, double cy, int w, int h)
{
    double f = 1.0;
    for (const TWave& wave : waves)
        f += wave.amplitude * std::cos(2.0 * M_PI * (wave.u * (x - cx) / w + wave.v * (y - cy) / h) + wave.phase);
    return f;
}

} // namespace symmetrization_test

using namespace symmetrization_test;

TEST(PlaneGroupSymmetrization, UnitCellAtTheFoundOriginIsTheImagesCell)
{
    struct TCase {
        const char* name;
        std::vector<TWave> waves;
        FPoint a, b;
        int group;
        double cellX, cellY; // pixels of one cell along a and b
    };
    const TCase cases[] = {
        {"p4mm", P4mmWaves(16), {16, 0}, {0, 16}, 15, 16, 16},
        {"p2mm", P2mmWaves(16, 8), {16, 0}, {0, 8}, 9, 16, 32},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = CosineImage(256, 256, c.waves, 5, 3);
        float mean = 0;
        auto record = RecordOfImage(*image, c.a, c.b, &mean);
        ASSERT_TRUE(record);
        EXPECT_NEAR(mean, 1.0f, 1e-4f);
        TPlaneGroupAnalysisData search(*record);
        float residuals[2];
        std::int16_t ox, oy;
        ASSERT_TRUE(search.GetResiduals(c.group, residuals, &ox, &oy, kNumbering22));
        TPlaneGroupAnalysisData copy(*record);
        std::unique_ptr<TArray> cell = copy.GetSymmetrizedCoefficients(c.group, ox, oy, kNumbering22);
        ASSERT_TRUE(cell);
        ASSERT_EQ(cell->Width(), 128);
        cell->IFFT(false, false);
        *cell += mean;
        // Pixel (i, j) of the cell lies at the origin plus i/128 of a and j/128 of b.
        double worst = 0;
        for (int j = 0; j < 128; j += 3)
            for (int i = 0; i < 128; i += 3) {
                const double x = 5 + c.cellX * i / 128.0, y = 3 + c.cellY * j / 128.0;
                worst = std::max(worst, std::fabs(*cell->At(i, j) - MotifValue(c.waves, x, y, 5, 3, 256, 256)));
            }
        EXPECT_LT(worst, 0.01);
    }
}

TEST(PlaneGroupSymmetrization, CentricGroupsAtACentreKeepAmplitudesAndGiveRealPhases)
{
    // A table obeying p2mm: mates equal, all phases 0 or pi.
    TPlaneGroupAnalysisData d = Reflections({{1, 0, 2}, {0, 1, 3}, {1, 1, 1}, {-1, 1, 1}}, {10, 0}, {0, 10});
    for (int h = -1; h <= 1; ++h)
        for (int k = -1; k <= 1; ++k)
            if (d.Amplitude(h, k) > 0 && (h + k) % 2 == 0)
                d.table->AtWrapped(h, k)[1] = float(M_PI); // (1, 1) and mates at pi
    std::unique_ptr<TArray> c = d.GetSymmetrizedCoefficients(9, 0, 0, kNumbering22);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->AtWrapped(1, 0)[0], 1.0f, 1e-6f); // half of the amplitude 2, phase 0
    EXPECT_NEAR(c->AtWrapped(1, 0)[1], 0.0f, 1e-6f);
    EXPECT_NEAR(c->AtWrapped(-1, 1)[0], -0.5f, 1e-6f); // phase pi
    EXPECT_NEAR(c->AtWrapped(-1, 1)[1], 0.0f, 1e-6f);
    // The origin moved by half the table along a flips the odd-h coefficients.
    TPlaneGroupAnalysisData e = Reflections({{1, 0, 2}, {2, 0, 1}, {0, 1, 3}}, {10, 0}, {0, 10});
    std::unique_ptr<TArray> at0 = TPlaneGroupAnalysisData(e).GetSymmetrizedCoefficients(9, 0, 0, kNumbering22);
    std::unique_ptr<TArray> half = TPlaneGroupAnalysisData(e).GetSymmetrizedCoefficients(9, 64, 0, kNumbering22);
    EXPECT_NEAR(half->AtWrapped(1, 0)[0], -at0->AtWrapped(1, 0)[0], 1e-5f);
    EXPECT_NEAR(half->AtWrapped(2, 0)[0], at0->AtWrapped(2, 0)[0], 1e-5f);
    EXPECT_NEAR(half->AtWrapped(0, 1)[0], at0->AtWrapped(0, 1)[0], 1e-5f);
}

TEST(PlaneGroupSymmetrization, SizesAbsencesAndMetric)
{
    // a = 4.2 b: the long side gets 2^(4/2) times the pixels; a = 3 b does not.
    TPlaneGroupAnalysisData longA = Reflections({{1, 0, 1}}, {10, 0}, {0, 42});
    std::unique_ptr<TArray> c = longA.GetSymmetrizedCoefficients(1, 0, 0, kNumbering22);
    EXPECT_EQ(c->Width(), 512);
    EXPECT_EQ(c->Height(), 128);
    TPlaneGroupAnalysisData threeA = Reflections({{1, 0, 1}}, {10, 0}, {0, 30});
    c = threeA.GetSymmetrizedCoefficients(1, 0, 0, kNumbering22);
    EXPECT_EQ(c->Width(), 128);
    EXPECT_EQ(c->Height(), 128);
    // p1g1 forbids (0, k) with k odd.
    TPlaneGroupAnalysisData glide = Reflections({{0, 1, 5}, {0, 2, 5}, {1, 1, 3}}, {10, 0}, {0, 10});
    glide.GetSymmetrizedCoefficients(5, 0, 0, kNumbering22);
    EXPECT_EQ(glide.Amplitude(0, 1), 0.0f);
    EXPECT_EQ(glide.Amplitude(0, -1), 0.0f);
    EXPECT_GT(glide.Amplitude(0, 2), 0.0f);
    // p6mm leaves a hexagonal, equal-sided cell.
    TPlaneGroupAnalysisData hex = Reflections({{1, 0, 1}}, {10, 0}, {5.1, 8.6});
    hex.GetSymmetrizedCoefficients(22, 0, 0, kNumbering22);
    EXPECT_FLOAT_EQ(hex.gammaStar, 60.0f);
    EXPECT_FLOAT_EQ(hex.a, hex.b);
    EXPECT_FLOAT_EQ(hex.aStar, hex.bStar);
}
