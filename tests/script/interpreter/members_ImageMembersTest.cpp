// Image members against direct calls and loops over the pixels.
#include <gtest/gtest.h>

#include "support/DisplayListHost.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

#include "core/numerics/ScriptError.h"
#include "core/numerics/TString.h"
#include "core/TObjectHost.h"
#include "image/ImageCounters.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptException.h"
#include "script/interpreter/ScriptMembers.h"
#include "script/interpreter/TScriptVariable.h"
#include "ScriptValueTestSupport.h"

namespace members_image_test {



// Gives n repeatable values for a seed. They reach from -2 to 5, so negative values take part in
// the tests. The standard fixes the generator's sequence but not the distribution's arithmetic, so
// tests must compute their expectations from the returned vector and not write numbers down.
std::vector<float> Noise(std::size_t n, unsigned seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> d(-2.0f, 5.0f);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(g);
    return v;
}

// Wraps the values in a real float image owned by a named variable. The image receives just a
// pointer and the two sizes, so the vector has to hold at least w * h values, row after row.
TScriptVariable NamedImage(const char* name, int w, int h, const std::vector<float>& values)
{
    TScriptVariable r(name, kScriptImage);
    r.AdoptImage(new TImage(w, h, kPixelFloat32, values.data(), 90.0f));
    return r;
}


} // namespace members_image_test

using namespace members_image_test;
using namespace script_value_test_support;

TEST(ScriptImageMembers, QuestionsMatchThePixels)
{
    // Different width and height make a mix-up of the two axes visible.
    const int w = 10, h = 6;
    const std::vector<float> v = Noise(std::size_t(w) * h, 5);
    TScriptVariable img = NamedImage("img", w, h, v);

    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(img, "width")), float(w));
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(img, "GetHeight")), float(h));
    // One output is declared int and one number, to show that getsize fills both kinds.
    TScriptVariable ow("w", kScriptInt), oh("h", kScriptNumber);
    CallScriptMember(img, "getsize", {&ow, &oh}, {&ow, &oh});
    EXPECT_EQ(ow.Type(), kScriptInt); // an int output keeps its type
    EXPECT_EQ(ow.IntValue(), w);
    EXPECT_FLOAT_EQ(oh.NumberValue(), float(h));

    // The start value 0.0 is a double, which makes accumulate add in double precision. With 0.0f
    // the expected sum would carry float rounding of its own.
    const double sum = std::accumulate(v.begin(), v.end(), 0.0);
    const double mean = sum / v.size();
    double var = 0.0;
    for (float x : v)
        var += (x - mean) * (x - mean);
    // The variance divides by the number of pixels and not by one less, and the members are
    // expected to do the same.
    var /= v.size();
    // The position is an index into the rows laid end to end. In this image of width 10, index 37
    // would be x = 37 % 10 = 7 and y = 37 / 10 = 3.
    const auto maxAt = std::max_element(v.begin(), v.end()) - v.begin();
    EXPECT_NEAR(GetNumberArgument(CallScriptMember(img, "mean")), mean, 1e-5);
    EXPECT_NEAR(GetNumberArgument(CallScriptMember(img, "sum")), sum, 1e-3);
    EXPECT_NEAR(GetNumberArgument(CallScriptMember(img, "sigma")), std::sqrt(var), 1e-4);
    EXPECT_NEAR(GetNumberArgument(CallScriptMember(img, "variance")), var, 1e-4);
    // The image keeps what was measured, for whoever reads its statistics next.
    EXPECT_NEAR(img.Image()->Mean(), mean, 1e-5);
    EXPECT_NEAR(img.Image()->StandardDeviation(), std::sqrt(var), 1e-4);
    // A second image starts without measurements, so the mean found after sum and the deviation
    // found after stdv come from those calls and not from the ones above.
    TScriptVariable fresh = NamedImage("fresh", w, h, v);
    CallScriptMember(fresh, "sum");
    EXPECT_NEAR(fresh.Image()->Mean(), mean, 1e-5);
    CallScriptMember(fresh, "stdv");
    EXPECT_NEAR(fresh.Image()->StandardDeviation(), std::sqrt(var), 1e-4);
    TScriptVariable mx("x", kScriptNumber), my("y", kScriptNumber);
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(img, "max", {&mx, &my}, {&mx, &my})), v[std::size_t(maxAt)]);
    EXPECT_FLOAT_EQ(mx.NumberValue(), float(maxAt % w));
    EXPECT_FLOAT_EQ(my.NumberValue(), float(maxAt / w));
    EXPECT_EQ(CallScriptMember(img, "getname").String()->ToQString(), QStringLiteral("img")); // an unnamed image takes the variable's
}

