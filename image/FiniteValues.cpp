/*
 * Splits the rows into bands that run in parallel, each noting only its first bad row, then takes
 * the smallest of those rows and walks it once more to find the column for the message.
 */
#include "image/FiniteValues.h"
#include "image/ParallelBands.h"
#include "image/TImage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

bool ImageValuesFinite(const TImage& image, QString* message, int originX, int originY)
{
    const float* data = image.GetData();
    if (!data || !image.HasPixels())
        return true;
    const int w = image.Width(), h = image.Height(), values = image.IsComplex() ? 2 : 1;
    const std::size_t row = std::size_t(w) * std::size_t(values);
    const int bands = ParallelBandCount(h, std::int64_t(row), 1 << 18);
    // Per band the first row with a value that is not finite (h: none).
    std::vector<int> firstBad(std::size_t(bands), h);
    RunInBands(h, bands, [&](int band, int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const float* d = data + std::size_t(y) * row;
            // x - x is 0 for a finite x and NaN otherwise: one test per row.
            float zero = 0.0f;
            for (std::size_t i = 0; i < row; ++i)
                zero += d[i] - d[i];
            // A NaN stays NaN through the sum and compares unequal to 0, so a single bad value
            // anywhere in the row makes this true.
            if (zero != 0.0f) {
                firstBad[std::size_t(band)] = y;
                // Later rows of this band cannot give a smaller row number, so the band ends here.
                return;
            }
        }
    });
    const int y = *std::min_element(firstBad.begin(), firstBad.end());
    if (y == h)
        return true;
    const float* d = data + std::size_t(y) * row;
    int x = 0;
    // For a real image values - 1 is 0 and both tests read the same float; for a complex one,
    // pixel 3 reads floats 6 and 7.
    while (x < w && std::isfinite(d[std::size_t(x) * values]) && std::isfinite(d[std::size_t(x) * values + values - 1]))
        ++x;
    if (message)
        *message = QStringLiteral("The image holds values that are not finite numbers (the first at x = %1, y = %2)")
                       .arg(originX + x)
                       .arg(originY + y);
    return false;
}
