#include "image/EdgeContinuity.h"

#include <algorithm>
#include <vector>

#include "image/TImage.h"

namespace {

// The largest divisor of both sides not above the limit.
int CommonBlock(int w, int h, int limit)
{
    for (int b = std::max(1, limit); b > 1; --b)
        if (w % b == 0 && h % b == 0)
            return b;
    return 1;
}

// The wrap-around step of the columns of a w x h block against the steps
// inside it: the summed squares of each column step, the wrap (last to first)
// compared with the 90th percentile of the others and with the two on
// either side of it.
bool WrapWithinInterior(const std::vector<double>& v, int w, int h)
{
    std::vector<double> steps(static_cast<std::size_t>(w), 0.0);
    for (int y = 0; y < h; ++y) {
        const double* row = v.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            const double d = row[(x + 1) % w] - row[x];
            steps[std::size_t(x)] += d * d;
        }
    }
    const double wrap = steps.back();
    steps.pop_back();
    const double beside = std::max({steps[0], steps[1], steps[std::size_t(w) - 3], steps[std::size_t(w) - 2]});
    const std::size_t q = std::min(steps.size() - 1, steps.size() * 9 / 10);
    std::nth_element(steps.begin(), steps.begin() + std::ptrdiff_t(q), steps.end());
    const double typical = steps[q];
    // A periodic pattern's wrap is one of its own steps: within its typical
    // steps (calculated crystal images, with or without noise, mostly below
    // the 90th percentile), or, where it falls on the pattern's steepest
    // part (up to 1.6 times that percentile), no larger than the steps
    // beside it (up to 1.2 times them). A cut picture's is a step between
    // unrelated parts (parts of a recorded lattice image: 2 to 18 times the
    // typical step and the steps beside it).
    return wrap <= 1.5 * typical || wrap <= 1.25 * beside;
}

// The test on the image averaged over b x b blocks (b divides both sides).
bool ContinuesAtBlock(const float* data, int w, int h, int stride, int b)
{
    const int bw = w / b, bh = h / b;
    std::vector<double> blocks(std::size_t(bw) * std::size_t(bh), 0.0);
    for (int y = 0; y < bh * b; ++y)
        for (int x = 0; x < bw * b; ++x)
            blocks[std::size_t(y / b) * bw + x / b] += data[(std::size_t(y) * w + x) * std::size_t(stride)];
    std::vector<double> transposed(blocks.size());
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            transposed[std::size_t(x) * bh + y] = blocks[std::size_t(y) * bw + x];
    return WrapWithinInterior(blocks, bw, bh) && WrapWithinInterior(transposed, bh, bw);
}

} // namespace

bool ContinuesAcrossEdges(const float* data, int w, int h, int stride)
{
    if (!data || w < 8 || h < 8 || stride < 1)
        return false;
    const int b = CommonBlock(w, h, std::min(w, h) / 64);
    return ContinuesAtBlock(data, w, h, stride, 1) && (b == 1 || ContinuesAtBlock(data, w, h, stride, b));
}

bool ContinuesAcrossEdges(const TImage& image)
{
    if (!image.HasPixels() || !image.IsRealSpace())
        return false;
    const float* d = image.GetData();
    const int w = image.Width(), h = image.Height();
    if (!image.IsComplex())
        return ContinuesAcrossEdges(d, w, h);
    return ContinuesAcrossEdges(d, w, h, 2) && ContinuesAcrossEdges(d + 1, w, h, 2);
}
