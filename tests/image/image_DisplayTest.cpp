// Display mapping: levels, level table, palettes, the indexed picture and
// oblique cells.
#include <gtest/gtest.h>

#include <QColor>
#include <cmath>

#include "ImageTestHelpers.h"
#include "core/TListener.h"

using imagetest::Ramp4x4;
using imagetest::RealImage;

TEST(ImageDisplay, RampLevelsAndPicture)
{
    TImage image = Ramp4x4();
    image.BuildDisplayImage(true);
    EXPECT_FLOAT_EQ(image.BlackLevel(), 0.0f);
    EXPECT_FLOAT_EQ(image.WhiteLevel(), 15.0f);
    const QImage* picture = image.GetDisplayPicture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->format(), QImage::Format_Indexed8);
    EXPECT_EQ(picture->size(), QSize(4, 4));
    EXPECT_EQ(picture->pixelIndex(0, 0), 0);
    EXPECT_EQ(picture->pixelIndex(3, 3), 255);
    // The ramp holds 0 to 15 row by row, so pixel (1, 1) is 5 and its level is a whole number that
    // no rounding can blur.
    EXPECT_EQ(picture->pixelIndex(1, 1), 85); // 5 / 15 * 255
    EXPECT_EQ(picture->color(200), qRgb(200, 200, 200));
    // Each of the 16 pixels must fall into one of the 32 bins, whatever the bin limits are.
    int total = 0;
    for (int i = 0; i < 32; ++i)
        total += image.LevelHistogram()[i];
    EXPECT_EQ(total, 16);
    // Rebuilding counts one picture, not two.
    image.BuildDisplayImage(true);
    total = 0;
    for (int i = 0; i < 32; ++i)
        total += image.LevelHistogram()[i];
    EXPECT_EQ(total, 16);
}

TEST(ImageDisplay, HalfLevelRoundsAwayFromZero)
{
    // The middle pixel gives 7.5 / 15 * 255 = 127.5, which a plain cast to int would turn into
    // 127.
    TImage image = RealImage(3, 1, [](int x, int) { return float(x) * 7.5f; }); // 0, 7.5, 15
    image.BuildDisplayImage(true);
    EXPECT_EQ(image.GetDisplayPicture()->pixelIndex(1, 0), 128);
}

TEST(ImageDisplay, CrossHairSurveyUsesCentreRowAndColumn)
{
    TImage image = Ramp4x4();
    // The survey looks at row 2, with 8 to 11, and column 2, with 2, 6, 10 and 14. The range is
    // therefore 2 to 14, and the true extremes 0 and 15, which lie in the corners, are missed.
    image.SetSurveyMode(kCrossHair);
    image.UpdateDisplayRange();
    EXPECT_FLOAT_EQ(image.CrossRange()[0], 2.0f);
    EXPECT_FLOAT_EQ(image.CrossRange()[1], 14.0f);
    EXPECT_FLOAT_EQ(image.BlackLevel(), 2.0f);
    EXPECT_FLOAT_EQ(image.WhiteLevel(), 14.0f);
    EXPECT_EQ(image.GetSurveyMode(), kCrossHair);
}

TEST(ImageDisplay, LevelTableFromContrastAndBrightness)
{
    TImage image = Ramp4x4();
    struct Case {
        float c, b;
        int at0, at100, at255;
    };
    // At brightness 0.5 the rows with non-zero contrast fit c * (i - 127.5) + 127.5, rounded and
    // clamped to 0..255: contrast 2 at 100 gives 72.5, so 73. Contrast 0 does not follow this and
    // yields 255 throughout.
    const Case cases[] = {{1.0f, 0.5f, 0, 100, 255}, {-1.0f, 0.5f, 255, 155, 0}, {0.0f, 0.5f, 255, 255, 255},
                          {2.0f, 0.5f, 0, 73, 255}};
    for (const Case& c : cases) {
        image.SetContrastBrightness(c.c, c.b);
        image.BuildLevelTable();
        EXPECT_EQ(image.LookupTable()[0], c.at0) << c.c;
        EXPECT_EQ(image.LookupTable()[100], c.at100) << c.c;
        EXPECT_EQ(image.LookupTable()[255], c.at255) << c.c;
    }
    image.SetContrastBrightness(-1.0f, 0.5f);
    image.BuildLevelTable();
    // Checking all 256 entries of the inverted table catches an offset of one that the three
    // samples above could miss in between.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(image.LookupTable()[i], 255 - i);
}

TEST(ImageDisplay, ConstantImageShowsOneLevel)
{
    TImage image = RealImage(5, 4, [](int, int) { return 3.0f; });
    // The cross-hair mode is set on purpose: finding no range, the build has to fall back to
    // surveying the entire image, and the mode reads back changed.
    image.SetSurveyMode(kCrossHair);
    image.BuildDisplayImage(true);
    EXPECT_EQ(image.GetSurveyMode(), kEntireImage);
    EXPECT_FLOAT_EQ(image.BlackLevel(), image.WhiteLevel());
    // Black and white levels coincide, so there is no range to divide by. The single level is 0 by
    // default and 255 once the flat image colour is switched on.
    EXPECT_EQ(image.GetDisplayPicture()->pixelIndex(2, 2), 0);
    EXPECT_EQ(image.LevelHistogram()[0], 20);
    image.SetFlatImageColor(true);
    image.BuildDisplayImage(true);
    EXPECT_EQ(image.GetDisplayPicture()->pixelIndex(2, 2), 255);
}

