// Real-data plans of the cache against the complex transform of the same
// values: the half spectrum is the complex transform's first w / 2 + 1
// columns, and the inverse brings back the real values times w h. Even and
// odd sizes, one row, a buffer off the library's alignment, one thread and
// several, and the background swap from an estimated to a measured plan.
#include <cstring>

#include "FFTPlanTestHelpers.h"
#include "image/FFTRealPlans.h"

using namespace fftplantest;

namespace {

class FFTRealPlans : public PlannerStateTest {};

struct RealPlanCase {
    int width, height, threads;
    bool aligned;
};

// The real values of RandomComplex's pairs.
std::vector<float> RealPlanValues(int w, int h, unsigned seed)
{
    const std::vector<float> pairs = RandomComplex(w, h, seed);
    std::vector<float> out(std::size_t(w) * std::size_t(h));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = pairs[2 * i];
    return out;
}

// Runs the forward and inverse real plans of the case on the values and
// checks them against the cache's complex forward transform.
void CheckRealPlansAgainstComplex(const RealPlanCase& c, const std::vector<float>& values)
{
    const int w = c.width, h = c.height, half = w / 2 + 1;
    const int offset = c.aligned ? 0 : 1;
    const std::size_t pixels = std::size_t(w) * std::size_t(h);
    AlignedBuffer complexData(2 * pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        complexData.Data()[2 * i] = values[i];
        complexData.Data()[2 * i + 1] = 0.0f;
    }
    ForwardFFTOfBuffer(complexData.Data(), w, h);

    AlignedBuffer real(pixels + 1), spectrum(2 * std::size_t(half) * h + 1);
    std::memcpy(real.Data(offset), values.data(), pixels * sizeof(float));
    fftwf_plan forward = CachedRealForwardFFTPlan(w, h, c.threads, c.aligned);
    fftwf_plan inverse = CachedRealInverseFFTPlan(w, h, c.threads, c.aligned);
    ASSERT_NE(forward, nullptr);
    ASSERT_NE(inverse, nullptr);
    EXPECT_NE(forward, inverse);
    EXPECT_EQ(CachedRealForwardFFTPlan(w, h, c.threads, c.aligned), forward); // kept
    auto* s = reinterpret_cast<fftwf_complex*>(spectrum.Data(offset));
    fftwf_execute_dft_r2c(forward, real.Data(offset), s);
    double diff = 0, scale = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < half; ++x) {
            const float* expected = complexData.Data() + 2 * (std::size_t(y) * w + x);
            const float* got = spectrum.Data(offset) + 2 * (std::size_t(y) * half + x);
            diff = std::max({diff, double(std::fabs(got[0] - expected[0])), double(std::fabs(got[1] - expected[1]))});
            scale = std::max({scale, double(std::fabs(expected[0])), double(std::fabs(expected[1]))});
        }
    EXPECT_LT(diff, 5e-6 * scale);

    std::memset(real.Data(offset), 0, pixels * sizeof(float));
    fftwf_execute_dft_c2r(inverse, s, real.Data(offset));
    double worst = 0;
    for (std::size_t i = 0; i < pixels; ++i)
        worst = std::max(worst, std::abs(double(real.Data(offset)[i]) / double(pixels) - values[i]));
    EXPECT_LT(worst, 1e-5);
}

} // namespace

TEST_F(FFTRealPlans, HalfSpectrumIsTheComplexTransformsAndInvertsBack)
{
    SetFFTPlanningRigor(FFTRigor::Estimate);
    const RealPlanCase cases[] = {
        {32, 24, 1, true}, {27, 19, 1, true}, {27, 19, 3, true}, {64, 48, 4, true},
        {30, 17, 1, false}, // a view into another buffer
        {45, 1, 1, true},   // one row
    };
    for (const RealPlanCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << c.threads << " threads, aligned "
                                        << c.aligned);
        CheckRealPlansAgainstComplex(c, RealPlanValues(c.width, c.height, unsigned(c.width * 31 + c.height)));
    }
    EXPECT_EQ(CachedRealForwardFFTPlan(0, 8, 1), nullptr);
    EXPECT_EQ(CachedRealInverseFFTPlan(8, -1, 1), nullptr);
}

TEST_F(FFTRealPlans, BackgroundMeasuresAndSwapsTheRealPlans)
{
    // Background rigor: estimated plans at once, measured ones swapped in
    // later; both transform alike, the cache's clear drops them.
    const RealPlanCase c{36, 30, 2, true};
    const std::vector<float> values = RealPlanValues(c.width, c.height, 11);
    const TFFTPlanCounts before = FFTPlanCounts();
    fftwf_plan estimated = CachedRealForwardFFTPlan(c.width, c.height, c.threads);
    ASSERT_NE(estimated, nullptr);
    EXPECT_EQ(FFTPlanCounts().provisional, before.provisional + 1);
    CheckRealPlansAgainstComplex(c, values);
    WaitForBackgroundFFTPlanning();
    const TFFTPlanCounts after = FFTPlanCounts();
    EXPECT_EQ(after.provisional, 0);
    EXPECT_GE(after.final, before.final + 2); // both real plans (the complex one is measured too)
    EXPECT_NE(CachedRealForwardFFTPlan(c.width, c.height, c.threads), estimated);
    CheckRealPlansAgainstComplex(c, values);
    ClearFFTPlanCache();
    EXPECT_EQ(FFTPlanCounts().final, 0);
}
