// Threaded transforms run their loops on the process's kept worker threads:
// a transform adds no threads of the library's own, its values are a
// Gaussian's transform, and the same plan run inside bands (on the bands'
// threads, one loop each) neither deadlocks nor changes a value.
#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <filesystem>
#include <mutex>
#include <vector>

#include "core/platform/ProcessorCount.h"
#include "image/FFTPlans.h"
#include "image/ParallelBands.h"

namespace FFTKeptThreadsTest {

int ProcessThreads()
{
    int count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

constexpr int kSide = 256;
constexpr double kWidth = 16.0; // exp(-pi (x / kWidth)^2)

// The Gaussian centred on pixel 0 (periodic), as complex values.
void FillGaussian(fftwf_complex* data)
{
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int dx = x < kSide / 2 ? x : x - kSide, dy = y < kSide / 2 ? y : y - kSide;
            data[y * kSide + x][0] = float(std::exp(-M_PI * (dx * dx + dy * dy) / (kWidth * kWidth)));
            data[y * kSide + x][1] = 0.0f;
        }
}

// Largest difference from the transform kWidth^2 exp(-pi (k kWidth / N)^2).
double GaussianTransformError(const fftwf_complex* data)
{
    double worst = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const int kx = x < kSide / 2 ? x : x - kSide, ky = y < kSide / 2 ? y : y - kSide;
            const double expected =
                kWidth * kWidth * std::exp(-M_PI * (kx * kx + ky * ky) * kWidth * kWidth / double(kSide * kSide));
            worst = std::max(worst, std::hypot(data[y * kSide + x][0] - expected, double(data[y * kSide + x][1])));
        }
    return worst / (kWidth * kWidth);
}

TEST(FFTKeptThreads, ThreadedTransformsAddNoThreadsAndGiveTheGaussiansTransform)
{
    const int threads = std::max(2, UsableThreadCount());
    fftwf_plan plan = nullptr;
    {
        std::lock_guard<std::mutex> planning(FFTPlannerMutex());
        ASSERT_TRUE(InitFFTThreadsLocked());
        fftwf_complex* scratch = fftwf_alloc_complex(kSide * kSide);
        fftwf_plan_with_nthreads(threads);
        plan = fftwf_plan_dft_2d(kSide, kSide, scratch, scratch, FFTW_FORWARD, FFTW_ESTIMATE);
        fftwf_plan_with_nthreads(1);
        fftwf_free(scratch);
    }
    ASSERT_NE(plan, nullptr);
    // The kept threads exist once a band loop has used all of them.
    RunInBands(UsableThreadCount(), UsableThreadCount(), [](int, int, int) {});
    const int before = ProcessThreads();

    std::vector<fftwf_complex*> buffers;
    for (int i = 0; i < 4; ++i) {
        buffers.push_back(fftwf_alloc_complex(kSide * kSide));
        FillGaussian(buffers.back());
    }
    fftwf_execute_dft(plan, buffers[0], buffers[0]);
    EXPECT_LT(GaussianTransformError(buffers[0]), 1e-5);
    EXPECT_EQ(ProcessThreads(), before) << "the library started threads of its own";

    // Inside bands: each band's transform runs its loops on the band's thread.
    RunInBands(3, 3, [&](int band, int, int) { fftwf_execute_dft(plan, buffers[1 + band], buffers[1 + band]); });
    for (int i = 1; i < 4; ++i)
        for (int j = 0; j < kSide * kSide; ++j) {
            ASSERT_EQ(buffers[i][j][0], buffers[0][j][0]) << "buffer " << i << " value " << j;
            ASSERT_EQ(buffers[i][j][1], buffers[0][j][1]) << "buffer " << i << " value " << j;
        }

    for (fftwf_complex* b : buffers)
        fftwf_free(b);
    std::lock_guard<std::mutex> planning(FFTPlannerMutex());
    fftwf_destroy_plan(plan);
}

} // namespace FFTKeptThreadsTest