TEST(ScriptImageMembers, MedianSkipsOnlyLeadingZeros)
{
    // The median of the sorted values, past the zeros that lead them when asked.
    auto expected = [](std::vector<float> v, bool ignoreZeros) {
        // Sorting puts zeros in front of positive values but behind negative ones. If the smallest
        // value is negative, the loop below stops at once and skips nothing.
        std::sort(v.begin(), v.end());
        std::size_t s = 0;
        while (ignoreZeros && s < v.size() && v[s] == 0.0f)
            ++s;
        // k values remain from index s on, and i is their upper middle. With s = 2 and k = 4 the
        // values stand at 2 to 5, i is 4, and the median is the mean of entries 3 and 4. With k =
        // 5 it is entry 4 alone.
        const std::size_t k = v.size() - s, i = s + k / 2;
        return k % 2 ? double(v[i]) : 0.5 * (double(v[i - 1]) + double(v[i]));
    };
    const int w = 9, h = 5;
    std::vector<float> mixed = Noise(std::size_t(w) * h, 8); // from -2 to 5
    // Every third of the 45 values becomes zero, 15 in total, enough to move the median when they
    // are skipped.
    for (std::size_t i = 0; i < mixed.size(); i += 3)
        mixed[i] = 0.0f;
    // The absolute values keep the zeros but remove the negatives, so here the zeros do lead the
    // sorted list.
    std::vector<float> positive = mixed;
    for (float& x : positive)
        x = std::abs(x);
    TScriptVariable one = ScriptNumber(1.0f);
    // Both sets go through both forms of the call, so the argument is tested where it matters and
    // where it must change nothing.
    for (const auto& v : {mixed, positive}) {
        TScriptVariable img = NamedImage("img", w, h, v);
        EXPECT_NEAR(GetNumberArgument(CallScriptMember(img, "median")), expected(v, false), 1e-6);
        EXPECT_NEAR(GetNumberArgument(CallScriptMember(img, "median", {&one})), expected(v, true), 1e-6);
    }
    // with a negative value the zeros do not lead: median(1) is the plain median
    EXPECT_EQ(expected(mixed, true), expected(mixed, false));
    // Guards the test data: if both medians were equal here, the checks in the loop could not tell
    // whether the argument was obeyed. With 15 zeros in front, the plain median is the 23rd of 45
    // values, the other the mean of the middle two of the remaining 30.
    EXPECT_NE(expected(positive, true), expected(positive, false));
}

TEST(ScriptImageMembers, PixelsInsideTheImageOnly)
{
    const int w = 10, h = 4;
    const std::vector<float> v = Noise(std::size_t(w) * h, 6);
    TScriptVariable img = NamedImage("img", w, h, v);
    TScriptVariable x = ScriptNumber(3.0f), y = ScriptNumber(2.0f);
    // Column 3 of row 2 in an image of width 10 is entry 2 * 10 + 3 = 23.
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(img, "getpixel", {&x, &y})), v[2 * w + 3]);
    TScriptVariable half = ScriptNumber(3.5f);
    // pixel interpolates where getpixel rounds: x = 3.5 gives the mean of entries 23 and 24.
    EXPECT_NEAR(GetNumberArgument(CallScriptMember(img, "pixel", {&half, &y})), 0.5f * (v[2 * w + 3] + v[2 * w + 4]), 1e-5);

    // 9.6 rounds to 10: outside a 10-wide image.
    TScriptVariable edge = ScriptNumber(9.6f), zero = ScriptNumber(0.0f);
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(img, "getpixel", {&edge, &zero}); }), QStringLiteral("Pixel [10,0] is not within image"));
    // 9.4 rounds to 9: the last column, read without going past it.
    TScriptVariable last = ScriptNumber(9.4f);
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(img, "getpixel", {&last, &zero})), v[9]);
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(img, "getpixel", {&x}); }),
              QStringLiteral("Wrong number of arguments to 'GetPixel(number x,number y)'"));

    // -0.6 rounds to -1 and is refused. Cutting off the fraction would give 0 and write into the
    // first column.
    TScriptVariable value = ScriptNumber(42.0f), minus = ScriptNumber(-0.6f);
    CallScriptMember(img, "setpixel", {&x, &y, &value});
    // 42 has an exact float form and is stored unchanged, so plain equality holds.
    EXPECT_EQ(img.Image()->GetData()[2 * w + 3], 42.0f);
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(img, "setpixel", {&minus, &y, &value}); }),
              QStringLiteral("Pixel [-1,2] is not within image"));
}

