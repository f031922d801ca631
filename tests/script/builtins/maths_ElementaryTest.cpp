// Elementary maths built-ins: values computed here with the C library.
#include "BuiltinTestSupport.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptWindowTags.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>

namespace maths_elementary_test {

using builtin_test_support::RunBuiltinScript;

// A script expression and the value it must give. The expected side is held in double, so the
// 64-bit factorials are not rounded to float in the table.
struct NumberCase {
    const char* expression;
    double expected;
};

TEST(MathsBuiltins, NumberForms)
{
    // factorial(4.5) gives 120, which is 5!, so the argument is rounded to 5 and not cut to 4; a
    // negative argument gives 0. remainder keeps the sign of its argument, as -2.75 gives -0.75.
    // The ABS entry shows that the case of a function name does not matter.
    const NumberCase cases[] = {
        {"abs(-2)", 2},         {"ABS(-2.5)", 2.5},           {"acos(0.5)", std::acos(0.5)},
        {"acosh(2)", std::acosh(2.0)}, {"asin(0.5)", std::asin(0.5)}, {"asinh(1)", std::asinh(1.0)},
        {"atan(1)", std::atan(1.0)}, {"atanh(0.5)", std::atanh(0.5)}, {"cos(1)", std::cos(1.0)},
        {"cosh(1)", std::cosh(1.0)}, {"exp(1)", std::exp(1.0)},    {"exp1(1e-6)", std::expm1(1e-6)},
        {"log(10)", std::log(10.0)}, {"log1(1e-6)", std::log1p(1e-6)}, {"log10(1000)", 3},
        {"log2(8)", 3},           {"atan2(1, 0)", std::atan2(1.0, 0.0)}, {"atan2(-1, -1)", std::atan2(-1.0, -1.0)},
        {"factorial(0)", 1},      {"factorial(4.5)", 120},       {"factorial(-3)", 0},
        // Past the 32-bit range the value stays right (13! and 20!).
        {"factorial(13)", 6227020800.0}, {"factorial(20)", 2432902008176640000.0},
        {"max(3, 3)", 3},          {"max(1, 5, 2)", 5},           {"min(4, -1, 2)", -1},
        {"remainder(2.75)", 0.75}, {"remainder(-2.75)", -0.75},   {"distance(3, 4)", 5},
    };
    for (const NumberCase& c : cases) {
        // Each expression runs in a script of its own, so a failure names one expression and
        // cannot affect the others.
        const auto run = RunBuiltinScript(QStringLiteral("number v = %1\n").arg(QLatin1String(c.expression)), {"v"});
        ASSERT_TRUE(run.completed) << c.expression << ": " << run.FirstAlert().toStdString();
        // The tolerance is absolute, 1e-6, up to magnitude 1 and relative above that. For 13! it
        // allows about 6227, because the script's number is read back with float precision.
        EXPECT_NEAR(run.Number("v"), c.expected, 1e-6 * std::max(1.0, std::fabs(c.expected))) << c.expression;
    }
}

TEST(MathsBuiltins, ComplexForms)
{
    struct Case {
        const char* expression;
        std::complex<double> expected;
    } const cases[] = {
        {"exp1(z0)", {0, 0}},
        {"log1(z0)", {0, 0}},
        {"log10(zm1)", {0, std::numbers::pi}},
        {"log(zi)", {0, std::numbers::pi / 2}},
        {"exp(zi)", {std::cos(1.0), std::sin(1.0)}},
        {"cexp(0)", {1, 0}},
        {"cis(2)", {std::cos(2.0), std::sin(2.0)}},
    };
    for (const Case& c : cases) {
        // The expressions in the table refer to z0, zm1 and zi, so each script declares all three
        // before it evaluates one of them.
        const auto run = RunBuiltinScript(
            QStringLiteral("complexnumber z0 = complex(0, 0)\ncomplexnumber zm1 = complex(-1, 0)\n"
                           "complexnumber zi = complex(0, 1)\ncomplexnumber v = %1\n")
                .arg(QLatin1String(c.expression)),
            {"v"});
        ASSERT_TRUE(run.completed) << c.expression << ": " << run.FirstAlert().toStdString();
        const std::complex<float> v = run["v"]->ComplexValue();
        // Real and imaginary parts are checked apart. For log(zi) the modulus is 1, so the real
        // part is 0 and the phase of pi/2 is the imaginary part.
        EXPECT_NEAR(v.real(), c.expected.real(), 1e-6) << c.expression;
        EXPECT_NEAR(v.imag(), c.expected.imag(), 1e-6) << c.expression;
    }
}

TEST(MathsBuiltins, ImageFormsLeaveTheArgumentAlone)
{
    // img holds 0..5 as a 3 x 2 image; each function acts on a copy.
    const auto run = RunBuiltinScript(QStringLiteral("image img := createimage(3, 2, icol + 3*irow)\n"
                                                     "image a = cos(img)\nimage b = atan2(img, 2)\n"
                                                     "image c = max(img, 2.5 + 0*img)\nnumber m = max(img)\n"
                                                     "number x = 0\nnumber y = 0\nnumber n = min(img - 1, x, y)\n"
                                                     "image f = factorial(img)\nimage fl = floor(img, 2)\n"),
                                      {"img", "a", "b", "c", "m", "n", "x", "y", "f", "fl"});
    // Fatal, because the loop follows the image pointers of the results.
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* img = run["img"]->Image();
    ASSERT_TRUE(img);
    for (int k = 0; k < 6; ++k) {
        // Turns the running value back into a position: k = 4 gives column 1 and row 1, where the
        // script stored 1 + 3 * 1 = 4.
        const int x = k % 3, y = k / 3;
        EXPECT_FLOAT_EQ(img->GetPixelValue(x, y), float(k));
        EXPECT_NEAR(run["a"]->Image()->GetPixelValue(x, y), std::cos(double(k)), 1e-6);
        // The image form is the phase of first + i second: atan2(img, 2) is atan2(2, img).
        EXPECT_NEAR(run["b"]->Image()->GetPixelValue(x, y), std::atan2(2.0, double(k)), 1e-6);
        // The second image is 2.5 everywhere, as 0*img only supplies the size. Pixels 0 to 2
        // therefore become 2.5, and 3 to 5 keep their values.
        EXPECT_FLOAT_EQ(run["c"]->Image()->GetPixelValue(x, y), std::max(2.5f, float(k)));
        // tgamma(k + 1) equals k!, so the last pixel must be 120.
        EXPECT_FLOAT_EQ(run["f"]->Image()->GetPixelValue(x, y), float(std::tgamma(k + 1.0)));
        // With a second argument, floor is a lower limit and not a rounding: 0 and 1 are raised to
        // 2, and the rest stay.
        EXPECT_FLOAT_EQ(run["fl"]->Image()->GetPixelValue(x, y), std::max(2.0f, float(k)));
    }
    EXPECT_FLOAT_EQ(run.Number("m"), 5);
    // img - 1 runs from -1 to 4, with its smallest value in the first pixel, so the position
    // handed back in x and y is (0, 0).
    EXPECT_FLOAT_EQ(run.Number("n"), -1);
    EXPECT_FLOAT_EQ(run.Number("x"), 0);
    EXPECT_FLOAT_EQ(run.Number("y"), 0);
}

// Black and white levels fixed on an image do not carry over to what a
// function makes of it: the new values get levels of their own.
TEST(MathsBuiltins, ResultsOfAnImageWithFixedLevelsGetTheirOwn)
{
    // The image lives on the stack of this test and the tag table only points to it, so the tag
    // has to be gone before the function returns.
    TImage source(3, 2, kPixelFloat32);
    for (int k = 0; k < 6; ++k)
        source.SetPixel(k % 3, k / 3, float(k) - 2.5f);
    source.SetBlackWhite(-1.0f, 1.0f);
    // Makes sure that the starting condition holds. Without fixed levels on the source, the checks
    // on the results would pass without proving anything.
    ASSERT_TRUE(source.HasFixedLevels());
    // The binder makes the name A1 known to scripts, and the next line says which image it stands
    // for. Both have to be in place before the script runs.
    SetScriptWindowTagBinder(builtin_test_support::BindTaggedImage);
    builtin_test_support::TaggedImage(1) = &source;
    // Operators too: a power, a scaling and a sum of images.
    const auto run = RunBuiltinScript(QStringLiteral("image a := abs(A1)\nimage c := ceiling(A1, 0.5)\nimage s := cos(A1)\n"
                                                     "image p := A1 ** 2\nimage m := A1 * 2\nimage g := A1 + A1\n"),
                                      {"a", "c", "s", "p", "m", "g"});
    // Undone before the first fatal check after the run, since a failing ASSERT returns at once
    // and would leave the binder set and the table pointing to a dead local.
    SetScriptWindowTagBinder(nullptr);
    builtin_test_support::ClearTaggedImages();
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // Covers three functions and three operators. Each variable is bound with := and so shows the
    // result image itself.
    for (const char* name : {"a", "c", "s", "p", "m", "g"}) {
        ASSERT_TRUE(run[name]->Image()) << name;
        EXPECT_FALSE(run[name]->Image()->HasFixedLevels()) << name;
    }
    EXPECT_TRUE(source.HasFixedLevels()); // the argument keeps its own
}

TEST(MathsBuiltins, Atan2OfTwoImagesIsThePhaseOfFirstPlusISecond)
{
    // Values in all four quadrants: a swapped order would move every angle.
    const auto run = RunBuiltinScript(QStringLiteral("image a := createimage(4, 1, (icol == 0) - (icol == 2) + (icol == 3))\n"
                                                     "image b := createimage(4, 1, 2 * (icol == 1) - (icol >= 2))\n"
                                                     "image p = atan2(a, b)\n"),
                                      {"a", "b", "p"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // The same points as in the script, as (re, im): (1, 0), (0, 2), (-1, -1) and (1, -1). Their
    // phases are 0, pi/2, -3pi/4 and -pi/4.
    const double re[4] = {1, 0, -1, 1}, im[4] = {0, 2, -1, -1};
    for (int x = 0; x < 4; ++x) {
        // The inputs are checked first and fatally, so that a fault in the comparison operators of
        // the script is not taken for one in atan2.
        ASSERT_FLOAT_EQ(run["a"]->Image()->GetPixelValue(x, 0), float(re[x]));
        ASSERT_FLOAT_EQ(run["b"]->Image()->GetPixelValue(x, 0), float(im[x]));
        EXPECT_NEAR(run["p"]->Image()->GetPixelValue(x, 0), std::arg(std::complex<double>(re[x], im[x])), 1e-6) << x;
    }
}

// abs of complex data makes each part non-negative (not the modulus), for
// images and volumes; a complex number is still refused.
TEST(MathsBuiltins, AbsOfComplexImagesAndVolumesKeepsBothParts)
{
    // The real part of z is -1, 0, 1 along a row, and the imaginary part is 1 in the first row and
    // -2 in the second, so both parts have values whose sign must change.
    const auto run = RunBuiltinScript(QStringLiteral("compleximage z := complex(createimage(3, 2, icol - 1), createimage(3, 2, 1 - irow * 3))\n"
                                                     "image a = abs(z)\n"
                                                     "compleximage3d v(2, 2, 2)\nv = complex(-2, 3)\n"
                                                     "image3d av = abs(v)\n"),
                                      {"z", "a", "av"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* a = run["a"]->Image();
    ASSERT_TRUE(a && a->IsComplex());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // A complex pixel is two floats, the real part first. At pixel (0, 1) the argument -1
            // - 2i must become 1 + 2i, while its modulus would be about 2.24.
            const float* v = a->GetArray()->At(x, y);
            EXPECT_FLOAT_EQ(v[0], std::fabs(float(x - 1))) << x << "," << y;
            EXPECT_FLOAT_EQ(v[1], std::fabs(float(1 - 3 * y))) << x << "," << y;
            // The argument keeps its signs.
            EXPECT_FLOAT_EQ(run["z"]->Image()->GetArray()->At(x, y)[1], float(1 - 3 * y));
        }
    const TImage3D* av = run["av"]->Image3D();
    ASSERT_TRUE(av && av->IsComplex());
    // The first voxel lies at the start of the volume's data, again as real part and then
    // imaginary part: -2 + 3i becomes 2 + 3i.
    EXPECT_FLOAT_EQ(av->GetData()->Data()[0], 2.0f);
    EXPECT_FLOAT_EQ(av->GetData()->Data()[1], 3.0f);
    // The refusal is tested in a script of its own, because it ends the run and would lose the
    // results above.
    const auto refused = RunBuiltinScript(QStringLiteral("complexnumber c = abs(complex(1, -1))\n"));
    EXPECT_FALSE(refused.completed);
    EXPECT_TRUE(refused.FirstAlert().contains(QStringLiteral("Wrong type of arguments to Abs")))
        << refused.FirstAlert().toStdString();
}

// Image and volume variables that hold nothing are named as missing.
TEST(MathsBuiltins, EmptyImageAndVolumeVariablesDoNotExist)
{
    // The wording differs between functions: "The Image", "The 3D Image", "The Image3D" or just
    // "Image". Each text is fixed as it stands, so bringing the messages into one form means
    // changing this table too.
    const builtin_test_support::TStopCase cases[] = {
        {"image e\nimage r = cos(e)", "The Image e does not exist"},
        {"image e\nimage r = abs(e)", "The Image e does not exist"},
        {"image3d v\nimage3d r = log(v)", "The 3D Image v does not exist"},
        {"image3d v\nimage3d r = acos(v)", "The Image v does not exist"},
        {"image e\nimage r = atan2(e, 1)", "The Image e does not exist"},
        {"image e\nimage r = real(e)", "The Image e does not exist"},
        {"image e\nimage r = intensity(e)", "The Image e does not exist"},
        {"image e\nimage r = conjugate(e)", "The Image e does not exist"},
        {"compleximage3d v\nimage3d r = phase(v)", "The 3D Image v does not exist"},
        {"image a := createimage(3, 1, 0)\nimage e\nimage c = crossproduct(a, e)", "The Image e does not exist"},
        {"image e\nimage c = ceiling(e, 1)", "The Image e does not exist"},
        {"image3d v\nimage3d c = floor(v, 1)", "The Image v does not exist"},
        {"image e\nimage c = factorial(e)", "The Image e does not exist"},
        {"image e\ncompleximage c = cexp(e)", "Image e does not exist"},
        {"image3d v\nimage3d r = sin(v)", "The 3D Image v does not exist"},
        {"image3d v\nimage3d r = tanh(v)", "The 3D Image v does not exist"},
        {"image3d v\nimage3d r = pow(v, 2)", "The 3D Image v does not exist"},
        {"image3d v\nimage3d r = round(v)", "The Image3D v does not exist"},
        {"image e\nimage r = pow(e, 2)", "The Image e does not exist"},
        {"image e\nimage r = trunc(e)", "The Image e does not exist"},
        {"image e\nimage r = polar(e)", "The Image e does not exist"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

// max and min show a missing image in an alert, then stop the run.
TEST(MathsBuiltins, MaxAndMinAlertAMissingImage)
{
    // Covers max of one image, min with position variables, max over a region, and min of two
    // images with the second one missing.
    const struct {
        const char* script;
        const char* alert;
    } cases[] = {
        {"image e\nnumber v = max(e)", "The Image e does not exist"},
        {"image e\nnumber x = 0\nnumber y = 0\nnumber v = min(e, x, y)", "The Image e does not exist"},
        {"image e\nnumber v = max(e, 0, 0, 1, 1)", "The Image e does not exist"},
        {"image a := createimage(2, 2, 0)\nimage e\nimage m = min(a, e)", "Image e does not exist"},
    };
    for (const auto& c : cases) {
        const auto run = RunBuiltinScript(QString::fromLatin1(c.script));
        EXPECT_FALSE(run.completed) << c.script;
        // Two alerts are expected: the message of the function first, then the report that the
        // script stopped. The count is fatal because both are indexed below.
        ASSERT_EQ(run.alerts.size(), 2) << c.script;
        // The first alert must match in full, while for the second it is enough to contain the
        // general error text.
        EXPECT_EQ(run.alerts[0], QLatin1String(c.alert)) << c.script;
        EXPECT_TRUE(run.alerts[1].contains(QStringLiteral("Script Execution Error"))) << c.script;
    }
}

TEST(MathsBuiltins, VectorProducts)
{
    // a and b are the unit vectors along the first and second axes, stored as 3 x 1 images. r
    // holds both positive and negative values and is used to test the normalised product.
    const auto run = RunBuiltinScript(QStringLiteral("image a := createimage(3, 1, icol == 0)\n"
                                                     "image b := createimage(3, 1, icol == 1)\n"
                                                     "image c = crossproduct(a, b)\n"
                                                     "image r := createimage(4, 3, icol - irow + 0.5)\n"
                                                     "number d = dotproduct(r, r, 1)\nnumber e = dotproduct(a, b)\n"),
                                      {"c", "d", "e"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* c = run["c"]->Image();
    EXPECT_FLOAT_EQ(c->GetPixelValue(0, 0), 0);
    EXPECT_FLOAT_EQ(c->GetPixelValue(1, 0), 0);
    // The first axis crossed with the second gives the third. With the arguments exchanged this
    // component would be -1.
    EXPECT_FLOAT_EQ(c->GetPixelValue(2, 0), 1);
    // The third argument 1 asks for normalising. The plain sum of the squares of r is 21 + 9 + 5 =
    // 35, while dividing by both lengths gives 1.
    EXPECT_NEAR(run.Number("d"), 1, 1e-6);
    // The two unit vectors share no non-zero pixel, so their product is 0.
    EXPECT_FLOAT_EQ(run.Number("e"), 0);
}

TEST(MathsBuiltins, BadArgumentsStopNamingTheFunction)
{
    // Odd texts, such as those with an unmatched closing bracket, are part of what is expected.
    // The last case asks for a region beginning at 5 in a 2 x 2 image, which leaves no pixel to
    // search.
    const builtin_test_support::TStopCase cases[] = {
        {"number v = abs()", "Wrong number of arguments to Abs"},
        {"number v = abs(\"text\")", "Wrong type of arguments to Abs"},
        {"number v = remainder(\"a\")", "Arguments to remainder(number value) must be a number)"},
        {"number v = remainder()", "Wrong number of arguments to remainder(number value))"},
        {"image a := createimage(2, 1, 0)\nimage c = crossproduct(a, a)", "Images do not have dimensions 3 by 1"},
        {"image a := createimage(2, 2, 0)\nimage b := createimage(3, 2, 0)\nnumber d = dotproduct(a, b)",
         "Images have different width"},
        {"number v = atan2(\"a\")", "Wrong number of arguments to atan2(number,number) or atan2(image,image)"},
        {"image a := createimage(2, 2, 0)\nimage b := createimage(3, 2, 0)\nimage c = max(a, b)", "differ in size"},
        {"number v = max(1, 2, 3, 4)", "Wrong number of arguments to max"},
        {"number v = acosh()", "Wrong number of arguments to acosh(image) in line"},
        {"number v = atan()", "Wrong number of arguments to atan(number) in line"},
        {"number v = cos()", "Wrong number of arguments to cos in line"},
        {"number v = distance(1)", "Wrong number of arguments to:  number distance(number,number)"},
        {"number n = 1\nimage a := createimage(3, 1, 0)\nimage c = crossproduct(n, a)",
         "First argument to CrossProduct is not an image"},
        {"number n = 1\nimage a := createimage(3, 1, 0)\nnumber d = dotproduct(a, n)",
         "Second argument to DotProduct is not an image"},
        {"number n = 1\nimage c = ceiling(n, 1)", "Argument n to Ceiling is not an image"},
        // Clipping takes real images and volumes only.
        {"compleximage c := fft(createimage(4, 4, icol))\ncompleximage d = ceiling(c, 1)",
         "Argument c to Ceiling is not an image"},
        {"compleximage3d v(2, 2, 2)\ncompleximage3d d = floor(v, 1)", "Argument v to floor is not an image"},
        {"image a := createimage(2, 2, 0)\nnumber v = max(a, 5, 5, 0, 0)", "holds no pixel"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

// Argument combinations max, min and cexp have no form for give no value:
// the run goes on and a variable they would set keeps what it held.
TEST(MathsBuiltins, CombinationsWithoutAFormGiveNoValue)
{
    // The variables y, cx and cy hold values before the calls that might set them, so a write by
    // mistake would show. In the max call with sx, the string takes the place where a number
    // variable for the position belongs.
    const auto run = RunBuiltinScript(QStringLiteral("image img := createimage(4, 3, icol + irow)\n"
                                                     "min(1, 2, \"s\")\nmax(img, 2)\nmax(\"a\", img)\n"
                                                     "string sx = \"x\"\nnumber y = 7\nmax(img, sx, y)\n"
                                                     "cexp(\"s\")\n"
                                                     "compleximage c := fft(img)\nnumber cx = 5\nnumber cy = 6\nmax(c, cx, cy)\n"
                                                     "number done = 1\n"),
                                      {"y", "done", "sx", "cx", "cy"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // The assignment is the last statement, so its value shows that none of the calls before it
    // ended the run.
    EXPECT_EQ(run.Number("done"), 1.0f);
    EXPECT_EQ(run.Number("y"), 7.0f);
    // The position form takes a real image only: a complex image's variables stay.
    EXPECT_EQ(run.Number("cx"), 5.0f);
    // fft gives a complex image, for which there is no largest pixel to locate, so 5 and 6
    // survive.
    EXPECT_EQ(run.Number("cy"), 6.0f);

    // Complex images (type 7, or type 6 holding complex pixels) have no cexp
    // form and no two-image max/min form: no value, no message, the run goes on.
    const auto complexRun = RunBuiltinScript(QStringLiteral("image img := createimage(4, 3, icol + irow)\n"
                                                            "compleximage c := fft(img)\n"
                                                            "image h := cexp(img)\n"
                                                            "cexp(c)\ncexp(h)\n"
                                                            "max(c, c)\nmin(c, img)\nmax(h, img)\nmin(img, h)\n"
                                                            "cexp(createcompleximage(4, 3))\n"
                                                            "max(createcompleximage(4, 3), img)\n"
                                                            "min(img, createcompleximage(4, 3))\n"
                                                            "number done = 1\n"),
                                             {"done"});
    ASSERT_TRUE(complexRun.completed) << complexRun.FirstAlert().toStdString();
    // Completing is not enough here: a message shown while the run goes on would fail this check
    // as well.
    EXPECT_TRUE(complexRun.alerts.isEmpty()) << complexRun.FirstAlert().toStdString();
    EXPECT_EQ(complexRun.Number("done"), 1.0f);
}

} // namespace maths_elementary_test
