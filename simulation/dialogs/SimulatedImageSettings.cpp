/*
 * Numbers the cells of the image montage for the two automatic layouts.
 */
#include "simulation/dialogs/SimulatedImageSettings.h"

#include <algorithm>

void FillMontageGrid(TSimulatedImageSettings& s, int numThicknesses, int numFocus)
{
    if (s.layout != 0 && s.layout != 1)
        return;
    // Negative counts become 0 and leave the grid empty.
    const int nt = std::clamp(numThicknesses, 0, TSimulatedImageSettings::kGridSize);
    const int nf = std::clamp(numFocus, 0, TSimulatedImageSettings::kGridSize);
    for (auto& row : s.grid)
        row.fill(0);
    // Image numbers use the full focus count, so they stay right when the grid is cut.
    const int stride = std::max(numFocus, 1);
    if (s.layout == 0) {
        // With 3 focus values, row 1, column 2 holds 3 * 1 + 2 + 1 = 6; numbers stop at 32767, the
        // 16-bit maximum.
        for (int r = 0; r < nt; ++r)
            for (int c = 0; c < nf; ++c)
                s.grid[r][c] = std::int16_t(std::min(stride * r + c + 1, 32767));
    } else {
        for (int r = 0; r < nf; ++r)
            for (int c = 0; c < nt; ++c)
                s.grid[r][c] = std::int16_t(std::min(stride * c + r + 1, 32767));
    }
}
