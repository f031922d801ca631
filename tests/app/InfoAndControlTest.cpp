/*
 * Checks the texts of the info window and the slider mapping of the image-control window. Pixel
 * values go in through free functions and are read back from a TInfoWindow, which has to exist
 * before those calls.
 */
#include "app/floating/ImageControlWindow.h"
#include "app/floating/InfoWindow.h"
#include <gtest/gtest.h>

TEST(InfoWindowTexts, NumbersAndRepaintOnlyOnChange)
{
    EXPECT_EQ(FormatNumber(12.0), QStringLiteral("12"));
    EXPECT_EQ(FormatNumber(0.001234), QStringLiteral("1.2340e-03"));
    EXPECT_EQ(FormatNumber(0.5), QStringLiteral("0.500000"));
    EXPECT_EQ(FormatNumber(12.5), QStringLiteral("12.5000"));
    EXPECT_EQ(FormatNumber(1234.5), QStringLiteral("1234.50"));
    // A whole number keeps all its digits even when large, while the same size with a fraction
    // switches to an exponent.
    EXPECT_EQ(FormatNumber(2.5e6), QStringLiteral("2500000"));
    EXPECT_EQ(FormatNumber(2500000.5), QStringLiteral("2.5000e+06"));
    TInfoWindow info;
    ShowPixelInfo(3, 4, 1.5f);
    EXPECT_EQ(info.PixelText(), QStringLiteral("x = 3, y = 4\nval = 1.5000"));
    ShowComplexPixelInfo(1, 2, 3.0f, 4.0f, 1);
    // The modulus is sqrt(9 + 16) = 5 and the phase atan2(4, 3) = 0.927 radians.
    EXPECT_EQ(info.PixelText(), QStringLiteral("x = 1, y = 2\nModulus = 5\namp = 5,phs = 0.927"));
    const int before = info.RepaintRequests();
    EXPECT_TRUE(info.SetObjectText(QStringLiteral("peak")));
    EXPECT_FALSE(info.SetObjectText(QStringLiteral("peak")));
    // Two calls add one request, because the repeated text returns false before asking for a
    // repaint.
    EXPECT_EQ(info.RepaintRequests(), before + 1);
}

TEST(ImageControl, SliderMapping)
{
    EXPECT_EQ(ContrastToSlider(1.0f), 50);
    EXPECT_EQ(ContrastToSlider(1.3f), 58);
    EXPECT_NEAR(SliderToContrast(50, false), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(SliderToContrast(0, false), 0.0f);
    EXPECT_LT(SliderToContrast(59, true), 0.0f);
    EXPECT_EQ(BrightnessToSlider(0.5f), 50);
    TImageControlWindow w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Image Control"));
    w.contrastChanged(80); // no image followed: nothing changes
    EXPECT_FLOAT_EQ(w.contrast, 1.0f);
    EXPECT_EQ(qRed(w.colorScale[7]), 7);
}
