// Pixel access and complex parts: values written by the script read back
// and compared with what the test computes.
#include "BuiltinTestSupport.h"
#include "image/ArrayMemory.h"
#include "image/TImage.h"
#include <sys/resource.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace pixels_complex_parts_test {

using builtin_test_support::RunBuiltinScript;

TEST(PixelBuiltins, ReadWriteAndRounding)
{
    // Positions round to the nearest pixel: 2.5 becomes 3, so a = 3 + 10*1 = 13, and -0.4 becomes
    // 0, so b reads (0,0) instead of being refused. The order of calls matters: d and e are read
    // after setpixel has replaced the 21 at (1,2) by -7. Image w is zero except for a 5 at (4,7),
    // which leaves the weighted draw of randompixel one possible result.
    const auto run = RunBuiltinScript(
        QStringLiteral("image img := createimage(5, 4, icol + 10*irow)\nnumber a = getpixel(img, 2.5, 1)\n"
                       "number b = getpixel(img, -0.4, 0)\nsetpixel(img, 1, 2, -7)\nnumber c = getpixel(img, 1, 2)\n"
                       "number d = getpixelreal(img, 2, 2, 1)\nnumber e = getpixelamplitude(img, 1, 2)\n"
                       "number f = getpixelphase(img, 1, 2)\n"
                       "image z := createcompleximage(3, 3)\nsetpixel(z, 1, 1, complex(0, 2))\n"
                       "complexnumber g = getpixel(z, 1, 1)\nsetpixelphase(z, 1, 1, 0)\ncomplexnumber h = getpixel(z, 1, 1)\n"
                       "setpixelamplitude(z, 1, 1, 3)\ncomplexnumber k = getpixel(z, 1, 1)\n"
                       "image w := createimage(8, 9, (icol == 4) * (irow == 7) * 5)\nnumber x = 0\nnumber y = 0\n"
                       "randompixel(w, x, y)\n"),
        {"a", "b", "c", "d", "e", "f", "g", "h", "k", "x", "y"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_FLOAT_EQ(run.Number("a"), 13);
    EXPECT_FLOAT_EQ(run.Number("b"), 0);
    EXPECT_FLOAT_EQ(run.Number("c"), -7);
    // Centre (2,2) = 22 and its four neighbours: (1,2) now -7, 23, 12, 32.
    EXPECT_FLOAT_EQ(run.Number("d"), (22 - 7 + 23 + 12 + 32) / 5.0f);
    // For a real image the amplitude is the signed pixel value, not its modulus, and the phase
    // reads 0 even where the pixel is negative.
    EXPECT_FLOAT_EQ(run.Number("e"), -7);
    EXPECT_FLOAT_EQ(run.Number("f"), 0);
    EXPECT_EQ(run["g"]->ComplexValue(), std::complex<float>(0, 2));
    // Setting the phase to 0 keeps the modulus of 2i, which gives 2 + 0i; setting the amplitude to
    // 3 then keeps that phase and gives 3.
    EXPECT_NEAR(run["h"]->ComplexValue().real(), 2, 1e-6);
    EXPECT_NEAR(run["h"]->ComplexValue().imag(), 0, 1e-6);
    EXPECT_NEAR(run["k"]->ComplexValue().real(), 3, 1e-6);
    EXPECT_FLOAT_EQ(run.Number("x"), 4);
    EXPECT_FLOAT_EQ(run.Number("y"), 7);
}

// The modulus of a transform keeps the transform's order: its amplitude at
// the display centre is the zero frequency, the sum of the image, however
// the values are displayed.
TEST(PixelBuiltins, AmplitudeOfATransformsModulusIsCentredWhateverTheDisplay)
{
    // The amplitude is read at (8,4), half the width and height, while getpixel finds the same
    // term where it is stored, at (0,0). Reading the amplitude both before and after log display
    // is turned off shows that the display scale does not enter the value.
    const auto run = RunBuiltinScript(QStringLiteral("image img := createimage(16, 8, icol + 10 * irow + 1)\n"
                                                     "image m := modulus(fft(img))\n"
                                                     "number logged = getpixelamplitude(m, 8, 4)\n"
                                                     "displayonlogscale(m, 0)\n"
                                                     "number linear = getpixelamplitude(m, 8, 4)\n"
                                                     "number raw = getpixel(m, 0, 0)\n"),
                                      {"logged", "linear", "raw"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // The 128 pixels add up to 960 + 4480 + 128 = 5568, so the tolerance is about 5.6.
    double sum = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            sum += x + 10 * y + 1;
    EXPECT_NEAR(run.Number("raw"), sum, 1e-3 * sum);
    EXPECT_NEAR(run.Number("logged"), sum, 1e-3 * sum);
    EXPECT_NEAR(run.Number("linear"), sum, 1e-3 * sum);
}

TEST(PixelBuiltins, OutsideAndWrongTypesAreRefused)
{
    // A pixel outside: the reason in an alert, then the run's error with the line.
    struct Outside {
        const char* script;
        // The message names the pixel after rounding: column 3.6 becomes 4, one past the last
        // column of a 4-wide image. For 1e30 just the end of the message is compared, without
        // coordinates.
        const char* reason;
        const char* line;
    } const outside[] = {
        {"image im := createimage(4, 4, 0)\nnumber v = getpixel(im, 3.6, 0)", "Pixel [4,0] is not within image",
         "number v = getpixel(im, 3.6, 0)"},
        {"image img := createimage(5, 4, 0)\nnumber v = getpixel(img, 4.5, 0)", "Pixel [5,0] is not within image",
         "number v = getpixel(img, 4.5, 0)"},
        {"image img := createimage(5, 4, 0)\nsetpixel(img, 0, -1, 3)", "Pixel [0,-1] is not within image",
         "setpixel(img, 0, -1, 3)"},
        {"image img := createimage(5, 4, 0)\nnumber v = getpixel(img, 0, 1e30)", "is not within image",
         "number v = getpixel(img, 0, 1e30)"},
    };
    for (const Outside& c : outside) {
        const auto run = RunBuiltinScript(QString::fromLatin1(c.script));
        EXPECT_FALSE(run.completed) << c.script;
        // Both alerts are indexed below, so a different count has to end the test here.
        ASSERT_EQ(run.alerts.size(), 2) << c.script;
        EXPECT_TRUE(run.alerts[0].contains(QLatin1String(c.reason))) << run.alerts[0].toStdString();
        EXPECT_FALSE(run.alerts[0].contains(QLatin1String("line"))) << run.alerts[0].toStdString();
        EXPECT_TRUE(run.alerts[1].startsWith(QLatin1String("Error: Script Execution Error in line 2 ")))
            << run.alerts[1].toStdString();
        EXPECT_TRUE(run.alerts[1].contains(QLatin1String(c.line))) << run.alerts[1].toStdString();
    }
    // A literal is called "arg" in the message, a variable goes by its own name. An image of zeros
    // gives randompixel nothing to choose from.
    const builtin_test_support::TStopCase cases[] = {
        {"number v = getpixel(3, 0, 0)", "Argument arg to GetPixel is not an image"},
        {"image img := createimage(5, 4, 0)\nnumber x = 0\nnumber y = 0\nrandompixel(img, x, y)", "no pixel of weight"},
        {"number n = 2\nsetpixel(n, 0, 0, 1)", "Argument n to SetPixel is not an image"},
        {"image img := createimage(5, 4, 0)\nnumber x = 0\nrandompixel(img, x)",
         "Wrong Number of arguments to randompixel(image probability, number dx, number dy)"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

TEST(PixelBuiltins, DiscRadiusRoundsAndComputedTargetIsLeftAlone)
{
    // Radius 1.5 rounds to 2: the 13 offsets with dx*dx + dy*dy <= 4.
    const auto run = RunBuiltinScript(
        QStringLiteral("image q := createimage(7, 7, icol * icol + irow)\nnumber d = getpixelreal(q, 3, 3, 1.5)\n"
                       "setpixel(q * 2, 3, 3, 99)\nnumber c = getpixel(q, 3, 3)\n"),
        {"d", "c"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    double sum = 0;
    int n = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            if (dx * dx + dy * dy <= 4) {
                // The terms add up to 13*12 + 14 = 170, a mean of about 13.08. Radius 1 would give
                // 12.4, so the result tells rounding from truncation.
                sum += (3 + dx) * (3 + dx) + (3 + dy);
                ++n;
            }
    ASSERT_EQ(n, 13);
    EXPECT_FLOAT_EQ(run.Number("d"), float(sum / n));
    // The write went to the temporary q * 2, so q keeps 9 + 3 = 12 at (3,3).
    EXPECT_FLOAT_EQ(run.Number("c"), 12);
}

TEST(ComplexPartBuiltins, NumbersAndImages)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("number m = modulus(-3)\nnumber p = phase(-3)\nnumber i = intensity(-3)\nnumber r = real(3)\n"
                       "number im = imaginary(3)\nnumber rz = real(complex(1, 2))\n"
                       "complexnumber cj = conjugate(complex(1, 2))\ncomplexnumber ms = complexmodulussq(complex(3, 4))\n"
                       "image a := createimage(3, 2, icol - 1)\nimage z = complex(a, 2)\nimage am = amplitude(z)\n"
                       "image ph = phase(z)\nimage ia = intensity(a)\n"),
        {"m", "p", "i", "r", "im", "rz", "cj", "ms", "a", "am", "ph", "ia"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_FLOAT_EQ(run.Number("m"), 3);
    EXPECT_NEAR(run.Number("p"), std::numbers::pi, 1e-6);
    EXPECT_FLOAT_EQ(run.Number("i"), 9);
    EXPECT_FLOAT_EQ(run.Number("r"), 3);
    EXPECT_FLOAT_EQ(run.Number("im"), 0);
    EXPECT_FLOAT_EQ(run.Number("rz"), 1);
    EXPECT_EQ(run["cj"]->ComplexValue(), std::complex<float>(1, -2));
    EXPECT_EQ(run["ms"]->ComplexValue(), std::complex<float>(25, 0));
    for (int x = 0; x < 3; ++x) {
        // The columns of a hold -1, 0 and 1, so z is re + 2i: at x = 1 the amplitude is 2 and the
        // phase pi/2. The last check of the loop shows that a itself is unchanged after serving as
        // an argument.
        const double re = x - 1;
        EXPECT_NEAR(run["am"]->Image()->GetPixelValue(x, 1), std::hypot(re, 2.0), 1e-6);
        EXPECT_NEAR(run["ph"]->Image()->GetPixelValue(x, 1), std::atan2(2.0, re), 1e-6);
        EXPECT_FLOAT_EQ(run["ia"]->Image()->GetPixelValue(x, 0), float(re * re));
        EXPECT_FLOAT_EQ(run["a"]->Image()->GetPixelValue(x, 0), float(re));
    }
    // real() accepts a plain number, as r shows, but refuses an image that is already real.
    const auto bad = RunBuiltinScript(QStringLiteral("image a := createimage(3, 2, 1)\nimage b = real(a)\n"));
    EXPECT_FALSE(bad.completed);
    EXPECT_TRUE(bad.FirstAlert().contains(QStringLiteral("The Image a is not Complex"))) << bad.FirstAlert().toStdString();
}

// Runs each script twice: once with room (so every pool and worker the run
// needs exists), then with room for the argument but not for a copy of it.
// Exits 0 when every second run ended with its message and nothing escaped
// the run.
[[noreturn]] void CopiesWithoutMemory()
{
    // The arguments have 2^23 complex or 2^24 real pixels, 64 MiB at 8 or 4 bytes each, to match
    // argumentBytes. The exprsize3 volume has 2^26 pixels, 256 MiB, and so cannot be made under
    // the limit at all.
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"compleximage3d v(256, 256, 128)\nimage3d m = modulus(v)\n", "Unable to create a new 3D Image"},
        {"compleximage a(2048, 4096)\nimage m = real(a)\n", "Unable to create a new Image"},
        {"compleximage a(2048, 4096)\nimage c = conjugate(a)\n", "Unable to create a new Image"},
        // Any other volume copy and a new volume say the same.
        {"compleximage3d v(256, 256, 128)\nimage3d w = abs(v)\n", "Unable to create a new 3D Image"},
        {"image3d v(512, 256, 128)\nimage3d w = sqrt(v)\n", "Unable to create a new 3D Image"},
        {"image3d v := exprsize3(1024, 512, 128)\n", "Unable to create a new 3D Image"},
        {"image3d v(256, 256, 256)\nimage3d w = ceiling(v, 1)\n", "Unable to create a new 3D Image"},
    };
    const rlim_t argumentBytes = rlim_t(64) << 20;
    for (const auto& c : cases) {
        // Exit codes tell the failures apart: 2 for a script that fails even with room, 3 for a
        // wrong outcome under the limit, 4 for an escaped exception.
        if (!RunBuiltinScript(QString::fromLatin1(c.script)).completed)
            std::_Exit(2);
        // Buffers kept from the first run could serve the second without a new allocation, so they
        // are released before the size is measured.
        ReleaseReusableArrayBuffers();
        // The first field of statm is the total virtual size in pages, the same quantity that
        // RLIMIT_AS bounds.
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        // Without a size no limit can be set, so the process ends with success and the remaining
        // scripts are not tried.
        if (pages <= 0)
            std::_Exit(0);
        rlimit limit;
        // Current size plus the argument plus 32 MiB of slack. The slack must stay small: the real
        // part of 2^23 complex pixels needs only 32 MiB, so with more room that copy would succeed
        // and the script would complete.
        limit.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + argumentBytes + (rlim_t(32) << 20);
        // The soft limit alone is lowered; an unlimited hard limit lets an unprivileged process
        // raise it again after the run.
        limit.rlim_max = RLIM_INFINITY;
        setrlimit(RLIMIT_AS, &limit);
        builtin_test_support::TBuiltinRun run;
        try {
            run = RunBuiltinScript(QString::fromLatin1(c.script));
        } catch (...) {
            std::fprintf(stderr, "%s: an exception left the run\n", c.script);
            std::_Exit(4);
        }
        // The limit is lifted before the result is examined, since comparing and printing the
        // message allocate too, and the next script needs its full room.
        limit.rlim_cur = RLIM_INFINITY;
        setrlimit(RLIMIT_AS, &limit);
        if (run.completed || !run.FirstAlert().contains(QLatin1String(c.message))) {
            std::fprintf(stderr, "%s -> %s\n", c.script, run.FirstAlert().toLocal8Bit().constData());
            std::_Exit(3);
        }
        ReleaseReusableArrayBuffers();
    }
    std::_Exit(0);
}

// Memory running out for a converted copy, any other volume copy or a new
// volume stops the script with the message naming what could not be made,
// never leaving the run as an exception.
TEST(ComplexPartBuiltinsDeathTest, ConvertedCopyWithoutMemoryNamesWhatFailed)
{
    // This style starts the test program afresh for the child instead of continuing from a bare
    // fork, which matters once other threads exist. The lowered memory limit stays within that
    // child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CopiesWithoutMemory(), ::testing::ExitedWithCode(0), "");
}

} // namespace pixels_complex_parts_test
