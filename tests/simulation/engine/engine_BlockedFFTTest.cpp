// The blocked inverse FFT against a direct inverse DFT computed here, on sizes
// whose row and column blocks leave tails and whose rows break the library's
// alignment, and one run on several threads against the serial run.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "image/FFTPlans.h"
#include "image/TArray.h"
#include "simulation/engine/BlockedFFT.h"
#include "simulation/engine/ProjectedPotential.h"

namespace EngineBlockedFFTTest {

TBlockRunner Runner(int threads)
{
    TPotentialRunControl control;
    control.threads = threads;
    return [control](int count, const std::function<void(int)>& body) {
        return RunPotentialRows(count, control, body);
    };
}

// Deterministic, unstructured input.
void Fill(TArray& a)
{
    float* p = a.Data();
    for (int i = 0; i < 2 * a.Count(); ++i)
        p[i] = static_cast<float>(std::sin(0.37 * i + 0.11 * i * i / (1.0 + i)));
}

// Unscaled inverse DFT: out(x, y) = sum in(u, v) exp(+2 pi i (u x / W + v y / H)).
std::vector<std::complex<double>> DirectInverse(const TArray& a)
{
    const int W = a.Width(), H = a.Height();
    const float* p = a.Data();
    const double twoPi = 6.283185307179586;
    std::vector<std::complex<double>> out(std::size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::complex<double> s = 0.0;
            for (int v = 0; v < H; ++v)
                for (int u = 0; u < W; ++u) {
                    const std::size_t i = 2 * (std::size_t(v) * W + u);
                    s += std::complex<double>(p[i], p[i + 1]) *
                         std::polar(1.0, twoPi * (double(u) * x / W + double(v) * y / H));
                }
            out[std::size_t(y) * W + x] = s;
        }
    return out;
}

TEST(BlockedFFT, InverseEqualsDirectTransformWithBlockTails)
{
    for (auto [W, H] : {std::pair{20, 12}, std::pair{33, 9}, std::pair{16, 8}, std::pair{5, 1}}) {
        TArray a(W, H, TArray::kComplex);
        Fill(a);
        const auto expected = DirectInverse(a);
        ASSERT_TRUE(BlockedInverseFFT(a.Data(), W, H, Runner(1))) << W << " x " << H;
        double worst = 0.0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::abs(std::complex<double>(a.Data()[2 * i], a.Data()[2 * i + 1]) - expected[i]));
        EXPECT_LT(worst, 1e-4 * std::sqrt(double(W) * H)) << W << " x " << H;
    }
}

TEST(BlockedFFT, ThreadsGiveTheSerialNumbersExactly)
{
    TArray serial(96, 40, TArray::kComplex), parallel(96, 40, TArray::kComplex);
    Fill(serial);
    Fill(parallel);
    ASSERT_TRUE(BlockedInverseFFT(serial.Data(), 96, 40, Runner(1)));
    ASSERT_TRUE(BlockedInverseFFT(parallel.Data(), 96, 40, Runner(5)));
    for (int i = 0; i < 2 * serial.Count(); ++i)
        ASSERT_EQ(serial.Data()[i], parallel.Data()[i]) << i;
}

TEST(BlockedFFT, StoppedRunnerAndEmptySizeReportFailure)
{
    TArray a(16, 16, TArray::kComplex);
    Fill(a);
    EXPECT_FALSE(BlockedInverseFFT(a.Data(), 0, 16, Runner(1)));
    std::atomic<bool> stop{true};
    TPotentialRunControl control;
    control.stop = &stop;
    EXPECT_FALSE(BlockedInverseFFT(a.Data(), 16, 16, [&](int count, const std::function<void(int)>& body) {
        return RunPotentialRows(count, control, body);
    }));
}

// With the program's rigor a plan the saved knowledge lacks is estimated at
// once and measured on the background thread, which then stands in for it;
// the first transform never waits for a measurement, and both plans give the
// direct transform.
TEST(BlockedFFT, BackgroundRigorEstimatesFirstAndMeasuresLater)
{
    SetFFTPlanningRigor(FFTRigor::Background);
    const int W = 44, H = 10;
    const int rows = 2; // a block size no other test plans
    const bool aligned = true;
    fftwf_plan first = BlockedFFTPlan(W, rows, 1, W, aligned, +1);
    ASSERT_NE(first, nullptr);
    EXPECT_GT(FFTPlanCounts().pending, 0) << "no measurement was queued";
    EXPECT_EQ(BlockedFFTPlan(W, rows, 1, W, aligned, +1), first) << "planned twice before the measurement";
    WaitForBackgroundFFTPlanning();
    fftwf_plan measured = BlockedFFTPlan(W, rows, 1, W, aligned, +1);
    ASSERT_NE(measured, nullptr);
    EXPECT_NE(measured, first);
    // Both plans still transform: the estimated one may be running elsewhere.
    for (fftwf_plan plan : {first, measured}) {
        TArray a(W, H, TArray::kComplex);
        Fill(a);
        std::vector<std::complex<double>> expected(std::size_t(W) * H);
        const double twoPi = 6.283185307179586;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                std::complex<double> sum = 0.0;
                for (int u = 0; u < W; ++u) {
                    const std::size_t i = 2 * (std::size_t(y) * W + u);
                    sum += std::complex<double>(a.Data()[i], a.Data()[i + 1]) * std::polar(1.0, twoPi * u * x / W);
                }
                expected[std::size_t(y) * W + x] = sum;
            }
        for (int y = 0; y < H; y += rows)
            fftwf_execute_dft(plan, reinterpret_cast<fftwf_complex*>(a.Data() + 2 * std::size_t(y) * W),
                              reinterpret_cast<fftwf_complex*>(a.Data() + 2 * std::size_t(y) * W));
        double worst = 0.0;
        for (std::size_t i = 0; i < expected.size(); ++i)
            worst = std::max(worst, std::abs(std::complex<double>(a.Data()[2 * i], a.Data()[2 * i + 1]) - expected[i]));
        EXPECT_LT(worst, 1e-4 * W);
    }
    SetFFTPlanningRigor(FFTRigor::Estimate);
}

} // namespace EngineBlockedFFTTest
