// Threaded plans under the program's Background planning: estimated at
// once, measured later on the background planner, and right either way.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "image/FFTPlans.h"
#include "simulation/engine/ThreadedFFTPlans.h"

namespace EngineThreadedFFTPlansTest {

using Complex = std::complex<double>;

// Runs a plan on a copy of `in` (interleaved, aligned) and returns the worst
// distance from the direct DFT over the given extents (x fastest).
double WorstAgainstDirect(fftwf_plan plan, const std::vector<int>& extents, int sign)
{
    std::size_t n = 1;
    for (int e : extents)
        n *= std::size_t(e);
    fftwf_complex* data = fftwf_alloc_complex(n);
    std::vector<Complex> in(n);
    for (std::size_t i = 0; i < n; ++i) {
        in[i] = Complex(std::sin(0.37 * double(i)) + 0.1, std::cos(1.3 * double(i) * double(i) / double(n)));
        data[i][0] = float(in[i].real());
        data[i][1] = float(in[i].imag());
    }
    fftwf_execute_dft(plan, data, data);
    const double twoPi = 6.283185307179586;
    // Index i <-> coordinates, x fastest.
    auto coords = [&](std::size_t i) {
        std::vector<int> c;
        for (int e : extents) {
            c.push_back(int(i % std::size_t(e)));
            i /= std::size_t(e);
        }
        return c;
    };
    double worst = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const auto kc = coords(k);
        Complex sum = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const auto jc = coords(j);
            double phase = 0;
            for (std::size_t d = 0; d < extents.size(); ++d)
                phase += double(kc[d]) * double(jc[d]) / double(extents[d]);
            sum += in[j] * std::polar(1.0, sign * twoPi * phase);
        }
        worst = std::max(worst, std::abs(Complex(data[k][0], data[k][1]) - sum));
    }
    fftwf_free(data);
    return worst;
}

struct Case {
    const char* name;
    std::vector<int> extents; // x fastest; two or three
    int sign;
};

TEST(ThreadedFFTPlans, BackgroundRigorEstimatesFirstAndMeasuresLater)
{
    // Sizes no other test plans, so nothing is known before.
    const Case cases[] = {{"2-D forward", {36, 10}, -1}, {"2-D inverse", {36, 10}, +1}, {"volume", {6, 5, 4}, +1}};
    SetFFTPlanningRigor(FFTRigor::Background);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plan = [&] {
            return c.extents.size() == 2 ? ThreadedFFTPlan(c.extents[0], c.extents[1], c.sign, 2)
                                         : ThreadedVolumeFFTPlan(c.extents[0], c.extents[1], c.extents[2], c.sign, 2);
        };
        fftwf_plan first = plan();
        ASSERT_NE(first, nullptr);
        EXPECT_GT(FFTPlanCounts().pending, 0) << "measured on the calling thread, nothing queued";
        EXPECT_EQ(plan(), first) << "planned twice before the measurement";
        WaitForBackgroundFFTPlanning();
        fftwf_plan measured = plan();
        ASSERT_NE(measured, nullptr);
        EXPECT_NE(measured, first) << "the measured plan did not take the estimated one's place";
        // Both still transform: the estimated one may be running elsewhere.
        const double sign = c.sign < 0 ? -1.0 : 1.0;
        EXPECT_LT(WorstAgainstDirect(first, c.extents, int(sign)), 1e-3);
        EXPECT_LT(WorstAgainstDirect(measured, c.extents, int(sign)), 1e-3);
    }
    SetFFTPlanningRigor(FFTRigor::Estimate);
}

} // namespace EngineThreadedFFTPlansTest
