// Waves through focus: the intensity of a weak phase grating after a focus
// change against 2 eps sin(pi lambda df k^2) with the wavelength from the
// physical constants, the sign shared by the volume operations and the
// focus shift, section spacing, and the focus plate's limits.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "image/TImage.h"
#include "reconstruction/aberration/WaveFocus.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"

namespace wavefocustest {

using Complex = std::complex<float>;

double LambdaFromConstants(double kv)
{
    const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double v = kv * 1e3;
    return h / std::sqrt(2 * m * e * v * (1 + e * v / (2 * m * c * c))) * 1e10;
}

std::unique_ptr<TImage> Wave(int w, int h, double (*phase)(int, int))
{
    auto image = std::make_unique<TImage>(w, h, kPixelComplex32);
    auto* c = reinterpret_cast<Complex*>(image->GetData());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            c[std::size_t(y) * w + x] = std::polar(1.0f, float(phase(x, y)));
    return image;
}

Complex At(const TImage& image, int x, int y)
{
    return reinterpret_cast<const Complex*>(image.GetData())[std::size_t(y) * image.Width() + x];
}

Complex SectionAt(const TImage3D& v, int x, int y, int z)
{
    const float* p = v.GetData()->At(x, y, z);
    return {p[0], p[1]};
}

double Structured(int x, int y) { return std::cos(x * 0.7) + 2 * std::cos(y * 0.45) + x * y * 0.01; }

} // namespace wavefocustest

using namespace wavefocustest;

TEST(WaveFocus, WeakPhaseGratingGivesTheFresnelContrast)
{
    // exp(i eps cos(2 pi x / 8)) shifted by 100 A: I = 1 + 2 eps cos(kx) sin(pi lambda df k^2).
    const double eps = 0.01;
    auto wave = Wave(64, 64, [](int x, int) { return 0.01 * std::cos(2 * M_PI * x / 8.0); });
    QString message;
    ASSERT_TRUE(ShiftWaveFocus(*wave, 100.0f, TWaveOptics{300, 0.2f, 0.2f}, &message)) << message.toStdString();
    const double k = 1.0 / (8 * 0.2);
    const double expected = 2 * eps * std::sin(M_PI * LambdaFromConstants(300) * 100 * k * k);
    const double measured = (std::norm(At(*wave, 0, 5)) - std::norm(At(*wave, 4, 5))) / 2;
    EXPECT_NEAR(expected, 0.01326, 1e-4);
    EXPECT_NEAR(measured, expected, 0.01 * expected);
}

TEST(WaveFocus, VolumesShareTheShiftsSignAndSpacing)
{
    auto wave = Wave(24, 20, &Structured);
    const TWaveOptics optics{300, 0.2f, 0.25f};
    QString message;
    std::unique_ptr<TImage3D> volume(PropagateExitWave(*wave, 0, 10, 4, optics, &message));
    ASSERT_NE(volume, nullptr) << message.toStdString();
    ASSERT_EQ(volume->Nz(), 4); // round(2.5) = 3 intervals: 0, 3.33, 6.67, 10
    EXPECT_NEAR(volume->SamplingZ(), 4.0f, 1e-6);
    for (int z = 0; z < 4; ++z) {
        TImage shifted(*wave);
        ASSERT_TRUE(ShiftWaveFocus(shifted, -10.0f * z / 3.0f, optics, &message));
        double worst = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 24; ++x)
                worst = std::max(worst, double(std::abs(SectionAt(*volume, x, y, z) - At(shifted, x, y))));
        EXPECT_LT(worst, 1e-5) << "section " << z;
    }
    // There and back again, the display as a transform leaves it (statistics
    // counted again, contrast 1, brightness 0.5, no fixed levels) and the
    // complex display mode as it was.
    TImage roundTrip(*wave);
    roundTrip.SetComplexDisplayMode(kShowPhase);
    roundTrip.SetContrastBrightness(2.5f, 0.2f);
    roundTrip.SetBlackWhite(0.1f, 0.4f);
    ASSERT_TRUE(ShiftWaveFocus(roundTrip, 250.0f, optics, &message));
    EXPECT_EQ(roundTrip.Contrast(), 1.0f);
    EXPECT_EQ(roundTrip.Brightness(), 0.5f);
    EXPECT_FALSE(roundTrip.HasFixedLevels());
    EXPECT_EQ(roundTrip.GetComplexDisplayMode(), kShowPhase);
    ASSERT_TRUE(ShiftWaveFocus(roundTrip, -250.0f, optics, &message));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x)
            ASSERT_LT(std::abs(At(roundTrip, x, y) - At(*wave, x, y)), 1e-5);
    // Equal ends: one section; a zero step or one leading away: refused.
    std::unique_ptr<TImage3D> one(PropagateExitWave(*wave, 5, 5, 1, optics, &message));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->Nz(), 1);
    EXPECT_EQ(PropagateExitWave(*wave, 0, 10, 0, optics, &message), nullptr);
    EXPECT_EQ(PropagateSWaveModulusSquare(*wave, 0, 10, -1, optics, &message), nullptr);
    // A vacuum wave scatters nothing.
    auto vacuum = Wave(16, 16, [](int, int) { return 0.0; });
    std::unique_ptr<TImage3D> empty(PropagateSWaveModulusSquare(*vacuum, -20, 20, 10, optics, &message));
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->IsComplex());
    for (int z = 0; z < empty->Nz(); ++z)
        EXPECT_NEAR(*empty->GetData()->At(3, 9, z), 0.0f, 1e-10);
}

