/*
 * Takes the sine of the phase step to the right and to the lower neighbour for each pixel of one
 * row, into buffers sized once by the constructor.
 */
#include "analysis/gpa/PhaseGradientRows.h"

#include <cstddef>

#include "analysis/gpa/PhaseRowKernels.h"

TPhaseGradientRows::TPhaseGradientRows(int width)
    : p1x(std::size_t(width)), p1y(std::size_t(width)), p2x(std::size_t(width)), p2y(std::size_t(width))
{
}

namespace {

void FillPhaseSteps(const float* P, int w, int h, int y, float* sx, float* sy)
{
    const std::size_t row = std::size_t(y) * w;
    const float* here = P + row;
    PhaseStepSineRow(here, here + 1, w - 1, sx);
    sx[w - 1] = w > 1 ? sx[w - 2] : 0.0f;
    const float* down = y + 1 < h ? here + w : here;
    // With a single row both pointers meet, and every step down is sin(0) = 0.
    const float* up = y + 1 < h ? here : (y > 0 ? here - w : here);
    PhaseStepSineRow(up, down, w, sy);
}

} // namespace

void TPhaseGradientRows::Fill(const float* P1, const float* P2, int w, int h, int y)
{
    // An empty row would make sx[w - 1] write before the buffer.
    if (w <= 0)
        return;
    FillPhaseSteps(P1, w, h, y, p1x.data(), p1y.data());
    if (P2)
        FillPhaseSteps(P2, w, h, y, p2x.data(), p2y.data());
}
