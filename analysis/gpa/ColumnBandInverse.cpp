#include "analysis/gpa/ColumnBandInverse.h"

#include <algorithm>
#include <cstdint>
#include <fftw3.h>

#include "analysis/gpa/GeometricPhaseState.h"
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
    const std::size_t columnFloats = 2 * std::size_t(h);
    // Each column is contiguous, so the y pass is one short transform per
    // column, in cache, spread over the cores: no strided many-column plan
    // with its copies in and out. An odd height leaves every other column
    // unaligned.
    fftwf_plan alignedColumn = CachedFFTPlan(h, 1, +1, true);
    fftwf_plan unalignedColumn = h % 2 != 0 ? CachedFFTPlan(h, 1, +1, false) : nullptr;
    ForEachRowBand(h, count, [&](int ca, int cb) {
        for (int c = ca; c < cb; ++c) {
            float* column = band + std::size_t(c) * columnFloats;
            if (fftwf_plan plan = fftwf_alignment_of(column) == 0 ? alignedColumn : unalignedColumn) {
                auto* z = reinterpret_cast<fftwf_complex*>(column);
                fftwf_execute_dft(plan, z, z);
            }
        }
    });
    fftwf_plan rowPlan = CachedFFTPlan(w, 1, +1, true);
    const int head = std::min(count, w - first); // columns first .. w - 1, then 0 .. count - head - 1
    const std::size_t rowFloats = 2 * std::size_t(w);
    ForEachRowBand(w, h, [&](int ya, int yb) {
        float* row = AllocateFloats(rowFloats);
        // Zeros outside the band; the band's places are written for every row.
        std::fill(row, row + rowFloats, 0.0f);
        float* tail = row + 2 * std::size_t(first); // band columns first .. w - 1
        for (int y = ya; y < yb; ++y) {
            if (y > ya) {
                if (head == count) {
                    std::fill(row, tail, 0.0f);
                    std::fill(tail + 2 * std::size_t(count), row + rowFloats, 0.0f);
                } else {
                    std::fill(row + 2 * std::size_t(count - head), tail, 0.0f);
                }
            }
            const float* from = band + 2 * std::size_t(y);
            for (int c = 0; c < head; ++c) {
                tail[2 * c] = from[std::size_t(c) * columnFloats];
                tail[2 * c + 1] = from[std::size_t(c) * columnFloats + 1];
            }
            for (int c = head; c < count; ++c) {
                row[2 * (c - head)] = from[std::size_t(c) * columnFloats];
                row[2 * (c - head) + 1] = from[std::size_t(c) * columnFloats + 1];
            }
            if (rowPlan) {
                auto* z = reinterpret_cast<fftwf_complex*>(row);
                fftwf_execute_dft(rowPlan, z, z);
            }
            takeRow(y, row);
        }
        FreeFloats(row, rowFloats);
    });
}