TEST(WaveFocus, PowerOfTwoSectionsIntoAVolumeAndTheirObserver)
{
    // A power-of-two size is scaled before its inverse transform: the sections
    // must still be the shifted waves, and the observer must see each section
    // once, with the values the volume keeps.
    auto wave = Wave(32, 16, &Structured);
    const TWaveOptics optics{200, 0.15f, 0.2f};
    QString message;
    const int sections = PropagatedSectionCount(-6, 9, 3, &message);
    ASSERT_EQ(sections, 6);
    TImage3D volume(32, 16, sections, TArray3D::kComplex);
    std::vector<int> seen(std::size_t(sections), 0);
    std::vector<double> sums(std::size_t(sections), 0.0);
    ASSERT_TRUE(PropagateExitWave(*wave, -6, 9, 3, optics, volume, &message, [&](int k, const float* values) {
        ++seen[std::size_t(k)];
        for (int i = 0; i < 2 * 32 * 16; ++i)
            sums[std::size_t(k)] += values[i];
    })) << message.toStdString();
    for (int z = 0; z < sections; ++z) {
        EXPECT_EQ(seen[std::size_t(z)], 1) << z;
        double stored = 0;
        for (int i = 0; i < 2 * 32 * 16; ++i)
            stored += volume.GetData()->Section(z)[i];
        EXPECT_EQ(sums[std::size_t(z)], stored) << z;
        TImage shifted(*wave);
        ASSERT_TRUE(ShiftWaveFocus(shifted, -(-6.0f + 3.0f * z), optics, &message));
        double worst = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                worst = std::max(worst, double(std::abs(SectionAt(volume, x, y, z) - At(shifted, x, y))));
        EXPECT_LT(worst, 1e-5) << "section " << z;
    }
}

TEST(WaveFocus, FocusPlateStepsAndLimits)
{
    auto wave = Wave(32, 32, &Structured);
    const TWaveOptics optics{300, 0.2f, 0.2f};
    QString message;
    auto plate = [](float left, float right) {
        auto p = std::make_unique<TImage>(32, 32, kPixelFloat32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                p->SetPixel(x, y, x < 16 ? left : right);
        return p;
    };
    auto difference = [](const TImage& a, const TImage& b) {
        double worst = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                worst = std::max(worst, double(std::abs(At(a, x, y) - At(b, x, y))));
        return worst;
    };
    // One value everywhere, and a range below 1 A (no step): the shift to
    // the middle focus alone.
    for (const auto& [left, right, middle] : {std::tuple{120.0f, 120.0f, 120.0f}, std::tuple{100.0f, 100.8f, 100.4f}}) {
        std::unique_ptr<TImage> out(ApplyFocusPlateToWave(*wave, *plate(left, right), optics, &message));
        ASSERT_NE(out, nullptr) << message.toStdString();
        TImage shifted(*wave);
        ASSERT_TRUE(ShiftWaveFocus(shifted, middle, optics, &message));
        EXPECT_LT(difference(*out, shifted), 1e-5) << left << " " << right;
    }
    // Two halves 30 A apart (15 steps from the middle focus): each half ends
    // nearer its own focus than the middle one.
    std::unique_ptr<TImage> stepped(ApplyFocusPlateToWave(*wave, *plate(100.0f, 130.0f), optics, &message));
    ASSERT_NE(stepped, nullptr);
    TImage low(*wave), high(*wave), middle(*wave);
    ShiftWaveFocus(low, 100.0f, optics, &message);
    ShiftWaveFocus(high, 130.0f, optics, &message);
    ShiftWaveFocus(middle, 115.0f, optics, &message);
    double toLow = 0, toMiddle = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 4; x < 12; ++x) {
            toLow += std::abs(At(*stepped, x, y) - At(low, x, y));
            toMiddle += std::abs(At(*stepped, x, y) - At(middle, x, y));
        }
    EXPECT_LT(toLow, toMiddle);
    EXPECT_EQ(ApplyFocusPlateToWave(*wave, TImage(8, 8, kPixelFloat32), optics, &message), nullptr);
}

TEST(WaveFocus, AddingAConstantChangesRealPartsAndClearsStatistics)
{
    TImage real(4, 4, kPixelFloat32);
    real.SetPixel(1, 1, 2.0f);
    EXPECT_NEAR(real.GetArray()->GetMaximum(), 2.0f, 1e-6);
    real += 0.0f;
    EXPECT_FLOAT_EQ(real.GetPixelValue(1, 1), 2.0f);
    real.SetPixel(1, 1, 5.0f); // statistics recomputed, not the cached 2
    real += 0.0f;
    EXPECT_NEAR(real.GetArray()->GetMaximum(), 5.0f, 1e-6);
    auto complex = Wave(4, 4, [](int, int) { return M_PI / 2; });
    *complex += 1.0f;
    EXPECT_NEAR(At(*complex, 2, 2).real(), 1.0f, 1e-6);
    EXPECT_NEAR(At(*complex, 2, 2).imag(), 1.0f, 1e-6);
}
