/*
 * Removes whole-turn jumps from phase images by walking along lines of pixels outwards from a
 * start pixel. Each entry point works on a checked copy, so the input stays untouched and the
 * caller owns the returned image. The 2-D forms run the same line walk over all rows and all
 * columns, differing only in which comes first.
 */
#include "analysis/phase/PhaseUnwrap.h"
#include "core/numerics/MathConstants.h"
#include "image/TImage.h"

#include <cmath>
#include <memory>

namespace {

// Unwraps count values spaced stride apart in place, outwards from start.
void UnwrapLine(float* v, int count, std::ptrdiff_t stride, int start, float tolerance)
{
    const float limit = float(2.0 * kPi) - tolerance;
    auto step = [&](int from, int to) {
        const float d = v[to * stride] - v[from * stride];
        if (std::fabs(d) > limit) {
            // The cast truncates toward zero, so the half is added with the sign of d. A step of
            // -6.0 is -0.95 turns, becomes -1.45, gives k = -1 and raises the value by 2 pi. A
            // step under half a turn gives k = 0 and changes nothing, however large the tolerance.
            const double turns = double(d) / (2.0 * kPi);
            const int k = int(d > 0.0f ? turns + 0.5 : turns - 0.5);
            v[to * stride] = float(double(v[to * stride]) - k * 2.0 * kPi);
        }
    };
    // Both walks must run away from start, because each step compares with a neighbour already
    // corrected; start itself never changes.
    for (int i = start + 1; i < count; ++i)
        step(i - 1, i);
    for (int i = start - 1; i >= 0; --i)
        step(i + 1, i);
}

std::unique_ptr<TImage> RealCopy(const TImage& image, int startX, int startY)
{
    if (!image.HasPixels() || image.IsComplex() || startX < 0 || startX >= image.Width() || startY < 0
        || startY >= image.Height())
        return nullptr;
    auto copy = std::make_unique<TImage>(image);
    if (!copy->HasPixels() || !copy->GetData())
        return nullptr;
    return copy;
}

TImage* Unwrap2D(const TImage& image, int startX, int startY, float tolerance, bool rowsFirst)
{
    auto copy = RealCopy(image, startX, startY);
    if (!copy)
        return nullptr;
    const int w = copy->Width(), h = copy->Height();
    float* d = copy->GetData();
    auto rows = [&] {
        for (int y = 0; y < h; ++y)
            UnwrapLine(d + std::size_t(y) * w, w, 1, startX, tolerance);
    };
    auto columns = [&] {
        for (int x = 0; x < w; ++x)
            UnwrapLine(d + x, h, w, startY, tolerance);
    };
    // The second pass leaves the start's own line as the first pass made it, so that line fixes
    // the turns of all the others. Where the jumps are inconsistent, the two orders can give
    // different results.
    if (rowsFirst) {
        rows();
        columns();
    } else {
        columns();
        rows();
    }
    copy->SyncWithArray();
    return copy.release();
}

} // namespace

TImage* UnwrapPhase(const TImage& row, int start, float tolerance)
{
    if (row.Height() != 1)
        return nullptr;
    auto copy = RealCopy(row, start, 0);
    if (!copy)
        return nullptr;
    UnwrapLine(copy->GetData(), copy->Width(), 1, start, tolerance);
    copy->SyncWithArray();
    copy->SetDisplayType(kLinePlotDisplay); // a profile: shown as a line plot
    return copy.release();
}

TImage* UnwrapPhaseXY(const TImage& image, int startX, int startY, float tolerance)
{
    return Unwrap2D(image, startX, startY, tolerance, true);
}

TImage* UnwrapPhaseYX(const TImage& image, int startX, int startY, float tolerance)
{
    return Unwrap2D(image, startX, startY, tolerance, false);
}
