// Comparison measures, resizing and the forward warp, checked against values
// computed here: a known shift found by phase correlation, divergences and
// correlation coefficients summed in the test, warps of known maps.
#include "BuiltinTestSupport.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptWindowTags.h"
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace measures_warp_test {

using builtin_test_support::RunBuiltinScript;

// Two Gaussian blobs, the second image moved by (5, -3) pixels.
const char* const kBlobs = "image a(64, 64) = exp(-(sq(icol-20)+sq(irow-30))/8) + 0.7*exp(-(sq(icol-40)+sq(irow-14))/18)\n"
                           "image b(64, 64) = exp(-(sq(icol-25)+sq(irow-27))/8) + 0.7*exp(-(sq(icol-45)+sq(irow-11))/18)\n";

TEST(ComparisonBuiltins, PhaseCorrelationPeaksAtTheShift)
{
    const auto run = RunBuiltinScript(QStringLiteral("%1image pc = phasecorrelation(a, b)\nnumber x = 0\nnumber y = 0\n"
                                                     "number m = max(pc, x, y)\nimage pc2 = phasecorrelate(b, a, 0.5, 0, 200)\n"
                                                     "number x2 = 0\nnumber y2 = 0\nnumber m2 = max(pc2, x2, y2)\n"
                                                     "image c = cc(a, b)\nnumber xc = 0\nnumber yc = 0\nnumber mc = max(c, xc, yc)\n")
                                          .arg(QLatin1String(kBlobs)),
                                      {"x", "y", "x2", "y2", "xc", "yc"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // Zero lag at (32, 32), the vertical lag counted upward (as the
    // alignment reads it): the lag of b against a is its shift (5, -3), and
    // the opposite with the images swapped.
    EXPECT_EQ(run.Number("x") - 32, 5.0f);
    EXPECT_EQ(32 - run.Number("y"), -3.0f);
    EXPECT_EQ(run.Number("x2") - 32, -5.0f);
    EXPECT_EQ(32 - run.Number("y2"), 3.0f);
    // The cross-correlation puts it at the same place.
    EXPECT_EQ(run.Number("x"), run.Number("xc"));
    EXPECT_EQ(run.Number("y"), run.Number("yc"));
}

TEST(ComparisonBuiltins, RelativeEntropyAndCorrelationCoefficient)
{
    // Pixel values of p and q; the images are scaled to unit sum by the built-in.
    const std::vector<double> p = {2, 1, 1, 0, 4}, q = {1, 1, 2, 3, 0};
    auto divergence = [](const std::vector<double>& a, const std::vector<double>& b) {
        double sa = 0, sb = 0, d = 0;
        for (size_t i = 0; i < a.size(); ++i)
            sa += a[i], sb += b[i];
        auto lg = [](double v) { return v > 0 ? std::log(v) : 0.0; };
        for (size_t i = 0; i < a.size(); ++i)
            d += a[i] / sa * (lg(a[i] / sa) - lg(b[i] / sb));
        return d;
    };
    // Pearson's coefficient of u and v = u + noise-like term, and the plain
    // normalised inner product.
    std::vector<double> u(12), v(12);
    for (int i = 0; i < 12; ++i) {
        u[size_t(i)] = i % 4 + 0.5 * (i / 4);
        v[size_t(i)] = 3 - 0.5 * u[size_t(i)] + std::sin(i);
    }
    double su = 0, sv = 0, uu = 0, vv = 0, uv = 0;
    for (int i = 0; i < 12; ++i)
        su += u[size_t(i)], sv += v[size_t(i)], uu += u[size_t(i)] * u[size_t(i)], vv += v[size_t(i)] * v[size_t(i)],
            uv += u[size_t(i)] * v[size_t(i)];
    const double pearson = (uv - su * sv / 12) / std::sqrt((uu - su * su / 12) * (vv - sv * sv / 12));
    const double cosine = uv / std::sqrt(uu * vv);

    const auto run = RunBuiltinScript(
        QStringLiteral("image p(5, 1) = 0\nsetpixel(p, 0, 0, 2)\nsetpixel(p, 1, 0, 1)\nsetpixel(p, 2, 0, 1)\nsetpixel(p, 4, 0, 4)\n"
                       "image q(5, 1) = 0\nsetpixel(q, 0, 0, 1)\nsetpixel(q, 1, 0, 1)\nsetpixel(q, 2, 0, 2)\nsetpixel(q, 3, 0, 3)\n"
                       "number dpq = relativeentropy(p, q)\nnumber dqp = relativeentropy(q, p)\n"
                       "number dpp = relativeentropy(p, 3*p)\n"
                       "image u(4, 3) = (icol % 4) + 0.5*irow\nimage v(4, 3) = 3 - 0.5*u + sin(icol + 4*irow)\n"
                       "number plain = xcf(u, v)\nnumber pearson = xcf(u, v, 1)\nnumber shifted = xcf(u + 7, v, 1)\n"
                       "number self = xcf(u, u)\nnumber opposite = xcf(u, -u)\n"),
        {"dpq", "dqp", "dpp", "plain", "pearson", "shifted", "self", "opposite"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_NEAR(run.Number("dpq"), divergence(p, q), 1e-6);
    EXPECT_NEAR(run.Number("dqp"), divergence(q, p), 1e-6);
    EXPECT_NEAR(run.Number("dpp"), 0.0, 1e-7);
    EXPECT_NEAR(run.Number("plain"), cosine, 1e-5);
    EXPECT_NEAR(run.Number("pearson"), pearson, 1e-5);
    EXPECT_NEAR(run.Number("shifted"), pearson, 1e-5);
    EXPECT_NEAR(run.Number("self"), 1.0, 1e-6);
    EXPECT_NEAR(run.Number("opposite"), -1.0, 1e-6);

    const builtin_test_support::TStopCase cases[] = {
        {"image a(4, 4) = 1\nimage c = phasecorrelation(a)", "Wrong number of arguments to PhaseCorrelate(Image,Image,"},
        {"image a(4, 4) = 1\nnumber n = 2\nimage c = phasecorrelation(n, a)", "First argument n to PhaseCorrelation is not an image"},
        {"image a(4, 4) = 1\nimage c = phasecorrelation(a, a, 0.3, 0, 0)", "the voltage must be a positive number of kV"},
        {"compleximage c := cexp(createimage(4, 4, icol))\nnumber d = relativeentropy(c, c)",
         "First argument to RelativeEntropy is not an image"},
        {"image a(4, 4) = 1\nimage b(4, 4) = 0\nnumber d = relativeentropy(a, b)", "each image must have a positive sum"},
        {"image a(4, 4) = 1\nimage b(4, 5) = 1\nnumber d = relativeentropy(a, b)", "the images differ in size"},
        {"image a(4, 4) = 1\nnumber d = xcf(a)", "Wrong number of arguments to DotProduct(Image,Image [,number normalize = false])"},
        {"image a(4, 4) = 1\nimage b(4, 5) = 1\nnumber d = xcf(a, b)", "Images have different height"},
        {"number n = 1\nimage a(4, 4) = 1\nnumber d = xcf(a, n)", "Second argument to DotProduct is not an image"},
        // Both kinds are checked before either image is looked for.
        {"image e\nnumber n = 1\nimage c = phasecorrelation(e, n)", "Second argument n to PhaseCorrelation is not an image"},
        {"image e\nnumber n = 1\nnumber d = xcf(e, n)", "Second argument to DotProduct is not an image"},
        {"image e\ncompleximage c := cexp(createimage(4, 4, icol))\nnumber d = relativeentropy(e, c)",
         "Second argument to RelativeEntropy is not an image"},
        {"image e\nimage a(4, 4) = 1\nnumber d = xcf(a, e)", "The Image e does not exist"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

// Images the kernels refuse are told in an alert and the run goes on:
// phasecorrelation gives no image, xcf gives 0.
TEST(ComparisonBuiltins, RefusedImagesAreToldAndTheRunGoesOn)
{
    const auto run = RunBuiltinScript(QStringLiteral("image a(4, 4) = 1\nimage b(8, 4) = 1\n"
                                                     "image c = phasecorrelation(a, b)\nimage f := fft(a)\n"
                                                     "image g = phasecorrelation(f, a)\n"
                                                     "number d = 5\nd = xcf(f, a)\nnumber done = 1\n"),
                                      {"c", "g", "d", "done"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(run.Number("done"), 1.0f);
    EXPECT_EQ(run.Number("d"), 0.0f);
    for (const char* name : {"c", "g"}) {
        const TImage* image = run[name]->Image();
        EXPECT_TRUE(!image || !image->HasPixels()) << name;
    }
    // The assignments of no image add their own notes.
    EXPECT_EQ(run.alerts.count(QStringLiteral("Images need to have the same dimensions")), 1)
        << run.alerts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(run.alerts.count(QStringLiteral("Images need to be real")), 2);
}

TEST(ComparisonBuiltins, ResizeChangesTheVariablesImage)
{
    const auto run = RunBuiltinScript(QStringLiteral("image r(10, 10) = icol\nresize(r, 20.5, 7.4)\nnumber w = getwidth(r)\n"
                                                     "number h = getheight(r)\n"),
                                      {"w", "h"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(run.Number("w"), 21.0f);
    EXPECT_EQ(run.Number("h"), 7.0f);
    const builtin_test_support::TStopCase cases[] = {
        {"image r(10, 1) = icol\nresize(r, 5, 1)", "ReSize is not implemented on a 1D image"},
        {"number n = 1\nresize(n, 5, 5)", "Argument n to ReSize is not an image"},
        {"image r(10, 10) = icol\nresize(r, 5)", "Wrong number of arguments to 'resize(image,number,number)'"},
        {"image r(10, 10) = icol\nresize(r, 0, 5)", "ReSize: image sizes must be whole numbers of at least 1"},
        {"image e\nresize(e, 5, 5)", "The Image e does not exist"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

// A window's image resized by a script is marked changed (its window takes
// the flag when it redraws); its display settings stay as the user set them.
TEST(ComparisonBuiltins, ResizedWindowImageIsMarkedModified)
{
    TImage shown(8, 6, kPixelFloat32);
    shown.SetContrastBrightness(2.0f, 0.25f);
    shown.SetBlackWhite(-1.0f, 3.0f);
    ASSERT_TRUE(shown.HasFixedLevels());
    shown.SetModified(false); // as after saving
    SetScriptWindowTagBinder(builtin_test_support::BindTaggedImage);
    builtin_test_support::TaggedImage(1) = &shown;
    const auto run = RunBuiltinScript(QStringLiteral("resize(A1, 4, 3)\n"));
    SetScriptWindowTagBinder(nullptr);
    builtin_test_support::ClearTaggedImages();
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(shown.Width(), 4);
    EXPECT_EQ(shown.Height(), 3);
    EXPECT_TRUE(shown.IsModified());
    EXPECT_FLOAT_EQ(shown.Contrast(), 2.0f);
    EXPECT_FLOAT_EQ(shown.Brightness(), 0.25f);
    EXPECT_TRUE(shown.HasFixedLevels());
    EXPECT_FLOAT_EQ(shown.BlackLevel(), -1.0f);
    EXPECT_FLOAT_EQ(shown.WhiteLevel(), 3.0f);
}

TEST(WarpBuiltin, KnownMapsMoveThePixels)
{
    // src holds 1 + icol + 10*irow (all positive) with one negative pixel.
    const auto run = RunBuiltinScript(
        QStringLiteral("image src(6, 4) = 1 + icol + 10*irow\nsetpixel(src, 0, 0, -5)\n"
                       "image xm(6, 4) = icol + 2\nimage ym(6, 4) = irow + 1\n"
                       "image moved(8, 5) = 0\nmoved = warp(src, xm, ym)\n"
                       "image same(6, 4) = 0\nsame = warp(src, icol + 0*src, irow + 0*src, 1)\n"
                       "image origin(3, 3) = 0\norigin = warp(src, 0, 0)\n"
                       "image mean(3, 3) = 0\nmean = warp(src, 0, 0, 1)\n"
                       "image none(3, 3) = 1\nnone = warp(src, xm, ym, 3)\n"
                       "image rounding(2, 1) = 0\nimage rx(3, 1) = 0\nsetpixel(rx, 0, 0, -0.4)\nsetpixel(rx, 1, 0, -0.6)\n"
                       "setpixel(rx, 2, 0, 1.5)\nimage rs(3, 1) = icol + 1\nrounding = warp(rs, rx, 0, 1)\n"
                       "image fx(3, 1) = 1\nsetpixel(fx, 0, 0, 0.3)\nsetpixel(fx, 1, 0, 0.2)\n"
                       "image frac(2, 1) = 0\nfrac = warp(rs, fx, 0, 1)\n"),
        {"src", "moved", "same", "origin", "mean", "none", "rounding", "frac"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* src = run["src"]->Image();
    const TImage* moved = run["moved"]->Image();
    ASSERT_EQ(moved->Width(), 8);
    ASSERT_EQ(moved->Height(), 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool fromSource = x >= 2 && y >= 1 && x - 2 < 6 && y - 1 < 4;
            const float expected = fromSource ? std::max(0.0f, src->GetPixelValue(x - 2, y - 1)) : 0.0f;
            EXPECT_FLOAT_EQ(moved->GetPixelValue(x, y), expected) << x << ", " << y;
        }
    // The mean rule with identity maps gives the source back, negatives included.
    const TImage* same = run["same"]->Image();
    double sum = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            EXPECT_FLOAT_EQ(same->GetPixelValue(x, y), src->GetPixelValue(x, y));
            sum += src->GetPixelValue(x, y);
        }
    // Everything sent to (0, 0): the largest value there, or the mean.
    EXPECT_FLOAT_EQ(run["origin"]->Image()->GetPixelValue(0, 0), 1 + 5 + 30);
    EXPECT_NEAR(run["mean"]->Image()->GetPixelValue(0, 0), sum / 24, 1e-4);
    for (const char* name : {"origin", "mean", "none"})
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                if (x || y || QByteArray(name) == "none")
                    EXPECT_EQ(run[name]->Image()->GetPixelValue(x, y), 0.0f) << name << " " << x << ", " << y;
    // -0.4 rounds to column 0, -0.6 and 1.5 (to 2) leave a 2-wide target.
    const TImage* rounding = run["rounding"]->Image();
    EXPECT_FLOAT_EQ(rounding->GetPixelValue(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(rounding->GetPixelValue(1, 0), 0.0f);
    // Fractional map values: the mean of what lands on a pixel, nothing read
    // from its neighbours.
    EXPECT_FLOAT_EQ(run["frac"]->Image()->GetPixelValue(0, 0), 1.5f);
    EXPECT_FLOAT_EQ(run["frac"]->Image()->GetPixelValue(1, 0), 3.0f);
}

// warp takes its size from the assignment it stands in: a function called in
// the same statement does not leave its own (gone) local as the target, and a
// statement without an image target has no size to give.
TEST(WarpBuiltin, TargetIsTheStatementsOwnAssignment)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("twice(image a) { image b := a * 2; return b; }\n"
                       "main() {\n"
                       "image src(4, 3) = 1 + icol\nimage xm(4, 3) = icol\nimage ym(4, 3) = irow\n"
                       "image out(4, 3) = 0\nout = warp(twice(src), xm, ym)\n"
                       "}\n"),
        {"out"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* out = run["out"]->Image();
    ASSERT_EQ(out->Width(), 4);
    for (int x = 0; x < 4; ++x)
        EXPECT_FLOAT_EQ(out->GetPixelValue(x, 1), 2.0f * (1 + x)) << x;

    const builtin_test_support::TStopCase cases[] = {
        // The function's local image was the last target; the number is this one's.
        {"twice(image a) { image b := a * 2; return b; }\nmain() {\n"
         "image src(4, 3) = 1\nimage xm(4, 3) = icol\nnumber q = sum(warp(twice(src), xm, xm))\n}\n",
         "Unknown Image Dimensions"},
        // An image assigned by the statement before gives no size to this one.
        {"image src(4, 3) = 1\nimage xm(4, 3) = icol\nprint(sum(warp(src, xm, xm)))\n", "Unknown Image Dimensions"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

TEST(WarpBuiltin, ComplexSourcesAndRefusals)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("compleximage w := cexp(createimage(4, 1, icol)) * createimage(4, 1, icol + 1)\n"
                       "image xm(4, 1) = 0\ncompleximage out(2, 1) = 0\nout = warp(w, xm, 0)\n"),
        {"out"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // Moduli k + 1 grow with k: the last value, 4 exp(3i), stays at (0, 0).
    const TImage* out = run["out"]->Image();
    ASSERT_TRUE(out->IsComplex());
    const float* p = out->GetArray()->At(0, 0);
    EXPECT_NEAR(p[0], 4 * std::cos(3.0), 1e-5);
    EXPECT_NEAR(p[1], 4 * std::sin(3.0), 1e-5);
    const builtin_test_support::TStopCase cases[] = {
        {"image s(4, 4) = 1\nimage o(4, 4) = 0\no = warp(s, s)", "Wrong number of arguments to Warp(Image,image,image)"},
        {"image s(4, 4) = 1\nimage o\no = warp(s, s, s)", "Unknown Image Dimensions"},
        {"image s(4, 4) = 1\nnumber n = 0\nn = warp(s, s, s)", "Unknown Image Dimensions"},
        {"image o(4, 4) = 0\nnumber n = 1\no = warp(n, 1, 1)", "First argument n to Warp is not an image"},
        {"image s(4, 4) = 1\nimage m(2, 2) = 0\nimage o(4, 4) = 0\no = warp(s, m, 0)", "the x map has fewer pixels than the image"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
    // A text as the mode raises the number exception (an alert naming it).
    const auto text = RunBuiltinScript(QStringLiteral("image s(4, 4) = 1\nimage o(4, 4) = 0\no = warp(s, 0, 0, \"a\")\n"));
    EXPECT_TRUE(text.FirstAlert().contains(QLatin1String("Expected a Number"))) << text.FirstAlert().toStdString();
}

} // namespace measures_warp_test
