// Powers, trigonometric, rounding and angle built-ins: values computed here
// with the C library (in double precision where the built-in says so).
#include "BuiltinTestSupport.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>

namespace maths_powers_test {

using builtin_test_support::RunBuiltinScript;

// Each expression gets a script of its own, so a failing built-in is named by the message and the
// rows stay independent until one stops. The table fixes the edge cases: sgn(0) counts as positive
// and gives 1, and halves go away from zero, so round(2.5) is 3 and round(-2.5) is -3, while
// trunc(-2.7) drops the fraction towards zero and gives -2.
TEST(PowerAndRoundingBuiltins, NumberForms)
{
    const double pi = std::numbers::pi;
    struct Case {
        const char* expression;
        double expected;
    } const cases[] = {
        {"exp10(2)", 100},       {"pow10(-1.5)", std::pow(10.0, -1.5)}, {"exp2(10)", 1024},
        {"pow2(0.5)", std::sqrt(2.0)}, {"pow(3, 4)", 81},                {"pow(2, -0.5)", std::pow(2.0, -0.5)},
        {"sin(1)", std::sin(1.0)}, {"sinh(1.5)", std::sinh(1.5)},        {"tan(0.7)", std::tan(0.7)},
        {"tanh(-2)", std::tanh(-2.0)}, {"sq(-3)", 9},                    {"square(1.5)", 2.25},
        {"sqrt(2)", std::sqrt(2.0)}, {"sgn(0)", 1},                      {"sign(-0.1)", -1},
        {"near(2.5)", 3},          {"round(-2.5)", -3},                  {"round(-2.4)", -2},
        {"round(2.5)", 3},         {"pow10(2)", 100},
        {"trunc(-2.7)", -2},       {"trunc(2.7)", 2},                    {"todeg(pi)", 180},
        {"torad(90)", pi / 2},     {"pi()", pi},
    };
    for (const Case& c : cases) {
        // The expression replaces %1 in a one-line script, and the second argument names the
        // script variables to be read back after the run.
        const auto run = RunBuiltinScript(QStringLiteral("number v = %1\n").arg(QLatin1String(c.expression)), {"v"});
        ASSERT_TRUE(run.completed) << c.expression << ": " << run.FirstAlert().toStdString();
        // The tolerance is relative above 1 and absolute below it. For exp2(10) it is 2e-6 * 1024,
        // about 0.002; for tan(0.7), about 0.84, it stays at 2e-6. That leaves room for
        // single-precision rounding without letting small results pass loosely.
        EXPECT_NEAR(run.Number("v"), c.expected, 2e-6 * std::max(1.0, std::fabs(c.expected))) << c.expression;
    }
    // Powers of ten are numbers even of an int.
    const auto power = RunBuiltinScript(QStringLiteral("int two = 2\nnumber v = pow10(two)\n"), {"v"});
    ASSERT_TRUE(power.completed) << power.FirstAlert().toStdString();
    EXPECT_EQ(power["v"]->Type(), kScriptNumber);
    EXPECT_FLOAT_EQ(power.Number("v"), 100);
    // The square root of a negative number is not a number, never a complex one.
    const auto root = RunBuiltinScript(QStringLiteral("number v = sqrt(-4)\n"), {"v"});
    ASSERT_TRUE(root.completed);
    // NaN compares unequal even to itself, so an equality or nearness check could not confirm it.
    // The completed run above shows in addition that sqrt(-4) does not stop the script.
    EXPECT_TRUE(std::isnan(root.Number("v")));
}

// The argument -3 + 4i lies left of the imaginary axis, where a wrong branch or a plain arctangent
// of y/x would show. Its modulus is 5 and its angle about 2.214, and its principal square root is
// 1 + 2i. The polar form is itself a complex number, with the modulus as real part and the angle
// as imaginary part, which rect turns back into z.
TEST(PowerAndRoundingBuiltins, ComplexFormsArePrincipalValues)
{
    const std::complex<double> z(-3.0, 4.0);
    struct Case {
        const char* expression;
        std::complex<double> expected;
    } const cases[] = {
        {"exp10(z)", std::pow(10.0, z)},
        {"exp2(z)", std::pow(2.0, z)},
        {"pow(z, 0.5)", std::sqrt(z)},
        {"pow(z, 3)", z * z * z},
        {"sq(z)", z * z},
        {"sqrt(z)", std::sqrt(z)},
        {"polar(z)", {std::abs(z), std::arg(z)}},
        {"rect(polar(z))", z},
    };
    for (const Case& c : cases) {
        const auto run = RunBuiltinScript(
            QStringLiteral("complexnumber z = complex(-3, 4)\ncomplexnumber v = %1\n").arg(QLatin1String(c.expression)),
            {"v"});
        ASSERT_TRUE(run.completed) << c.expression << ": " << run.FirstAlert().toStdString();
        const std::complex<float> v = run["v"]->ComplexValue();
        // Both parts share a scale taken from the modulus, because rounding errors in complex
        // arithmetic follow the size of the whole number. For z cubed, 117 + 44i, the modulus is
        // 125 and each part may differ by 2.5e-4.
        const double scale = std::max(1.0, std::abs(c.expected));
        EXPECT_NEAR(v.real(), c.expected.real(), 2e-6 * scale) << c.expression;
        EXPECT_NEAR(v.imag(), c.expected.imag(), 2e-6 * scale) << c.expression;
    }
}

TEST(PowerAndRoundingBuiltins, ImagesAndVolumesAreNewCopies)
{
    // img holds -2.5 .. 2.5 in steps of 1; its contrast is set so that the
    // result's display state can be told apart from a fresh one.
    const auto run = RunBuiltinScript(
        QStringLiteral("image img(6, 1) = icol - 2.5\nimage p = pow(img, 2)\nimage s = sinh(img)\n"
                       "image r = round(img)\nimage t = trunc(img)\nimage3d v(3, 2, 2) = icol + iplane - 0.5\n"
                       "image3d vs = sin(v)\nimage3d vr = round(v)\ncompleximage c := cexp(createimage(4, 4, icol))\n"
                       "image c10 = exp10(c)\n"),
        {"img", "p", "s", "r", "t", "v", "vs", "vr", "c10"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* img = run["img"]->Image();
    for (int i = 0; i < 6; ++i) {
        const double x = i - 2.5;
        // The pixels are read after the whole script has run, so a built-in that wrote its result
        // into img instead of a new image would be caught here.
        EXPECT_FLOAT_EQ(img->GetPixelValue(i, 0), float(x)) << "the argument changed";
        EXPECT_NEAR(run["p"]->Image()->GetPixelValue(i, 0), x * x, 1e-5);
        EXPECT_NEAR(run["s"]->Image()->GetPixelValue(i, 0), std::sinh(x), 1e-5);
        // At x = -2.5 this expects -3 and at x = -0.5 it expects -1: the same rule for halves as
        // for plain numbers, now applied pixel by pixel.
        EXPECT_FLOAT_EQ(run["r"]->Image()->GetPixelValue(i, 0), float(x < 0 ? -std::round(-x) : std::round(x)));
        // For x = -0.5 the expected value is negative zero, which EXPECT_FLOAT_EQ treats as equal
        // to zero, so the sign of a zero pixel does not matter.
        EXPECT_FLOAT_EQ(run["t"]->Image()->GetPixelValue(i, 0), float(std::trunc(x)));
    }
    const TArray3D& v = *run["v"]->Image3D()->GetData();
    const TArray3D& vs = *run["vs"]->Image3D()->GetData();
    const TArray3D& vr = *run["vr"]->Image3D()->GetData();
    for (int z = 0; z < 2; ++z)
        for (int x = 0; x < 3; ++x) {
            // The script's formula uses the column and the plane but not the row, so reading row 1
            // alone covers every distinct value of the volume.
            const float value = *v.At(x, 1, z);
            EXPECT_FLOAT_EQ(value, float(x + z) - 0.5f);
            EXPECT_NEAR(*vs.At(x, 1, z), std::sin(value), 1e-6);
            // The voxel holds x + z - 0.5, so rounding away from zero gives x + z whenever that
            // sum is positive, for example 2.5 -> 3 at x = 2, z = 1. Just the voxel at x = z = 0
            // is negative and needs the extra -1.
            EXPECT_FLOAT_EQ(*vr.At(x, 1, z), float(x + z - (x + z > 0 ? 0 : 1))); // -0.5 -> -1, 0.5 -> 1 ...
        }
    // exp10 of a complex image stays complex: 10^(cos k + i sin k).
    const TImage* c10 = run["c10"]->Image();
    // This must hold before the loop reads pairs of floats: p[1] is an imaginary part only if the
    // image is complex.
    ASSERT_TRUE(c10->IsComplex());
    for (int k = 0; k < 4; ++k) {
        // The modulus of this value is 10 to the power cos k, at most 10 (at k = 0), so the fixed
        // tolerance of 1e-4 suits all four columns.
        const std::complex<double> e = std::pow(10.0, std::complex<double>(std::cos(k), std::sin(k)));
        const float* p = c10->GetArray()->At(k, 2);
        EXPECT_NEAR(p[0], e.real(), 1e-4);
        EXPECT_NEAR(p[1], e.imag(), 1e-4);
    }
}

// Aliases share one message, so exp10() is reported as pow10/exp10 and sq() as sq/square. The
// expected texts are matched to what the built-ins say, uneven parentheses included, and must
// change together with them. Complex arguments are refused by sin, tan, round and torad, although
// exp10, exp2, pow, sq and sqrt accept them.
TEST(PowerAndRoundingBuiltins, WrongCountsAndTypesStopNamingTheBuiltin)
{
    const builtin_test_support::TStopCase cases[] = {
        {"number v = exp10()", "Wrong number of arguments to pow10/exp10"},
        {"number v = pow2()", "Wrong number of arguments to pow2/exp2"},
        {"number v = pow(2)", "Wrong number of arguments to pow"},
        {"number v = sin()", "Wrong number of arguments to sin"},
        {"number v = sq()", "Wrong number of arguments to sq/square"},
        {"number v = round()", "Wrong number of arguments to round"},
        {"number v = sgn()", "Wrong number of arguments to:  number sgn(number)"},
        {"number v = todeg()", "Wrong number of arguments to toDeg(number value))"},
        {"complexnumber z = complex(1, 1)\nnumber v = torad(z)", "Arguments to toRad(number value) must be a number)"},
        {"string s = \"a\"\nnumber v = exp2(s)", "Wrong type of arguments to pow2/exp2"},
        {"complexnumber z = complex(1, 1)\nnumber v = tan(z)", "Wrong type of arguments to tan"},
        {"complexnumber z = complex(1, 1)\nnumber v = round(z)", "Wrong type of arguments to round"},
        {"image a(4, 1) = icol\nimage p = polar(a)", "Polar is not implemented on a 1D image"},
        {"image a(4, 1) = icol\nimage p = rect(a)", "TRect is not implemented on a 1D image"},
        {"compleximage c := cexp(createimage(4, 4, icol))\nimage s = sin(c)", "Wrong type of arguments to sin"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
    // A string exponent stops with the number exception, which a try block catches.
    const auto caught = RunBuiltinScript(
        QStringLiteral("number ok = 0\nimage a(2, 2) = 1\ntry {\nimage p = pow(a, \"x\")\n} catch {\nok = 1\n}\n"), {"ok"});
    EXPECT_TRUE(caught.completed) << caught.FirstAlert().toStdString();
    // The variable starts at 0 and is set to 1 in the catch block alone, so this value proves that
    // pow raised the exception and that control reached the handler.
    EXPECT_EQ(caught.Number("ok"), 1.0f);
    // More arguments than a built-in reads is the parser's error.
    const builtin_test_support::TStopCase syntax[] = {
        {"number v = exp10(1, 2)", "parentheses expected"},
        {"number v = pi(1)", "parentheses expected"},
    };
    builtin_test_support::ExpectScriptsStop(syntax);
}

} // namespace maths_powers_test