TEST(ImageDisplay, WideRangeSwitchesToLogarithmicDisplay)
{
    // One pixel of two million among values up to 7 would press the others into a single level on
    // a linear scale.
    TImage image = RealImage(8, 8, [](int x, int y) { return (x == 1 && y == 1) ? 2000000.0f : float(x); });
    image.UpdateDisplayRange();
    EXPECT_TRUE(image.IsFourier());
    ASSERT_NE(image.GetDisplayArray(), nullptr);
    // The display array holds log(1 + value): 2000000 becomes log(2000001), and 0 becomes log(1) =
    // 0 instead of minus infinity. IsFourier reports true although no transform was made.
    EXPECT_NEAR(*image.GetDisplayArray()->At(1, 1), std::log(2000001.0f), 1e-4);
    EXPECT_NEAR(*image.GetDisplayArray()->At(0, 0), 0.0f, 1e-6);
}

TEST(ImageDisplay, TransformLeavesTheCentreOutOfTheMaximum)
{
    // All pixels are positive, so the zero frequency, which holds their sum, outweighs the rest
    // and appears at the centre (8, 8).
    TImage image = RealImage(16, 16, [](int x, int y) { return 1.0f + 0.1f * float((x * 3 + y) % 4); });
    image.FFT();
    image.UpdateDisplayRange();
    const TArray* display = image.GetDisplayArray();
    ASSERT_NE(display, nullptr);
    const float centre = *display->At(8, 8);
    // Were the centre counted, white would be set by that one pixel and the rest of the spectrum
    // would look dark.
    EXPECT_LT(image.Maximum(), centre);
    EXPECT_FLOAT_EQ(image.WhiteLevel(), image.Maximum());
}

TEST(ImageDisplay, SetDisplayLevelsKeepsTheGivenLevels)
{
    TImage image = Ramp4x4();
    image.BuildDisplayImage(true);
    image.SetDisplayLevels(1.0f, 0.5f, 4.0f, 8.0f);
    EXPECT_FLOAT_EQ(image.BlackLevel(), 4.0f);
    EXPECT_FLOAT_EQ(image.WhiteLevel(), 8.0f);
    EXPECT_EQ(image.GetDisplayPicture()->pixelIndex(3, 0), 0);   // 3 below black
    EXPECT_EQ(image.GetDisplayPicture()->pixelIndex(2, 1), 128); // (6 - 4) / 4 = 0.5
    EXPECT_EQ(image.GetDisplayPicture()->pixelIndex(1, 2), 255);
    int total = 0;
    for (int i = 0; i < 32; ++i)
        total += image.LevelHistogram()[i];
    // Pixels below black and above white are clamped but still counted, so the sum remains 16.
    EXPECT_EQ(total, 16);
}

TEST(ImageDisplay, Palettes)
{
    TImage image = Ramp4x4();
    image.SetBlackBodyPalette();
    EXPECT_EQ(image.GetPaletteKind(), kBlackBodyPalette);
    const QList<QRgb>& bb = image.GetColorTable()->Colors();
    // Each row is an index followed by red, green and blue. The channels fill one after another,
    // rising by about 3 per index: red over the first third, green over the second, blue over the
    // last.
    const int rows[][4] = {{0, 0, 0, 0},       {42, 127, 0, 0},     {84, 255, 0, 0},    {127, 255, 127, 0},
                           {170, 255, 255, 0}, {212, 255, 255, 126}, {255, 255, 255, 255}};
    for (const auto& r : rows)
        EXPECT_EQ(bb[r[0]], qRgb(r[1], r[2], r[3])) << r[0];

    image.SetRainbowPalette();
    const QList<QRgb>& rb = image.GetColorTable()->Colors();
    // The hue goes once round the circle over 255 steps, so both ends are red, and 85 and 170, a
    // third and two thirds of the way, are green and blue.
    EXPECT_EQ(rb[0], qRgb(255, 0, 0));
    EXPECT_EQ(rb[255], qRgb(255, 0, 0));
    EXPECT_EQ(rb[85], qRgb(0, 255, 0));
    EXPECT_EQ(rb[170], qRgb(0, 0, 255));

    image.SetSpectrumPaletteWithBlack();
    EXPECT_EQ(image.GetPaletteKind(), kCustomPalette);
    EXPECT_EQ(image.GetColorTable()->Colors()[0], qRgb(0, 0, 0));
    EXPECT_EQ(image.GetColorTable()->Colors()[255], qRgb(255, 0, 0));

    image.BuildDisplayImage(true);
    // The picture already exists here, so a palette change has to reach its colour table without
    // another build.
    image.SetGrayScalePalette();
    EXPECT_EQ(image.GetDisplayPicture()->color(17), qRgb(17, 17, 17));

    // A colour count outside 1..256 copies nothing: every colour becomes 0.
    TRGB16Color white[300];
    // The array holds 300 entries so that a count of 257 stays within it and only the limit of 256
    // is tested.
    for (TRGB16Color& c : white)
        c = {65535, 65535, 65535};
    for (int count : {0, 257}) {
        // Starting from grey makes colour 17 non-zero beforehand. The expected 0u has a zero alpha
        // as well, unlike qRgb(0, 0, 0).
        image.SetGrayScalePalette();
        image.SetPaletteColors(white, count);
        ASSERT_EQ(image.GetColorTable()->Colors().size(), 256) << count;
        EXPECT_EQ(image.GetColorTable()->Colors()[17], 0u) << count;
        EXPECT_EQ(image.GetDisplayPicture()->color(17), 0u) << count;
    }
}

