/*
 * Does arithmetic on pixel arrays in place, so the array passed as a ends up holding the result.
 * Each arithmetic function picks a loop by operation and by real or complex layout and hands it to
 * ForEachChunk, which runs it over disjoint ranges. No pixel depends on another, so the ranges
 * need no locks and may finish in any order.
 */
#include "image/calculator/CalculatorKernels.h"

#include "core/platform/ProcessorCount.h"

#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <vector>

namespace calculator_kernels {
// Below this many elements threads cost more than they save.
constexpr std::int64_t kSerialBelow = 1 << 16;

struct TChunk {
    std::int64_t begin, end;
};
} // namespace calculator_kernels

void ForEachChunk(std::int64_t n, const std::function<void(std::int64_t, std::int64_t)>& f)
{
    using namespace calculator_kernels;
    if (n <= 0)
        return;
    const int threads = UsableThreadCount();
    // n counts whatever the caller splits, floats or pixels. Adding two complex images of 40000
    // pixels passes 80000 and can be split, while multiplying them passes 40000, below 65536, and
    // stays on this thread.
    if (n < kSerialBelow || threads == 1) {
        f(0, n);
        return;
    }
    const std::int64_t pieces = std::int64_t(threads) * 2;
    // Rounded up so that the pieces cover all of n: 100001 elements on 4 threads give a step of
    // 12501 and 8 chunks, the last one holding 12494.
    const std::int64_t step = (n + pieces - 1) / pieces;
    std::vector<TChunk> chunks;
    for (std::int64_t b = 0; b < n; b += step)
        chunks.push_back({b, std::min(n, b + step)});
    // Blocks until the last chunk is done, so f and the chunk list, both used by reference,
    // outlive the work.
    QtConcurrent::blockingMap(chunks, [&f](const TChunk& c) { f(c.begin, c.end); });
}

void CalcCombineArrays(TCalcOp op, float* a, const float* b, std::int64_t n, bool complex)
{
    // Complex sums and differences work part by part, so the pixels are treated as 2n plain
    // floats. The Multiply and Divide cases below are reached for real arrays only.
    if (!complex || op == TCalcOp::Add || op == TCalcOp::Subtract) {
        const std::int64_t m = complex ? 2 * n : n;
        ForEachChunk(m, [=](std::int64_t s, std::int64_t e) {
            switch (op) {
            case TCalcOp::Add:
                for (std::int64_t i = s; i < e; ++i)
                    a[i] += b[i];
                break;
            case TCalcOp::Subtract:
                for (std::int64_t i = s; i < e; ++i)
                    a[i] -= b[i];
                break;
            case TCalcOp::Multiply:
                for (std::int64_t i = s; i < e; ++i)
                    a[i] *= b[i];
                break;
            case TCalcOp::Divide:
                for (std::int64_t i = s; i < e; ++i)
                    a[i] /= b[i];
                break;
            }
        });
        return;
    }
    ForEachChunk(n, [=](std::int64_t s, std::int64_t e) {
        for (std::int64_t i = s; i < e; ++i) {
            // The parts are copied first, because the real result overwrites a[2 * i] while the
            // imaginary one still needs the old value.
            const float ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
            if (op == TCalcOp::Multiply) {
                a[2 * i] = ar * br - ai * bi;
                a[2 * i + 1] = ar * bi + ai * br;
            } else {
                // Squared magnitude of the divisor: (1 + 2i) / (3 + 4i) has m = 25 and gives 0.44
                // + 0.08i.
                const float m = br * br + bi * bi;
                a[2 * i] = (ar * br + ai * bi) / m;
                a[2 * i + 1] = (ai * br - ar * bi) / m;
            }
        }
    });
}

void CalcCombineNumber(TCalcOp op, float* a, std::int64_t n, bool complex, float x)
{
    if (op == TCalcOp::Divide && x == 0.0f)
        return;
    const std::int64_t per = complex ? 2 : 1;
    if (op == TCalcOp::Add || op == TCalcOp::Subtract) {
        const float d = op == TCalcOp::Add ? x : -x;
        ForEachChunk(n, [=](std::int64_t s, std::int64_t e) {
            for (std::int64_t i = s; i < e; ++i)
                a[i * per] += d;
        });
        return;
    }
    const float f = op == TCalcOp::Multiply ? x : 1.0f / x;
    ForEachChunk(n * per, [=](std::int64_t s, std::int64_t e) {
        for (std::int64_t i = s; i < e; ++i)
            a[i] *= f;
    });
}

void CalcNumberCombine(TCalcOp op, float x, float* a, std::int64_t n, bool complex)
{
    ForEachChunk(n, [=](std::int64_t s, std::int64_t e) {
        for (std::int64_t i = s; i < e; ++i) {
            if (!complex) {
                float& v = a[i];
                switch (op) {
                case TCalcOp::Add: v = x + v; break;
                case TCalcOp::Subtract: v = x - v; break;
                case TCalcOp::Multiply: v = x * v; break;
                case TCalcOp::Divide: v = x / v; break;
                }
                continue;
            }
            float& re = a[2 * i];
            float& im = a[2 * i + 1];
            switch (op) {
            case TCalcOp::Add: re = x + re; break;
            case TCalcOp::Subtract:
                re = x - re;
                im = -im;
                break;
            case TCalcOp::Multiply:
                re *= x;
                im *= x;
                break;
            case TCalcOp::Divide: {
                // For x = 10 and a pixel 3 + 4i, m is 25 and the result 1.2 - 1.6i.
                const float m = re * re + im * im;
                const float r = x * re / m, j = -x * im / m;
                re = r;
                im = j;
                break;
            }
            }
        }
    });
}

// Large arrays call f from several threads at once, so it must not change shared state without its
// own locking.
void CalcMapReal(float* a, std::int64_t n, const std::function<float(float)>& f)
{
    ForEachChunk(n, [&](std::int64_t s, std::int64_t e) {
        for (std::int64_t i = s; i < e; ++i)
            a[i] = f(a[i]);
    });
}