TEST(ScriptImageMembers, ChangesMatchDirectCalls)
{
    const int w = 16, h = 12;
    const std::vector<float> v = Noise(std::size_t(w) * h, 7);
    // Pairs a member's name with the direct call that must give the same pixels.
    struct Case {
        const char* member;
        std::function<void(TImage&)> direct;
    };
    // shiftorigin moves by plus half the size, (8, 6) here, and shift without arguments by minus
    // half the size.
    const Case cases[] = {
        {"fft", [](TImage& i) { i.FFT(); }},
        {"Transpose", [](TImage& i) { i.Transpose(); }},
        {"fliphorizontal", [](TImage& i) { i.FlipHorizontal(); }},
        {"rotateleft", [](TImage& i) { i.RotateLeft(); }},
        {"smooth", [](TImage& i) { i.Smooth(); }},
        {"exp", [](TImage& i) { i.exp(); }},
        {"shiftorigin", [](TImage& i) { i.Shift(float(16 / 2), float(12 / 2)); }},
        {"shift", [](TImage& i) { i.Shift(-float(16 / 2), -float(12 / 2)); }},
    };
    for (const Case& c : cases) {
        // Members change the image in place, so both sides start again from the same values for
        // each case.
        TScriptVariable img = NamedImage("img", w, h, v);
        TImage direct(w, h, kPixelFloat32, v.data(), 90.0f);
        CallScriptMember(img, c.member);
        c.direct(direct);
        // The shape is checked before the pixels because the loop below takes its count from the
        // direct image and reads as many values from the other. Transpose and rotateleft turn 16 x
        // 12 into 12 x 16, and fft makes the image complex.
        ASSERT_EQ(img.Image()->Width(), direct.Width()) << c.member;
        ASSERT_EQ(img.Image()->IsComplex(), direct.IsComplex()) << c.member;
        // The count is in floats, not pixels, so for a complex image both parts of each pixel are
        // compared.
        const int n = direct.GetArray()->FloatCount();
        for (int i = 0; i < n; ++i)
            ASSERT_FLOAT_EQ(img.Image()->GetData()[i], direct.GetData()[i]) << c.member << " at " << i;
    }

    // Element functions by formula.
    TScriptVariable img = NamedImage("img", w, h, v);
    // The order matters: abs removes the negative values before sqrt sees them. A pixel of -1.44
    // becomes 1.44, then 1.2, and pow with 3 makes it 1.728.
    CallScriptMember(img, "abs");
    CallScriptMember(img, "sqrt");
    TScriptVariable p = ScriptNumber(3.0f);
    CallScriptMember(img, "pow", {&p});
    for (std::size_t i = 0; i < v.size(); ++i)
        EXPECT_NEAR(img.Image()->GetData()[i], std::pow(std::sqrt(std::fabs(v[i])), 3.0f), 1e-4);

    // After fft the variable holds a complex image; ifft brings back a real
    // image, counted as one.
    TScriptVariable spectrum = NamedImage("s", w, h, v);
    // The starting count is taken once the image exists, so images still alive from above cancel
    // out in the differences.
    const std::int64_t realBytes = ImageMemory();
    CallScriptMember(spectrum, "fft");
    EXPECT_EQ(spectrum.Type(), kScriptComplexImage);
    // The complex image needs a second float for each pixel: 16 * 12 * 4 = 768 bytes more.
    EXPECT_EQ(ImageMemory() - realBytes, std::int64_t(w) * h * 4);
    CallScriptMember(spectrum, "ifft");
    EXPECT_EQ(spectrum.Type(), kScriptImage);
    EXPECT_FALSE(spectrum.Image()->IsComplex());
    EXPECT_EQ(ImageMemory(), realBytes);
    // The pair of transforms must return the original values without a leftover scale factor; the
    // tolerance covers rounding.
    for (std::size_t i = 0; i < v.size(); ++i)
        EXPECT_NEAR(spectrum.Image()->GetData()[i], v[i], 1e-4);
}

