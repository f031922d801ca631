/*
 * Lists the cells of a box from the centre outwards, in the order a fit should take them, either
 * along a line or along a spiral. BuildFitPixelOrder empties the caller's lists before it fills
 * them, so one order can be reused for boxes of different sizes.
 */
#include "peaks/FitPixelOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "core/Rounding.h"

namespace {

void LineOrder(TFitPixelOrder& order, int box, std::size_t cells)
{
    const double c = box * 0.5;
    order.first.resize(cells);
    for (std::size_t k = 0; k < cells; ++k) {
        // Offsets run 0, -1, 1, -2, 2; a box of 5 gives 2, 1, 3, 0, 4.
        const long long o = (k % 2 == 1) ? -((long long)(k) + 1) / 2 : (long long)(k) / 2;
        order.first[k] = int(c + double(o)); // toward zero: 2.5 - 3 gives 0
    }
}

void SpiralOrder(TFitPixelOrder& order, int box, std::size_t cells)
{
    std::vector<char> taken(std::size_t(box) * std::size_t(box), 0);
    const double c = box * 0.5, s = 1.0 / box, theta = std::atan(s);
    // After box^3 steps the radius equals the box size, past every corner. For a box of 25 that is
    // 15625 steps, with about 0.25 pixel between turns.
    const long long steps = std::llround(box / (s * s));
    const std::size_t reachable = std::size_t(box - 1) * std::size_t(box - 1);
    order.first.reserve(std::min(cells, reachable));
    order.second.reserve(std::min(cells, reachable));
    for (long long j = 0; j < steps && order.first.size() < cells && order.first.size() < reachable; ++j) {
        const double r = double(j) * s * s;
        const int u = int(c + r * std::sin(double(j) * theta));
        const int v = int(c + r * std::cos(double(j) * theta));
        // Truncation maps everything between -1 and 1 to 0, so cell 0 would collect two cells'
        // worth of points.
        if (u < 1 || u > box - 1 || v < 1 || v > box - 1)
            continue;
        char& t = taken[std::size_t(v) * std::size_t(box) + std::size_t(u)];
        if (t)
            continue;
        t = 1;
        order.first.push_back(u);
        order.second.push_back(v);
    }
}

} // namespace

TFitPixelOrder* BuildFitPixelOrder(TFitPixelOrder* order, int boxSize, int capacity, int mode)
{
    if (!order)
        return nullptr;
    order->first.clear();
    order->second.clear();
    if (boxSize < 1)
        return order;
    const std::size_t cells = std::size_t(std::max<std::int64_t>(std::int64_t(boxSize) * boxSize, capacity));
    if (mode == kLinePixelOrder)
        LineOrder(*order, boxSize, cells);
    else
        SpiralOrder(*order, boxSize, cells);
    return order;
}

int FitPixelTarget(int boxSize)
{
    return RoundToInt(std::numbers::pi * 0.75 * double(boxSize) * boxSize * 0.25);
}
