// Repainting the picture through an edited colour-index table.
#include <gtest/gtest.h>

#include "ImageTestHelpers.h"

using imagetest::Ramp4x4;

TEST(ImageDisplay, RemapFollowsTheEditedIndexTable)
{
    TImage image = Ramp4x4(); // 0..15
    image.BuildDisplayImage(true);
    int histogram[32];
    std::copy(image.LevelHistogram(), image.LevelHistogram() + 32, histogram);
    int* lookup = image.LookupTable();
    for (int i = 0; i < 256; ++i)
        lookup[i] = 255 - i;
    image.RemapDisplayColors();
    const QImage* picture = image.GetDisplayPicture();
    EXPECT_EQ(picture->pixelIndex(0, 0), 255);
    EXPECT_EQ(picture->pixelIndex(3, 3), 0);
    EXPECT_EQ(picture->pixelIndex(1, 1), 255 - 85);
    // Levels and histogram are left as they were.
    EXPECT_FLOAT_EQ(image.BlackLevel(), 0.0f);
    EXPECT_FLOAT_EQ(image.WhiteLevel(), 15.0f);
    EXPECT_TRUE(std::equal(histogram, histogram + 32, image.LevelHistogram()));

    // Only the low byte of an entry reaches the picture.
    lookup[0] = 0x1FF;
    image.RemapDisplayColors();
    EXPECT_EQ(picture->pixelIndex(0, 0), 0xFF);
}

TEST(ImageDisplay, RemapBuildsAMissingPicture)
{
    TImage image = Ramp4x4();
    ASSERT_EQ(image.GetDisplayPicture(), nullptr);
    image.RemapDisplayColors();
    ASSERT_NE(image.GetDisplayPicture(), nullptr);
    EXPECT_EQ(image.GetDisplayPicture()->pixelIndex(3, 3), 255);
}
