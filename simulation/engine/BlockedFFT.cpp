#include "simulation/engine/BlockedFFT.h"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

#include "image/FFTPlans.h"
#include "image/FFTWisdom.h"

namespace BlockedFFTPlans {

// Key: length, count, stride, distance, aligned, sign.
using Key = std::tuple<int, int, int, int, bool, int>;

std::map<Key, fftwf_plan>& Plans()
{
    // Never destroyed: the plans must outlive every thread that may still run them.
    static auto* plans = new std::map<Key, fftwf_plan>;
    return *plans;
}

} // namespace BlockedFFTPlans

// Made on a scratch buffer spanning the layout.
fftwf_plan BlockedFFTPlan(int length, int count, int stride, int distance, bool aligned, int sign)
{
    using namespace BlockedFFTPlans;
    std::lock_guard<std::mutex> lock(FFTPlannerMutex());
    auto& plans = Plans();
    const Key key{length, count, stride, distance, aligned, sign};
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
                                          distance, sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD, flags);
    fftwf_free(scratch);
    if (plan)
        plans[key] = plan;
    if (plan && rigor != FFTRigor::Estimate)
        NoteFFTWisdomGrew(); // saved, so the next run does not measure again
    return plan;
}

bool BlockedFFTAligned(const float* data, int width)
{
    // Every block start keeps the library's alignment only when rows are whole 64-byte lines.
    return fftwf_alignment_of(const_cast<float*>(data)) == 0 && width % 8 == 0;
}

bool BlockedInverseFFT(float* data, int width, int height, const TBlockRunner& run)
{
    if (width <= 0 || height <= 0)
        return false;
    const bool aligned = BlockedFFTAligned(data, width);
    constexpr int kRowBlock = kFFTRowBlock, kColumnBlock = kFFTColumnBlock;
    auto Plan = [](int length, int count, int stride, int distance, bool aligned) {
        return BlockedFFTPlan(length, count, stride, distance, aligned, +1);
    };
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
