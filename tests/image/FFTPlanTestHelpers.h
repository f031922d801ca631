#pragma once
// Shared by the plan-cache and wisdom tests: a clean planner state around
// each test, buffers, an independent transform, and a look at what the
// planner knows.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "image/FFTPlans.h"
#include "image/FFTWisdom.h"

namespace fftplantest {

// Each test starts as a fresh run of the program (empty cache, no wisdom,
// background rigor) and leaves the suite's estimate rigor behind.
class PlannerStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fSavedRigor = FFTPlanningRigor();
        FreshRun();
        SetFFTPlanningRigor(FFTRigor::Background);
    }
    void TearDown() override
    {
        UninstallFFTWisdom();
        FreshRun();
        SetFFTPlanningRigor(fSavedRigor);
    }
    static void FreshRun()
    {
        WaitForBackgroundFFTPlanning();
        ClearFFTPlanCache();
        ForgetFFTWisdom();
    }

private:
    FFTRigor fSavedRigor = FFTRigor::Estimate;
};

// Interleaved complex floats with the library's alignment.
class AlignedBuffer {
public:
    explicit AlignedBuffer(std::size_t floats) : fCount(floats), fData(fftwf_alloc_real(floats + 1)) {}
    ~AlignedBuffer() { fftwf_free(fData); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    // offset 1: a buffer off the library's alignment
    float* Data(int offset = 0) { return fData + offset; }
    std::size_t Count() const { return fCount; }

private:
    std::size_t fCount;
    float* fData;
};

inline std::vector<float> RandomComplex(int w, int h, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(2 * std::size_t(w) * std::size_t(h));
    for (float& x : v)
        x = d(gen);
    return v;
}

// The defining double sum of the unscaled transform, sign -1 or +1.
inline std::vector<std::complex<double>> DirectTransform(const std::vector<float>& in, int w, int h, int sign)
{
    const double pi = std::acos(-1.0);
    std::vector<std::complex<double>> out(std::size_t(w) * std::size_t(h));
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u) {
            std::complex<double> sum = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::size_t i = 2 * (std::size_t(y) * w + x);
                    const double phase = sign * 2 * pi * (double(u) * x / w + double(v) * y / h);
                    sum += std::complex<double>(in[i], in[i + 1]) * std::polar(1.0, phase);
                }
            out[std::size_t(v) * w + u] = sum;
        }
    return out;
}

// Largest difference relative to the largest value.
inline double RelativeDifference(const float* a, const float* b, std::size_t floats)
{
    double diff = 0, scale = 0;
    for (std::size_t i = 0; i < floats; ++i) {
        diff = std::max(diff, double(std::fabs(a[i] - b[i])));
        scale = std::max(scale, double(std::fabs(b[i])));
    }
    return scale > 0 ? diff / scale : diff;
}

inline double RelativeDifference(const float* a, const std::vector<std::complex<double>>& ref)
{
    double diff = 0, scale = 0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        diff = std::max(diff, std::abs(std::complex<double>(a[2 * i], a[2 * i + 1]) - ref[i]));
        scale = std::max(scale, std::abs(ref[i]));
    }
    return diff / scale;
}

// Whether the planner can make a measured plan of the size without
// measuring, that is from wisdom alone.
inline bool PlannerKnows(int w, int h, int sign, bool aligned = true)
{
    AlignedBuffer scratch(2 * std::size_t(w) * std::size_t(h) + 2);
    auto* buf = reinterpret_cast<fftwf_complex*>(scratch.Data(aligned ? 0 : 1));
    const unsigned flags = FFTW_MEASURE | FFTW_WISDOM_ONLY | (aligned ? 0u : unsigned(FFTW_UNALIGNED));
    std::lock_guard planning(FFTPlannerMutex());
    fftwf_plan plan = h == 1 ? fftwf_plan_dft_1d(w, buf, buf, sign, flags)
                             : fftwf_plan_dft_2d(h, w, buf, buf, sign, flags);
    if (plan)
        fftwf_destroy_plan(plan);
    return plan != nullptr;
}

} // namespace fftplantest