TEST(ScriptImageMembers, BadArgumentsAreRefusedBeforeAnythingChanges)
{
    const std::vector<float> v = Noise(8 * 8, 8);
    TScriptVariable img = NamedImage("img", 8, 8, v);
    // These are proper numbers, so they pass as arguments; what must be refused is the size or
    // factor they would lead to.
    TScriptVariable zero = ScriptNumber(0.0f), negative = ScriptNumber(-5.0f), huge = ScriptNumber(1e6f);
    // For these calls it matters that the run stops with some message; the wording is left open.
    EXPECT_FALSE(ScriptStopMessage([&] { CallScriptMember(img, "resize", {&zero}); }).isEmpty());
    EXPECT_FALSE(ScriptStopMessage([&] { CallScriptMember(img, "resize", {&negative, &negative}); }).isEmpty());
    EXPECT_FALSE(ScriptStopMessage([&] { CallScriptMember(img, "resize", {&huge, &huge}); }).isEmpty());
    EXPECT_FALSE(ScriptStopMessage([&] { CallScriptMember(img, "padwithzero", {&negative, &negative}); }).isEmpty());
    EXPECT_FALSE(ScriptStopMessage([&] { CallScriptMember(img, "oversample", {&zero}); }).isEmpty());
    // After five refused calls the image still has its old width.
    EXPECT_EQ(img.Image()->Width(), 8);

    // This table has the three rows but is 16 wide instead of 256.
    TScriptVariable small = NamedImage("t", 16, 3, Noise(48, 9));
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(img, "setclut", {&small}); }),
              QStringLiteral("The colour table must be a real image 256 wide with red, green and blue rows"));

    // An image of height 1 counts as one-dimensional, which sobel refuses.
    TScriptVariable row = NamedImage("r", 8, 1, Noise(8, 10));
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(row, "sobel"); }), QStringLiteral("Operation not allowed on 1-D Images"));
    // The message gives the name in small letters, however the call was written.
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(img, "Xyz"); }), QStringLiteral("xyz is not a member function of class Image"));
    // An argument slot the call did not fill reads as "arg".
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(img, "butterworth"); }),
              QStringLiteral("Variable 'arg' is expected to be of type NUMBER"));

    TScriptVariable resized = NamedImage("img", 8, 8, v);
    // A single argument to resize is a percentage for both directions: 50 percent of 8 is 4.
    TScriptVariable fifty = ScriptNumber(50.0f);
    CallScriptMember(resized, "resize", {&fifty});
    EXPECT_EQ(resized.Image()->Width(), 4);
    EXPECT_EQ(resized.Image()->Height(), 4);
}

namespace members_image_test {

// A window's display list without a window: enough for the peak members.
using PeakHost = testsupport::DisplayListHost;

} // namespace members_image_test

