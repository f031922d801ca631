// Images of fixed size and magnification: how many cells cover the extent,
// which square is cut, refused settings, and the finished image's size.
#include <gtest/gtest.h>

#include "image/TArray.h"
#include "simulation/engine/FixedSizeImage.h"
#include "simulation/engine/TSImage.h"

namespace {

TEST(FixedSizeImage, RepeatsCoverTheExtent)
{
    struct Case {
        int size;
        float magnification;
        double width, height, gamma;
        int nx, ny;
    };
    const Case cases[] = {
        {512, 0.2f, 4, 4, 90, 26, 26},      // 102.4 A over 4 A cells
        {512, 0.2f, 4, 4, 120, 26, 30},     // the height across the oblique cell is 4 sin 120
        {64, 0.01f, 40, 40, 90, 1, 1},      // a cell larger than the extent is shown once, never 0 times
        {100, 0.5f, 10, 20, 90, 5, 3},      // 2.5 rounds away from zero
    };
    for (const Case& c : cases) {
        int nx = 0, ny = 0;
        QString error;
        ASSERT_TRUE(FixedImageRepeats(c.size, c.magnification, c.width, c.height, c.gamma, nx, ny, error));
        EXPECT_EQ(nx, c.nx) << c.size << " " << c.gamma;
        EXPECT_EQ(ny, c.ny) << c.size << " " << c.gamma;
    }
}

TEST(FixedSizeImage, UnusableSettingsAreRefused)
{
    QString error;
    int nx = 0, ny = 0;
    EXPECT_FALSE(CheckFixedImageSettings(0, 0.2f, error));
    EXPECT_TRUE(error.contains("image size"));
    EXPECT_FALSE(CheckFixedImageSettings(-5, 0.2f, error));
    EXPECT_FALSE(CheckFixedImageSettings(512, 0.0f, error));
    EXPECT_TRUE(error.contains("magnification"));
    EXPECT_FALSE(CheckFixedImageSettings(512, std::nanf(""), error));
    EXPECT_FALSE(FixedImageRepeats(512, 0.2f, 0, 4, 90, nx, ny, error));
    EXPECT_TRUE(CheckFixedImageSettings(512, 0.2f, error));
}

TEST(FixedSizeImage, SquareCut)
{
    EXPECT_EQ(FixedImageSquare(100, 60, 1, 1), QRect(20, 0, 60, 60));
    EXPECT_EQ(FixedImageSquare(60, 100, 1, 1), QRect(0, 20, 60, 60));
    EXPECT_EQ(FixedImageSquare(100, 60, 2, 1), QRect(0, 0, 60, 60));
    EXPECT_EQ(FixedImageSquare(64, 64, 1, 1), QRect(0, 0, 64, 64));
}

TEST(FixedSizeImage, MadeFromACellImage)
{
    TArray cell(16, 8, TArray::kReal);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            cell.At(x, y)[0] = float(x + 16 * y);
    TSImage image(cell, 90.0f);
    image.SetScale(0.25f, 0.25f);  // a 4 x 2 A cell
    QString error;
    auto fixed = MakeFixedSizeImage(image, 64, 0.2f, error);  // 12.8 A: 3 x 6 cells, 48 x 48 pixels
    ASSERT_TRUE(fixed) << error.toStdString();
    EXPECT_EQ(fixed->Width(), 64);
    EXPECT_EQ(fixed->Height(), 64);
    EXPECT_FALSE(MakeFixedSizeImage(image, 0, 0.2f, error));
}

} // namespace
