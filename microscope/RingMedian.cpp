#include "microscope/RingMedian.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

#include "core/Rounding.h"
#include "microscope/FocusTransformBuffer.h"
#include "microscope/ParallelRows.h"

void RingMedians(const float* values, int stride, int width, int rows, std::vector<float>& medians)
{
    const int n = width / 2;
    medians.assign(std::size_t(std::max(n, 0)), 0.0f);
    if (n <= 0 || rows <= 0)
        return;
    // Rows are cut into blocks; each block counts its values per ring, so the
    // blocks can then scatter into one flat array side by side without locks.
    const int blocks = std::min(rows, 64);
    auto blockBegin = [rows, blocks](int b) { return int(std::int64_t(rows) * b / blocks); };
    // The ring of a pixel is recomputed in the scatter pass rather than kept:
    // a rows x width index array costs more memory traffic than the sqrt.
    auto ringOf = [n, width, stride, values](int row, int c) {
        const int u = c > width / 2 ? c - width : c;
        const int r = RoundFloatToInt(std::sqrt(float(u * u + row * row)));
        const std::size_t p = std::size_t(row) * std::size_t(width) + std::size_t(c);
        return r >= n || !(values[std::size_t(stride) * p] > 0) ? -1 : r;
    };
    std::vector<int> counts(std::size_t(blocks) * std::size_t(n), 0);
    auto forBlocks = [&](const auto& fn) {
        RunRowBlocks(blocks, [&](int b0, int b1) {
            for (int b = b0; b < b1; ++b)
                fn(b);
        }, 1);
    };
    forBlocks([&](int b) {
        int* count = counts.data() + std::size_t(b) * std::size_t(n);
        for (int row = blockBegin(b); row < blockBegin(b + 1); ++row)
            for (int c = 0; c < width; ++c) {
                const int r = ringOf(row, c);
                if (r >= 0)
                    ++count[r];
            }
    });
    // Offsets: ring by ring, block by block.
    std::vector<std::size_t> start(std::size_t(n) + 1, 0);
    std::vector<std::size_t> offset(counts.size());
    std::size_t total = 0;
    for (int r = 0; r < n; ++r) {
        start[std::size_t(r)] = total;
        for (int b = 0; b < blocks; ++b) {
            offset[std::size_t(b) * std::size_t(n) + std::size_t(r)] = total;
            total += std::size_t(counts[std::size_t(b) * std::size_t(n) + std::size_t(r)]);
        }
    }
    start[std::size_t(n)] = total;
    // Pooled and uninitialised: every slot is written by the scatter below.
    TFocusTransformBuffer gatheredBuffer;
    if (total > 0 && !gatheredBuffer.Allocate(total))
        throw std::bad_alloc();
    float* gathered = gatheredBuffer.Data();
    forBlocks([&](int b) {
        std::size_t* next = offset.data() + std::size_t(b) * std::size_t(n);
        for (int row = blockBegin(b); row < blockBegin(b + 1); ++row)
            for (int c = 0; c < width; ++c) {
                const int r = ringOf(row, c);
                if (r >= 0)
                    gathered[next[r]++] = values[std::size_t(stride) * (std::size_t(row) * std::size_t(width) + std::size_t(c))];
            }
    });
    RunRowBlocks(n, [&](int begin, int end) {
        for (int r = begin; r < end; ++r) {
            float* first = gathered + start[std::size_t(r)];
            float* last = gathered + start[std::size_t(r) + 1];
            const std::ptrdiff_t count = last - first;
            if (count <= 0)
                continue;
            float* mid = first + count / 2;
            std::nth_element(first, mid, last);
            medians[std::size_t(r)] = count % 2 ? *mid : 0.5f * (*std::max_element(first, mid) + *mid);
        }
    }, 16);
}