TEST(ScriptImageMembers, PeakListsOfTheImageWindow)
{
    // The host is declared before the image variable, so it is destroyed after it and outlives the
    // time it serves as the image's window.
    PeakHost host;
    TScriptVariable img = NamedImage("img", 8, 8, Noise(64, 12));
    img.Image()->SetWindow(&host);
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(img, "haspeaklist")), 0.0f);
    // Without peaks the answer holds no value at all, not an empty image.
    EXPECT_FALSE(CallScriptMember(img, "getpeaklist").HoldsValue());

    // Two peaks as rows of x, y and value: (1, 2, 3) and (4, 5, 6).
    const float rows[] = {1, 2, 3, 4, 5, 6};
    TScriptVariable table("t", kScriptImage);
    table.AdoptImage(new TImage(3, 2, kPixelFloat32, rows, 90.0f));
    CallScriptMember(img, "addpeaklist", {&table});
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(img, "HasPeakList")), 1.0f);
    const TScriptVariable back = CallScriptMember(img, "getpeaklist");
    // The result is dereferenced below, so a missing image has to end the test here.
    ASSERT_NE(back.Image(), nullptr);
    EXPECT_EQ(back.Image()->GetName(), QStringLiteral("PeakList"));
    ASSERT_EQ(back.Image()->Height(), 2);
    // The newest peak stands at the head of the list.
    EXPECT_EQ(back.Image()->GetPixelValue(0, 0), 4.0f);
    // The peaks come back in reverse order: row 0 starts with the 4 of the peak added last, and
    // row 1 ends with the 3 of the first one.
    EXPECT_EQ(back.Image()->GetPixelValue(2, 1), 3.0f);

    // Two columns leave no room for the value, so the table is refused.
    TScriptVariable narrow("n", kScriptImage);
    narrow.AdoptImage(new TImage(2, 2, kPixelFloat32, rows, 90.0f));
    EXPECT_EQ(ScriptStopMessage([&] { CallScriptMember(img, "addpeaklist", {&narrow}); }),
              QStringLiteral("AddPeakList takes a real image at least 3 wide (x, y, value rows)"));
    EXPECT_FLOAT_EQ(GetNumberArgument(CallScriptMember(img, "haslattice")), 0.0f);
    img.Image()->SetWindow(nullptr); // the variable deletes it again
}

// atan2 turns the values into angles: the contrast set for the old values goes.
TEST(ScriptImageMembers, Atan2ResetsTheLevels)
{
    TScriptVariable img = NamedImage("img", 4, 4, Noise(16, 3));
    img.Image()->MakeComplex();
    // Both settings differ from the 1 and 0.5 expected afterwards; otherwise a missing reset would
    // not show.
    img.Image()->SetContrastBrightness(3.0f, 0.2f);
    CallScriptMember(img, "atan2");
    EXPECT_FALSE(img.Image()->IsComplex());
    EXPECT_FLOAT_EQ(img.Image()->Contrast(), 1.0f);
    EXPECT_FLOAT_EQ(img.Image()->Brightness(), 0.5f);
}

// applyfocusplate acts only with a real plate on a complex wave and takes a
// separate y sampling as its fourth argument; arguments past the fourth are
// not read.
TEST(ScriptImageMembers, FocusPlateNeedsAComplexWaveAndTakesBothSamplings)
{
    const std::vector<float> v = Noise(64, 11);
    TScriptVariable real = NamedImage("real", 8, 8, v);
    TScriptVariable plate = NamedImage("plate", 8, 8, std::vector<float>(64, 100.0f));
    TScriptVariable kv = ScriptNumber(300.0f), sx = ScriptNumber(0.2f), sy = ScriptNumber(0.2f), other = ScriptNumber(0.5f);
    // A real image is not an error for this member: the call returns quietly and changes nothing.
    EXPECT_NO_THROW(CallScriptMember(real, "applyfocusplate", {&plate}));
    EXPECT_FALSE(real.Image()->IsComplex());
    EXPECT_EQ(std::vector<float>(real.Image()->GetData(), real.Image()->GetData() + 64), v); // left as it was

    // Makes a fresh complex wave from the same values for each call, since the member changes its
    // image in place. 64 pixels give 128 floats.
    auto wave = [&] {
        TScriptVariable w = NamedImage("w", 8, 8, v);
        w.Image()->MakeComplex();
        return w;
    };
    TScriptVariable three = wave(), four = wave(), five = wave(), oblong = wave();
    CallScriptMember(three, "applyfocusplate", {&plate, &kv, &sx});
    CallScriptMember(four, "applyfocusplate", {&plate, &kv, &sx, &sy});
    ASSERT_NO_THROW(CallScriptMember(five, "applyfocusplate", {&plate, &kv, &sx, &sy, &other}));
    CallScriptMember(oblong, "applyfocusplate", {&plate, &kv, &sx, &other});
    // The largest difference over the 128 floats, for three pairs: without and with an equal y
    // sampling, without and with a fifth argument, and with equal against different y sampling.
    double same = 0, extra = 0, differs = 0;
    for (int i = 0; i < 128; ++i) {
        same = std::max(same, double(std::abs(three.Image()->GetData()[i] - four.Image()->GetData()[i])));
        extra = std::max(extra, double(std::abs(four.Image()->GetData()[i] - five.Image()->GetData()[i])));
        differs = std::max(differs, double(std::abs(three.Image()->GetData()[i] - oblong.Image()->GetData()[i])));
    }
    EXPECT_LT(same, 1e-6);
    EXPECT_LT(extra, 1e-6);
    // This is the counterpart to the two checks above: a member that ignored the y sampling
    // altogether would pass those but fail here.
    EXPECT_GT(differs, 1e-3);

    // shiftwavefocus reads its arguments alike.
    TScriptVariable focus = ScriptNumber(200.0f);
    TScriptVariable shiftedFour = wave(), shiftedFive = wave();
    CallScriptMember(shiftedFour, "shiftwavefocus", {&focus, &kv, &sx, &sy});
    ASSERT_NO_THROW(CallScriptMember(shiftedFive, "shiftwavefocus", {&focus, &kv, &sx, &sy, &other}));
    // Both calls get the same four arguments that count, so the results must agree exactly,
    // without a tolerance.
    EXPECT_EQ(std::vector<float>(shiftedFour.Image()->GetData(), shiftedFour.Image()->GetData() + 128),
              std::vector<float>(shiftedFive.Image()->GetData(), shiftedFive.Image()->GetData() + 128));
}

