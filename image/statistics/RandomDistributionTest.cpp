/*
 * Bins random displacements into a float image, computes its statistics after the last count and
 * names it after the rms length of the draws.
 */
#include "image/statistics/RandomDistributionTest.h"

#include <cmath>

#include "core/numerics/Random.h"
#include "image/TArray.h"
#include "image/TImage.h"

TImage* MakeRandomDistributionTest(int draws)
{
    SeedRandomGenerators();
    auto* image = new TImage(kRandomTestSide, kRandomTestSide, kPixelFloat32, nullptr, 90.0f);
    if (!image->HasPixels()) {
        delete image;
        return nullptr;
    }
    float* d = image->GetArray()->Data();
    // Summed in double: a million squares of about 1300 lose digits in float.
    double sum = 0.0;
    for (int i = 0; i < draws; ++i) {
        float dx = 0.0f, dy = 0.0f;
        RandomGaussianDisplacement2D(30.0f, &dx, &dy);
        sum += double(dx) * dx + double(dy) * dy;
        // A dx of -3.4 falls in column 253. A dx of 255.5 rounds to 256 and gives column 512, so
        // it is not binned, though its length is already in the sum.
        const long column = std::lround(dx) + kRandomTestSide / 2;
        const long row = std::lround(dy) + kRandomTestSide / 2;
        if (column >= 0 && column < kRandomTestSide && row >= 0 && row < kRandomTestSide)
            d[std::size_t(row) * kRandomTestSide + std::size_t(column)] += 1.0f;
    }
    // The counts were written straight through the data pointer, so the caches are reset before
    // the statistics are computed.
    image->GetArray()->ResetCaches();
    image->ComputeStatistics();
    // Without draws the rms is 0 rather than a division by zero.
    const double rms = draws > 0 ? std::sqrt(sum / draws) : 0.0;
    image->SetName(QString::asprintf("Distribution rms = %.4f", rms));
    return image;
}

void ShowRandomDistributionTest()
{
    if (TImage* image = MakeRandomDistributionTest())
        image->Display();
}
