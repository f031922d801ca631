// Hostile sizes and values reach every fit entry point: each answers with
// nothing fitted (and a message where a size is refused), never a crash or
// a hang.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/DonutFits.h"
#include "peaks/EllipticalPeakFits.h"
#include "peaks/PairPeakFits.h"
#include "peaks/ProfilePeakFits.h"
#include "peaks/SinglePeakFits.h"
#include "peaks/TPeak.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"

namespace badfitinput {

// Every pixel has the same value, so there is no peak shape in the image for a fit to find.
std::unique_ptr<TImage> Filled(int w, int h, float v)
{
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *image->GetArray()->At(x, y) = v;
    return image;
}

} // namespace badfitinput

using namespace badfitinput;

// Runs every image with every box size and pixel count, 3 x 6 x 4 = 72 rounds, through all fits.
// Each must return false or null, whichever of the inputs is the unusable one.
TEST(FitBadInput, NothingFitsAndNothingBreaks)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        // The flat image has no variation, the nan image makes every sum nan, and the 1 x 1 image
        // leaves all the peaks outside it.
        std::unique_ptr<TImage> image;
    } images[] = {{"flat", Filled(64, 64, 3.0f)}, {"nan", Filled(64, 64, nan)}, {"tiny", Filled(1, 1, 1.0f)}};
    // Negative, zero, even and very large sizes stand beside the ordinary 15, with which the image
    // itself must cause the refusal. 32767 is the largest short, so even adding one no longer fits
    // that type.
    const short boxes[] = {-5, 0, 4, 15, 257, 32767};
    const short pixels[] = {-1, 9, 10, 32767};

    TPeakList list;
    // The first two peaks are 4 pixels apart, which gives the double-peak fit a close pair. The
    // third has coordinates that no int can hold; converting them without a check is undefined in
    // C++.
    TPeak a(32, 32, 3.0f), b(36, 32, 3.0f), odd(nan, 1e30, nan);
    list.AddPeak(&a);
    list.AddPeak(&b);
    list.AddPeak(&odd);
    const TPeakArray array(&list, nullptr);

    for (const auto& im : images) {
        SCOPED_TRACE(im.name);
        for (short box : boxes)
            for (short px : pixels) {
                SCOPED_TRACE(testing::Message() << "box " << box << " pixels " << px);
                QString message;
                // A fresh copy in each round, so a fit that writes to its peak cannot change the
                // start of the next one.
                TPeak p = a;
                EXPECT_FALSE(FitGaussianToPeak(&p, im.image.get(), 10.0f, box, px, 10, 0, &message));
                std::unique_ptr<TPeakList> fitted;
                EXPECT_EQ(FitPeaksInPeakList(im.image.get(), &list, &fitted, 10.0f, box, px, 10, 0, &message),
                          nullptr);
                EXPECT_EQ(FitPeaksInPeakArray(im.image.get(), &array, 10.0f, box, px, 10, 0, &message), nullptr);
                EXPECT_EQ(FitDoublePeaks(im.image.get(), &array, 10.0f, box, px, 10, 10, true, 2, 2, &message),
                          nullptr);
                EXPECT_EQ(FitDonuts(im.image.get(), &array, 10.0f, box, 10, &message), nullptr);
                EXPECT_EQ(FitEllipticalGaussians(im.image.get(), &list, &fitted, 10.0f, box, px, 10, &message),
                          nullptr);
                EXPECT_EQ(FitPeaksOnProfile(im.image.get(), &list, &fitted, 10.0f, box, px, 10, 0, &message),
                          nullptr);
            }
    }
    // Null images and lists.
    QString message;
    std::unique_ptr<TPeakList> fitted;
    // The sizes are ordinary from here on, so they are no reason for a refusal. The elliptical fit
    // gets an image but no list; the other calls get no image.
    EXPECT_EQ(FitPeaksInPeakList(nullptr, &list, &fitted, 10.0f, 15, 20, 10, 0, &message), nullptr);
    EXPECT_EQ(FitEllipticalGaussians(images[0].image.get(), nullptr, &fitted, 10.0f, 25, 100, 10, &message), nullptr);
    EXPECT_EQ(FitPeaksOnProfile(nullptr, &list, &fitted, 10.0f, 25, 10, 10, 0, &message), nullptr);
    EXPECT_EQ(FitDonuts(nullptr, &array, 10.0f, 15, 10, &message), nullptr);
}
