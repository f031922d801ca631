#include "analysis/gpa/ColumnBandInverse.h"

#include <algorithm>
#include <cstdint>
#include <fftw3.h>

#include "analysis/gpa/GeometricPhaseState.h"
#include "core/platform/ProcessorCount.h"
#include "image/ArrayMemory.h"
#include "image/FFTPlans.h"

int ColumnBandWidth(int count, int width)
{
    return std::min(width, (std::max(1, count) + 7) / 8 * 8);
}

void InverseTransformOfColumnBand(float* band, int first, int count, int width, int height,
                                  const std::function<void(int y, const float* row)>& takeRow)
{
    const int w = width, h = height;
    // Small transforms gain nothing from threads.
    const int threads = std::int64_t(w) * h >= 512 * 512 ? UsableThreadCount() : 1;
    if (fftwf_plan columns = CachedFFTColumnsPlan(count, h, +1, threads)) {
        auto* c = reinterpret_cast<fftwf_complex*>(band);
        fftwf_execute_dft(columns, c, c);
    }
    fftwf_plan rowPlan = CachedFFTPlan(w, 1, +1, true);
    const int head = std::min(count, w - first); // columns first .. w - 1, then 0 .. count - head - 1
    const std::size_t rowFloats = 2 * std::size_t(w);
    ForEachRowBand(w, h, [&](int ya, int yb) {
        float* row = AllocateFloats(rowFloats);
        for (int y = ya; y < yb; ++y) {
            const float* from = band + 2 * std::size_t(y) * count;
            std::fill(row, row + rowFloats, 0.0f);
            std::copy(from, from + 2 * head, row + 2 * first);
            std::copy(from + 2 * head, from + 2 * count, row);
            if (rowPlan) {
                auto* c = reinterpret_cast<fftwf_complex*>(row);
                fftwf_execute_dft(rowPlan, c, c);
            }
            takeRow(y, row);
        }
        FreeFloats(row, rowFloats);
    });
}
