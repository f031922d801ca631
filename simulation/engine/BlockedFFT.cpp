#include "simulation/engine/BlockedFFT.h"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

#include "image/FFTPlans.h"

namespace BlockedFFTPlans {

constexpr int kRowBlock = 8;     // rows per work item of the row pass
constexpr int kColumnBlock = 16; // columns per work item: 128 bytes of each row

// Key: length, count, stride, distance, aligned.
using Key = std::tuple<int, int, int, int, bool>;

std::map<Key, fftwf_plan>& Plans()
{
    static std::map<Key, fftwf_plan> plans;
    return plans;
}

// `count` inverse transforms of `length` points `stride` apart, the transforms
// `distance` apart; made on a scratch buffer spanning that layout.
fftwf_plan Plan(int length, int count, int stride, int distance, bool aligned)
{
    std::lock_guard<std::mutex> lock(FFTPlannerMutex());
    auto& plans = Plans();
    const Key key{length, count, stride, distance, aligned};
    if (auto it = plans.find(key); it != plans.end())
        return it->second;
    const std::size_t span = std::size_t(length - 1) * stride + std::size_t(count - 1) * distance + 1;
    fftwf_complex* scratch = fftwf_alloc_complex(span);
    if (!scratch)
        return nullptr;
    const FFTRigor rigor = FFTPlanningRigor();
    unsigned flags = rigor == FFTRigor::Estimate ? FFTW_ESTIMATE
                     : rigor == FFTRigor::Patient ? FFTW_PATIENT
                                                  : FFTW_MEASURE;
    if (!aligned)
        flags |= FFTW_UNALIGNED;
    int n = length;
    fftwf_plan plan = fftwf_plan_many_dft(1, &n, count, scratch, nullptr, stride, distance, scratch, nullptr, stride,
                                          distance, FFTW_BACKWARD, flags);
    fftwf_free(scratch);
    if (plan)
        plans[key] = plan;
    return plan;
}

} // namespace BlockedFFTPlans

bool BlockedInverseFFT(float* data, int width, int height, const TBlockRunner& run)
{
    using namespace BlockedFFTPlans;
    if (width <= 0 || height <= 0)
        return false;
    // Every block start keeps the library's alignment only when rows are whole 64-byte lines.
    const bool aligned = fftwf_alignment_of(data) == 0 && width % 8 == 0;
    auto* c = reinterpret_cast<fftwf_complex*>(data);

    const int rowBlocks = (height + kRowBlock - 1) / kRowBlock;
    const int rowTail = height - (rowBlocks - 1) * kRowBlock;
    fftwf_plan rowPlan = Plan(width, std::min(kRowBlock, height), 1, width, aligned);
    fftwf_plan rowTailPlan = Plan(width, rowTail, 1, width, aligned);
    const int columnBlocks = (width + kColumnBlock - 1) / kColumnBlock;
    const int columnTail = width - (columnBlocks - 1) * kColumnBlock;
    fftwf_plan columnPlan = height > 1 ? Plan(height, std::min(kColumnBlock, width), width, 1, aligned) : nullptr;
    fftwf_plan columnTailPlan = height > 1 ? Plan(height, columnTail, width, 1, aligned) : nullptr;
    if (!rowPlan || !rowTailPlan || (height > 1 && (!columnPlan || !columnTailPlan)))
        return false;

    const bool rowsDone = run(rowBlocks, [&](int b) {
        fftwf_complex* p = c + std::size_t(b) * kRowBlock * width;
        fftwf_execute_dft(b == rowBlocks - 1 ? rowTailPlan : rowPlan, p, p);
    });
    if (!rowsDone)
        return false;
    if (height == 1)
        return true;
    return run(columnBlocks, [&](int b) {
        fftwf_complex* p = c + std::size_t(b) * kColumnBlock;
        fftwf_execute_dft(b == columnBlocks - 1 ? columnTailPlan : columnPlan, p, p);
    });
}