// Without sampling arguments the wave's own x scale is the sampling, also on a
// pixel-calibrated image; a real wave is shifted as one with zero phase.
TEST(ScriptImageMembers, ShiftWaveFocusTakesTheImageScaleAndRealWaves)
{
    const std::vector<float> v = Noise(64, 5);
    TScriptVariable focus = ScriptNumber(200.0f), kv = ScriptNumber(300.0f), scale = ScriptNumber(0.7f);
    // Builds waves that differ only in whether they were made complex beforehand; the scale of 0.7
    // is the same one that is passed explicitly below.
    auto wave = [&](bool complex) {
        TScriptVariable w = NamedImage("w", 8, 8, v);
        w.Image()->SetScale(0.7f, 0.7f);
        if (complex)
            w.Image()->MakeComplex();
        return w;
    };
    TScriptVariable byDefault = wave(true), given = wave(true), real = wave(false);
    CallScriptMember(byDefault, "shiftwavefocus", {&focus, &kv});
    CallScriptMember(given, "shiftwavefocus", {&focus, &kv, &scale});
    ASSERT_NO_THROW(CallScriptMember(real, "shiftwavefocus", {&focus, &kv}));
    // A real image of 64 pixels holds just 64 floats. The comparison below reads 128, so the image
    // must have become complex before it goes on.
    ASSERT_TRUE(real.Image()->IsComplex());
    // Points into the first wave's pixels; it stays usable because no further member is called on
    // that image.
    const float* d = byDefault.Image()->GetData();
    EXPECT_EQ(std::vector<float>(d, d + 128),
              std::vector<float>(given.Image()->GetData(), given.Image()->GetData() + 128));
    EXPECT_EQ(std::vector<float>(d, d + 128), std::vector<float>(real.Image()->GetData(), real.Image()->GetData() + 128));
}

// padwithmean fills with the whole image's mean, which the refresh records as
// the image's mean.
TEST(ScriptImageMembers, PadWithMeanRecordsTheMean)
{
    const std::vector<float> v = Noise(16, 9);
    TScriptVariable img = NamedImage("img", 4, 4, v);
    // The expected mean is taken from the 16 values before padding.
    const double mean = std::accumulate(v.begin(), v.end(), 0.0) / 16.0;
    TScriptVariable w = ScriptNumber(6.0f), h = ScriptNumber(6.0f);
    // Going from 4 x 4 to 6 x 6 adds 20 pixels that hold the mean m. The padded image has the same
    // mean: (16m + 20m) / 36 = m.
    CallScriptMember(img, "padwithmean", {&w, &h});
    EXPECT_EQ(img.Image()->Width(), 6);
    EXPECT_NEAR(img.Image()->Mean(), mean, 1e-5);
    // The first pixel lies in the padding, so it shows the fill value itself.
    EXPECT_FLOAT_EQ(img.Image()->GetData()[0], float(img.Image()->GetArray()->GetMean()));
}
