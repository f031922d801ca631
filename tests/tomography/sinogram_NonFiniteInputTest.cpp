// One value that is not a finite number in a sinogram or an exit wave would
// spread through a whole column of the ramp filter, every pixel its bin
// crosses in a back-projection, or the whole back-propagated volume: each is
// refused with the place of the first such value, and a clean input of the
// same size still runs.
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "tomography/BackPropagation.h"
#include "tomography/HierarchicalBackProjection.h"
#include "tomography/SinogramFilter.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>

namespace sinogram_nonfinite_test {

// A 36-projection sinogram of a disc of radius 10 (every column its chord),
// or a flat complex wave, with one value replaced at (x, y).
std::unique_ptr<TImage> Input(bool wave, int x, int y, float bad)
{
    const int w = wave ? 32 : 36, h = wave ? 32 : 41;
    auto image = std::make_unique<TImage>(w, h, wave ? kPixelComplex32 : kPixelFloat32);
    if (wave) {
        image->SetCalibrationUnit(kUnitAngstrom);
        image->SetScale(0.2f, 0.2f);
    }
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column) {
            float* p = image->GetArray()->At(column, row);
            const double t = row - (h - 1) / 2.0;
            p[0] = wave ? 1.0f : float(std::fabs(t) < 10 ? 2 * std::sqrt(100 - t * t) : 0.0);
            if (wave)
                p[1] = 0.0f;
        }
    if (x >= 0) {
        float* p = image->GetArray()->At(x, y);
        p[wave ? 1 : 0] = bad; // a wave's imaginary part counts as much as its real part
    }
    image->SyncWithArray();
    return image;
}

TEST(NonFiniteInput, SinogramsAndWavesAreRefusedAtTheirFirstBadValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct {
        int x, y;
        float bad;
        const char* where;
    } cases[] = {{7, 3, nan, "x = 7, y = 3"}, {20, 30, inf, "x = 20, y = 30"}, {0, 0, -inf, "x = 0, y = 0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const std::string expected = std::string("The image holds values that are not finite numbers (the first at ")
            + c.where + ")";
        QString message;
        const auto sinogram = Input(false, c.x, c.y, c.bad);
        EXPECT_EQ(std::unique_ptr<TImage>(FilterSinogram(*sinogram, kSinogramSincFilter, &message)), nullptr);
        EXPECT_EQ(message.toStdString(), expected);
        message.clear();
        EXPECT_EQ(std::unique_ptr<TImage>(BackProject(*sinogram, 29, 128, 256, &message)), nullptr);
        EXPECT_EQ(message.toStdString(), expected);

        message.clear();
        auto propagation = TBackPropagation::OnWave(*Input(true, c.x, c.y, c.bad), &message);
        ASSERT_TRUE(propagation);
        propagation->endPlane = 4.0f;
        EXPECT_FALSE(propagation->PropagatePhase(&message));
        EXPECT_EQ(message.toStdString(), expected);
        EXPECT_EQ(propagation->Volume(), nullptr);
    }

    // The same inputs without the bad value: every result finite.
    QString message;
    const auto clean = Input(false, -1, -1, 0.0f);
    const std::unique_ptr<TImage> filtered(FilterSinogram(*clean, kSinogramSincFilter, &message));
    ASSERT_TRUE(filtered) << message.toStdString();
    const std::unique_ptr<TImage> back(BackProject(*filtered, 29, 128, 256, &message));
    ASSERT_TRUE(back) << message.toStdString();
    for (const TImage* image : {filtered.get(), back.get()})
        for (int y = 0; y < image->Height(); ++y)
            for (int x = 0; x < image->Width(); ++x)
                ASSERT_TRUE(std::isfinite(image->GetPixelValue(x, y))) << x << "," << y;
    auto propagation = TBackPropagation::OnWave(*Input(true, -1, -1, 0.0f), &message);
    ASSERT_TRUE(propagation);
    propagation->endPlane = 4.0f;
    EXPECT_TRUE(propagation->PropagatePhase(&message)) << message.toStdString();
}

} // namespace sinogram_nonfinite_test
