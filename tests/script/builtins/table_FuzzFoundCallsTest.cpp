// Calls the script fuzzer found harmful: an output argument that is also the
// image being read, and numbers far outside any image given as positions.
#include <gtest/gtest.h>

#include <cmath>

#include "BuiltinTestSupport.h"

namespace fuzz_found_calls_test {

using builtin_test_support::RunBuiltinScript;

// The image's own variable as an output: both sizes (or scales) come from the
// image as it was, read before anything is written.
TEST(FuzzFoundCalls, OutputsMayBeTheImageTheyDescribe)
{
    struct Case {
        const char* call;
        float first, second;
    };
    const Case cases[] = {
        {"getsize(img, img, n)", 5, 4},
        {"get2dsize(img, img, n)", 5, 4},
        {"getcalibration(img, img, n)", 0.5f, 0.25f},
        // A single bright pixel at (3, 2) is the only one that can be drawn.
        {"img = createimage(5, 4, (icol == 3) * (irow == 2))\nrandompixel(img, img, n)", 3, 2},
    };
    for (const Case& c : cases) {
        const auto run = RunBuiltinScript(QStringLiteral("image img := createimage(5, 4, icol)\nnumber n = 0\n"
                                                         "setscale(img, 0.5, 0.25)\n%1\n")
                                              .arg(QLatin1String(c.call)),
                                          {"img", "n"});
        ASSERT_TRUE(run.completed) << c.call << ": " << run.FirstAlert().toStdString();
        EXPECT_FLOAT_EQ(run.Number("img"), c.first) << c.call;
        EXPECT_FLOAT_EQ(run.Number("n"), c.second) << c.call;
    }
}

// Positions and settings of 1e30 neither overflow nor crash: the fit finds no
// peak there, the search keeps to the image.
TEST(FuzzFoundCalls, HugeNumbersAsPositionsAndSettings)
{
    const char* scripts[] = {
        "image img := createimage(32, 32, exp(-((icol-16)**2+(irow-16)**2)/8))\nfitgaussian(img, 1e30, 1e30)\n",
        "image img := createimage(32, 32, exp(-((icol-16)**2+(irow-16)**2)/8))\nfitgaussian(img, -1e30, 16, 1e30)\n",
        "image img := createimage(32, 32, icol)\nimage b := createimage(32, 32, irow)\nnumber x = 0\nnumber y = 0\n"
        "calculateimageshift(img, b, 1e30)\n",
        "calculateatomicscatteringfactors(1e30)\n",
        "image img := createimage(8, 8, icol)\nimage r = warp(img, img, img, 1e30)\n",
        "image3d vol(3, 3, 2)\nnumber v = vol.getvoxel(1e30, -1e30, 1e30)\n",
        "image c = createcompleximage(0, 2, 4097)\n",
        "number f = factorial(log(-1))\n",
        "image3d vol(3, 3, 2)\ncompleximage3d cvol(2, 2, 2)\ncompleximage3d c = complex(vol, cvol)\n",
    };
    for (const char* script : scripts) {
        const auto run = RunBuiltinScript(QString::fromLatin1(script));
        // Either outcome is fine so long as a refusal says why.
        if (!run.completed)
            EXPECT_FALSE(run.FirstAlert().isEmpty()) << script;
    }
}

// Not-a-number in, not-a-number out, without running the library's series to
// their iteration limit (seconds for besseli).
TEST(FuzzFoundCalls, NotANumberPassesThroughTheSpecialFunctions)
{
    const char* calls[] = {"besseli(3, log(-1))", "besselk(3, log(-1))", "gammap(1, log(-1))",
                           "gammaq(log(-1), 1)", "legendre(2, log(-1))", "airyai(log(-1))"};
    for (const char* call : calls) {
        const auto run = RunBuiltinScript(QStringLiteral("number r = %1\n").arg(QLatin1String(call)), {"r"});
        ASSERT_TRUE(run.completed) << call << ": " << run.FirstAlert().toStdString();
        EXPECT_TRUE(std::isnan(run.Number("r"))) << call;
    }
}

// An infinite argument (1e39 read as a float) is refused at once.
TEST(FuzzFoundCalls, InfiniteArgumentsOfTheSpecialFunctionsAreRefused)
{
    const builtin_test_support::TStopCase cases[] = {
        {"number r = besseli(3, 1e39)", "BesselI: the arguments must be finite"},
        {"number r = besselk(-3.7, -1e39)", "BesselK: the arguments must be finite"},
        {"number r = gammaq(1, 1e39)", "gammaq: the arguments must be finite"},
        {"number r = airyai(-1e39)", "airyai: the arguments must be finite"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

// A rectangle's sides far outside the image keep to the image: the extreme
// over all of it, or a refusal when nothing of the image is left inside.
TEST(FuzzFoundCalls, ExtremesOverARectangleFarOutsideTheImage)
{
    struct Case {
        const char* call;
        float value;
    };
    const Case cases[] = {
        {"max(img, -1e30, -1e30, 1e30, 1e30)", 35},
        {"min(img, -1e30, 2, 1e30, 1e30)", 2},
        {"max(img, 1, -1e30, 3, 4)", 23},
    };
    for (const Case& c : cases) {
        const auto run = RunBuiltinScript(
            QStringLiteral("image img := createimage(6, 4, icol + 10 * irow)\nnumber r = %1\n").arg(QLatin1String(c.call)),
            {"r"});
        ASSERT_TRUE(run.completed) << c.call << ": " << run.FirstAlert().toStdString();
        EXPECT_FLOAT_EQ(run.Number("r"), c.value) << c.call;
    }
    const builtin_test_support::TStopCase refused[] = {
        {"image img := createimage(6, 4, icol)\nnumber r = max(img, 1e30, 0, 1e30, 6)",
         "Max: the rectangle holds no pixel of the image"},
        {"image img := createimage(6, 4, icol)\nnumber r = min(img, 0, -1e30, 4, -1e30)",
         "Min: the rectangle holds no pixel of the image"},
    };
    builtin_test_support::ExpectScriptsStop(refused);
}

} // namespace fuzz_found_calls_test