TEST(ImageDisplay, PaletteFromImageReadsItsScale)
{
    // Columns are colours and rows are red, green and blue, so a width of 2 gives two entries, and
    // the 256 at (1, 0) is the red of entry 1.
    TImage table = RealImage(2, 3, [](int x, int y) { return x == 1 && y == 0 ? 256.0f : 0.0f; });
    TImage image = Ramp4x4();
    image.SetPaletteFromImage(&table);
    EXPECT_EQ(image.GetPaletteKind(), kCustomPalette);
    EXPECT_EQ(image.GetColorTable()->Count(), 2);
    EXPECT_EQ(image.GetColorTable()->Entries()[1].red, 65535); // 256 is read as a fraction, clamped

    // Below 256 the values are scaled by 255 and rounded: 0.5 gives 128, not 127.
    TImage halves = RealImage(2, 3, [](int x, int y) { return x == 1 && y == 0 ? 200.0f : 0.5f; });
    image.SetPaletteFromImage(&halves);
    EXPECT_EQ(image.GetColorTable()->Entries()[0].green, 128);

    TImage twoRows = RealImage(2, 2, [](int, int) { return 1.0f; });
    const int kind = image.GetPaletteKind();
    image.SetGrayScalePalette();
    image.SetPaletteFromImage(&twoRows); // refused: no row for blue
    EXPECT_EQ(image.GetPaletteKind(), kGrayPalette);
    (void)kind;
}

namespace {
// Counts palette messages only. Other messages are accepted and ignored, so they cannot disturb
// the count.
struct PaletteListener : TListener {
    int heard = 0;
    bool HandleMessage(TMessage* m) override
    {
        if (m->code == TImage::kPaletteChanged)
            ++heard;
        return true;
    }
};
} // namespace

TEST(ImageDisplay, PaletteChangesAreBroadcast)
{
    TImage image = Ramp4x4();
    PaletteListener listener;
    image.AddListener(&listener);
    image.SetGrayScalePalette();
    image.SetBlackBodyPalette();
    // Exactly one message for each palette set after the listener was added.
    EXPECT_EQ(listener.heard, 2);
}

TEST(ImageDisplay, ObliquePictureFillsTheExtent)
{
    TImage image = RealImage(100, 50, [](int x, int y) { return float(x + y); });
    image.SetCellAngle(60.0f);
    image.BuildDisplayImage(true);
    const QImage* picture = image.GetDisplayPicture();
    ASSERT_NE(picture, nullptr);
    // The slanted cell needs 100 + 50 * cos 60 = 125 columns and 50 * sin 60 = 43.3, so 43 rows.
    EXPECT_EQ(picture->size(), QSize(125, 43));
    // Outside the parallelogram the maximum (white) is shown.
    EXPECT_EQ(picture->pixelIndex(0, 42), 255);
    EXPECT_EQ(picture->pixelIndex(0, 0), 0); // pixel (0, 0), the minimum

    // Degenerate cells are shown orthogonally instead of dividing by zero.
    for (float angle : {0.0f, 180.0f}) {
        // At 0 and 180 degrees the sine is 0 and the slanted picture would have no height; the
        // size stays that of the pixel grid.
        TImage flat = RealImage(10, 6, [](int x, int) { return float(x); });
        flat.SetCellAngle(angle);
        flat.BuildDisplayImage(true);
        ASSERT_NE(flat.GetDisplayPicture(), nullptr);
        EXPECT_EQ(flat.GetDisplayPicture()->size(), QSize(10, 6));
    }
}

TEST(ImageDisplay, DisplayWithoutWindowBuildsThePicture)
{
    TImage image = Ramp4x4();
    image.Display();
    EXPECT_TRUE(image.IsShown());
    ASSERT_NE(image.GetDisplayPicture(), nullptr);
    EXPECT_EQ(image.GetRect(), QRect(0, 0, 4, 4));
    const QImage frame = image.RenderFrame();
    EXPECT_EQ(frame.size(), QSize(4, 4));
    // Pixel (3, 3) holds the ramp's maximum of 15 and so comes out white through level and
    // palette.
    EXPECT_EQ(QColor(frame.pixel(3, 3)), QColor(255, 255, 255));
}
