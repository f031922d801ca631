#include "analysis/gpa/ColumnBandInverse.h"

#include <algorithm>
#include <cstdint>
#include <fftw3.h>

#include "analysis/gpa/GeometricPhaseState.h"
#include "core/platform/ProcessorCount.h"
#include "image/FFTPlans.h"

int ColumnBandWidth(int count, int width)
{
    return std::min(width, (std::max(1, count) + 7) / 8 * 8);
}

void InverseTransformOfColumnBand(float* band, int first, int count, int width, int height, float* out)
{
    const int w = width, h = height;
    // Small transforms gain nothing from threads.
    const int threads = std::int64_t(w) * h >= 512 * 512 ? UsableThreadCount() : 1;
    if (fftwf_plan columns = CachedFFTColumnsPlan(count, h, +1, threads)) {
        auto* c = reinterpret_cast<fftwf_complex*>(band);
        fftwf_execute_dft(columns, c, c);
    }
    // Rows of an odd width alternate between aligned and not.
    fftwf_plan alignedRow = CachedFFTPlan(w, 1, +1, true), unalignedRow = CachedFFTPlan(w, 1, +1, false);
    const int head = std::min(count, w - first); // columns first .. w - 1, then 0 .. count - head - 1
    ForEachRowBand(w, h, [&](int ya, int yb) {
        for (int y = ya; y < yb; ++y) {
            float* row = out + 2 * std::size_t(y) * w;
            const float* from = band + 2 * std::size_t(y) * count;
            std::fill(row, row + 2 * std::size_t(w), 0.0f);
            std::copy(from, from + 2 * head, row + 2 * first);
            std::copy(from + 2 * head, from + 2 * count, row);
            fftwf_plan plan = fftwf_alignment_of(row) == 0 ? alignedRow : unalignedRow;
            if (plan) {
                auto* c = reinterpret_cast<fftwf_complex*>(row);
                fftwf_execute_dft(plan, c, c);
            }
        }
    });
}
