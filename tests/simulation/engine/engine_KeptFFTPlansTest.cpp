// The table of kept FFT plans: a plan that a measured one replaces is kept
// with it (a transform elsewhere may still run it) instead of being dropped
// unreachable, so the table holds every plan it was given, once.
#include <gtest/gtest.h>

#include <complex>
#include <mutex>
#include <tuple>

#include "image/FFTPlans.h"
#include "simulation/engine/KeptFFTPlans.h"

namespace EngineKeptFFTPlansTest {

TEST(KeptFFTPlans, AReplacedPlanIsKeptAndStillTransforms)
{
    constexpr int n = 12;
    fftwf_complex* data = fftwf_alloc_complex(n);
    fftwf_plan first = nullptr, second = nullptr;
    {
        std::lock_guard planning(FFTPlannerMutex());
        first = fftwf_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
        second = fftwf_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_ESTIMATE);
    }
    ASSERT_TRUE(first && second);
    TKeptFFTPlans<std::tuple<int, int>> plans;
    const auto key = std::make_tuple(n, -1);
    EXPECT_EQ(plans.Find(key), nullptr);
    plans.Keep(key, first);
    EXPECT_EQ(plans.Find(key), first);
    EXPECT_EQ(plans.PlanCount(), 1u);
    plans.Keep(key, second);
    EXPECT_EQ(plans.Find(key), second);
    EXPECT_EQ(plans.PlanCount(), 2u) << "the replaced plan was dropped";
    plans.Keep(key, second);
    EXPECT_EQ(plans.PlanCount(), 2u) << "the same plan kept twice";
    plans.Keep(std::make_tuple(n, +1), first);
    EXPECT_EQ(plans.PlanCount(), 3u);

    // The replaced plan still gives the transform: a unit impulse at 1 turns
    // into exp(-2 pi i k / n).
    for (int i = 0; i < n; ++i)
        data[i][0] = data[i][1] = 0.0f;
    data[1][0] = 1.0f;
    fftwf_execute_dft(first, data, data);
    for (int k = 0; k < n; ++k) {
        const std::complex<double> expected = std::polar(1.0, -2.0 * M_PI * k / n);
        EXPECT_NEAR(data[k][0], expected.real(), 1e-6) << k;
        EXPECT_NEAR(data[k][1], expected.imag(), 1e-6) << k;
    }
    {
        std::lock_guard planning(FFTPlannerMutex());
        fftwf_destroy_plan(first);
        fftwf_destroy_plan(second);
    }
    fftwf_free(data);
}

} // namespace EngineKeptFFTPlansTest
