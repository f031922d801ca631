// Unwrapping of wrapped linear phases, binning sums, ramps and backgrounds
// separated from a bump, rotational averages of the distance itself and the
// log-polar maps of complex numbers, all against values computed here.
#include "BuiltinTestSupport.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "peaks/BackgroundPlaneFit.h"
#include "peaks/PeakLocation.h"
#include "peaks/SpotMeasurementOptions.h"
#include <cmath>
#include <complex>
#include <gtest/gtest.h>

namespace resampling_phase_test {

using builtin_test_support::RunBuiltinScript;

double MaxDifference(const TImage* image, auto&& expected)
{
    double worst = 0;
    for (int y = 0; y < image->Height(); ++y)
        for (int x = 0; x < image->Width(); ++x)
            worst = std::max(worst, std::fabs(image->GetPixelValue(x, y) - expected(x, y)));
    return worst;
}

TEST(PhaseBuiltins, WrappedLinearPhasesUnwrap)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("image p := phase(cexp(createimage(40, 30, 0.9*icol + 0.35*irow)))\n"
                       "image q := phase(cexp(createimage(40, 30, -0.7*icol + 1.1*irow)))\n"
                       "image r := phase(cexp(createimage(50, 1, 0.02*icol*icol)))\n"
                       "image uxy := unwrapphasexy(p, 0, 0)\nimage uyx := unwrapphaseyx(q, 0, 0, 1.5)\n"
                       "image mid := unwrapphasexy(p, 20)\nimage ur := unwrapphase(r, 0, 2.5)\n"
                       "image um := unwrapphase(r, 25, 2.5)\n"
                       "image jump := createimage(2, 1, icol*6 - 3)\n"
                       "image j1 := unwrapphase(jump)\nimage j2 := unwrapphase(jump, 0, 0.2)\n"
                       // A start of (-0.5, 0) truncates to (0, 0).
                       "image neg := unwrapphasexy(p, -0.5, 0)\nimage rneg := unwrapphase(r, -0.5, 2.5)\n"),
        {"p", "uxy", "uyx", "mid", "ur", "um", "j1", "j2", "neg", "rneg"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_GT(MaxDifference(run["p"]->Image(), [](int x, int y) { return 0.9 * x + 0.35 * y; }), 3.0); // wrapped
    EXPECT_LT(MaxDifference(run["uxy"]->Image(), [](int x, int y) { return 0.9 * x + 0.35 * y; }), 2e-3);
    EXPECT_LT(MaxDifference(run["uyx"]->Image(), [](int x, int y) { return -0.7 * x + 1.1 * y; }), 2e-3);
    EXPECT_LT(MaxDifference(run["ur"]->Image(), [](int x, int) { return 0.02 * x * x; }), 2e-3);
    // From another start the result differs from the truth by whole turns only.
    for (const char* name : {"mid", "um"}) {
        const TImage* u = run[name]->Image();
        const double offset = u->GetPixelValue(0, 0);
        const double turns = offset / (2 * M_PI);
        EXPECT_NEAR(turns, std::round(turns), 1e-3) << name;
        const double slopeError = MaxDifference(u, [&](int x, int y) {
            return offset + (std::string(name) == "um" ? 0.02 * x * x : 0.9 * x + 0.35 * y);
        });
        EXPECT_LT(slopeError, 2e-3) << name;
    }
    // A step of 6 between -3 and 3 is a wrap at the default tolerance 1
    // (steps beyond 2 pi - 1), a real step at tolerance 0.2 (beyond 2 pi - 0.2).
    EXPECT_NEAR(run["j1"]->Image()->GetPixelValue(1, 0), 3 - 2 * M_PI, 1e-5);
    EXPECT_NEAR(run["j2"]->Image()->GetPixelValue(1, 0), 3, 1e-5);
    EXPECT_LT(MaxDifference(run["neg"]->Image(), [](int x, int y) { return 0.9 * x + 0.35 * y; }), 2e-3);
    EXPECT_LT(MaxDifference(run["rneg"]->Image(), [](int x, int) { return 0.02 * x * x; }), 2e-3);
    // An unwrapped row is a profile: it shows as a line plot; the 2-D results stay images.
    EXPECT_EQ(run["ur"]->Image()->GetDisplayType(), kLinePlotDisplay);
    EXPECT_EQ(run["j1"]->Image()->GetDisplayType(), kLinePlotDisplay);
    EXPECT_NE(run["uxy"]->Image()->GetDisplayType(), kLinePlotDisplay);
}

TEST(ResamplingBuiltins, BinsRampsBackgroundsAndAverages)
{
    const auto run = RunBuiltinScript(
        QStringLiteral(
            "image a := createimage(12, 9, cos(icol*0.8) + irow*0.3)\nimage b := binimage(a, 3)\n"
            "image o := oversample(a, 2)\n"
            "image bump := createimage(64, 48, 5 + 0.3*icol - 0.2*irow + 40*exp(-iradius*iradius/20))\n"
            "image before := bump\nnumber bg = 0\nimage ramp := fitramp(bump, bg)\n"
            "image rb := bump\nimage back := removebackground(rb)\n"
            "image rr := bump\nnumber c = removeramp(rr)\n"
            "image d := createimage(41, 41, iradius)\nimage prof := radialaverage(d)\nimage proj := radialprojection(d)\n"
            "image d2 := d\nsetscale(d2, 0.5)\nimage split := radialaverage(d2, 1)\n"
            "image d3 := d\nsetscale(d3, 0.25)\nimage full := radialaverage(d3, 2)\n"
            "complexnumber lp = logpolar(complex(3, 4))\ncomplexnumber back2 = logrect(logpolar(complex(-2, 0.5)))\n"),
        {"a", "b", "o", "bump", "before", "bg", "ramp", "rb", "back", "rr", "c", "prof", "proj", "d2", "split", "d3",
         "full", "lp", "back2"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage *a = run["a"]->Image(), *b = run["b"]->Image();
    ASSERT_EQ(b->Width(), 4);
    ASSERT_EQ(b->Height(), 3);
    EXPECT_LT(MaxDifference(b,
                            [&](int x, int y) {
                                double s = 0;
                                for (int j = 0; j < 3; ++j)
                                    for (int i = 0; i < 3; ++i)
                                        s += a->GetPixelValue(3 * x + i, 3 * y + j);
                                return s;
                            }),
              1e-4);
    EXPECT_EQ(run["o"]->Image()->Width(), 24);
    EXPECT_EQ(run["o"]->Image()->Height(), 18);

    // Far from the bump the ramp plus its constant is the image; fitramp
    // leaves the image alone.
    const TImage *bump = run["bump"]->Image(), *before = run["before"]->Image(), *ramp = run["ramp"]->Image();
    const float bg = run.Number("bg");
    auto farAway = [](int x, int y) { return std::hypot(x - 32, y - 24) > 20; };
    double worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            EXPECT_EQ(bump->GetPixelValue(x, y), before->GetPixelValue(x, y));
            if (farAway(x, y))
                worst = std::max(worst, double(std::fabs(bump->GetPixelValue(x, y) - ramp->GetPixelValue(x, y) - bg)));
        }
    EXPECT_LT(worst, 0.05);
    // The background removed plus what is left gives the image back; the bump
    // stays, the surroundings go to about 0.
    const TImage *rb = run["rb"]->Image(), *back = run["back"]->Image(), *rr = run["rr"]->Image();
    double sumError = 0, outside = 0, negative = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            sumError = std::max(sumError, double(std::fabs(rb->GetPixelValue(x, y) + back->GetPixelValue(x, y)
                                                           - before->GetPixelValue(x, y))));
            if (farAway(x, y))
                outside = std::max(outside, double(std::fabs(rb->GetPixelValue(x, y))));
            negative = std::min(negative, double(rr->GetPixelValue(x, y)));
        }
    EXPECT_LT(sumError, 1e-3);
    EXPECT_LT(outside, 0.1);
    EXPECT_NEAR(rb->GetPixelValue(32, 24), 40, 1.0);
    // removeramp takes the slopes away and answers the constant: the same fit.
    EXPECT_NEAR(run.Number("c"), bg, 1e-3);
    EXPECT_NEAR(rr->GetPixelValue(32, 24) - run.Number("c"), 40, 1.0);
    EXPECT_NEAR(rr->GetPixelValue(2, 2), run.Number("c"), 0.05);
    EXPECT_GE(negative, 0.0); // removeramp clips at 0

    // The rotational average of the distance is the distance (a ring of
    // pixels lies a little more outside its radius than inside).
    const TImage* prof = run["prof"]->Image();
    ASSERT_EQ(prof->Width(), 20);
    ASSERT_EQ(prof->Height(), 1);
    for (int r = 2; r < 20; ++r) {
        EXPECT_NEAR(prof->GetPixelValue(r, 0), r, 0.2) << r;
        EXPECT_NEAR(run["proj"]->Image()->GetPixelValue(r, 0), r, 0.2) << r;
    }
    // Type 1 paints the right half of the argument itself from the profile.
    const TImage* d2 = run["d2"]->Image();
    EXPECT_NEAR(d2->GetPixelValue(20 + 7, 20), 7, 0.2);
    EXPECT_NEAR(d2->GetPixelValue(20 + 3, 20 + 4), 5, 0.2);
    // Type 2 fills the whole argument; both answer a copy of the filled
    // argument, its pixel size and units kept (a copy is not named).
    const TImage* d3 = run["d3"]->Image();
    EXPECT_NEAR(d3->GetPixelValue(20 - 3, 20 - 4), 5, 0.2);
    struct Filled {
        const char *argument, *result;
        float scale;
    };
    for (const Filled f : {Filled{"d2", "split", 0.5f}, Filled{"d3", "full", 0.25f}}) {
        const TImage *argument = run[f.argument]->Image(), *result = run[f.result]->Image();
        ASSERT_NE(result, argument) << f.result;
        EXPECT_FLOAT_EQ(result->YScale(), f.scale) << f.result;
        EXPECT_FLOAT_EQ(result->PhysicalWidth(), argument->PhysicalWidth()) << f.result;
        EXPECT_EQ(result->XUnit(), argument->XUnit()) << f.result;
        EXPECT_EQ(MaxDifference(result, [&](int x, int y) { return double(argument->GetPixelValue(x, y)); }), 0.0) << f.result;
    }

    const TScriptVariable* lp = run["lp"];
    ASSERT_TRUE(lp);
    EXPECT_NEAR(lp->ComplexValue().real(), std::log(5.0), 1e-5);
    EXPECT_NEAR(lp->ComplexValue().imag(), std::atan2(4.0, 3.0), 1e-5);
    EXPECT_NEAR(run["back2"]->ComplexValue().real(), -2, 1e-5);
    EXPECT_NEAR(run["back2"]->ComplexValue().imag(), 0.5, 1e-5);
}

// removebackground leaves out the disc the spot measurement's mask fraction
// gives. A low flat-topped bump (radius 18, within the reach of the robust
// weights over a +-1 checkerboard) sits on the ramp 5 + 0.3 x - 0.2 y: with
// the fraction widened past it the background is the ramp; at the usual
// 0.75 the bump's flank lies in the fitted ring and lifts the background.
TEST(ResamplingBuiltins, RemoveBackgroundFollowsTheMaskFractionOfThePeakSettings)
{
    const QString script = QStringLiteral(
        "image rb := createimage(64, 48, 5 + 0.3*icol - 0.2*irow + cos(3.14159265*(icol + irow))"
        " + 2*exp(-(iradius*iradius/324)*(iradius*iradius/324)*(iradius*iradius/324)*(iradius*iradius/324)))\n"
        "image back := removebackground(rb)\n");
    const TSpotMeasurementSettings saved = SpotMeasurementSettings();
    auto centreBackground = [&](float fraction) {
        TSpotMeasurementOptions options;
        options.maskSize = fraction;
        ApplySpotMeasurementOptions(options);
        const auto run = RunBuiltinScript(script, {"back", "rb"});
        SetSpotMeasurementSettings(saved);
        EXPECT_TRUE(run.completed) << run.FirstAlert().toStdString();
        return run["back"] && run["back"]->Image() ? double(run["back"]->Image()->GetPixelValue(32, 24)) : -1.0;
    };
    const double ramp = 5 + 0.3 * 32 - 0.2 * 24;
    EXPECT_NEAR(centreBackground(1.3f), ramp, 0.05);
    EXPECT_GT(std::fabs(centreBackground(0.75f) - ramp), 0.15);
}

// A negative radius v leaves out the disc of radius 2|v| (its square is
// what counts), radius 0 fits the whole image. A low flat-topped bump of
// radius 14 on the ramp 5 + 0.3 x - 0.2 y over a +-1 checkerboard stays
// within the robust weights' reach, so only leaving it out gives back 5.
// A ramp fit raises the spot measurement's pass count to 20 for good.
TEST(ResamplingBuiltins, NegativeRadiusLeavesOutItsDiscAndThePassCountStaysRaised)
{
    PlaneFitIterationLimit = 15;
    const auto run = RunBuiltinScript(
        QStringLiteral("image a := createimage(64, 48, 5 + 0.3*icol - 0.2*irow + cos(3.14159265*(icol + irow))"
                       " + 2*exp(-(iradius*iradius/196)*(iradius*iradius/196)*(iradius*iradius/196)"
                       "*(iradius*iradius/196)))\n"
                       "number outside = 0\nimage r1 := fitramp(a, outside, -10)\n"
                       "number whole = 0\nimage r2 := fitramp(a, whole, 0)\n"),
        {"outside", "whole"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_NEAR(run.Number("outside"), 5.0, 0.05);
    EXPECT_GT(std::fabs(run.Number("whole") - 5.0), 0.15);
    EXPECT_EQ(PlaneFitIterationLimit, 20);
    // A higher count is left as it is.
    PlaneFitIterationLimit = 25;
    ASSERT_TRUE(RunBuiltinScript(QStringLiteral("image a := createimage(8, 8, icol + irow)\nnumber c = removeramp(a)\n"))
                    .completed);
    EXPECT_EQ(PlaneFitIterationLimit, 25);
    PlaneFitIterationLimit = 15;
}

// A fractional radius is kept: 10.3 leaves out the disc of radius 20.6, so
// a raised ring at squared distances 400 to 424 from the centre (inside
// 20.6, outside 20) does not reach the fitted constant.
TEST(ResamplingBuiltins, FractionalRadiusKeepsItsFraction)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("image a := createimage(48, 44, 5 + 0.3*icol - 0.2*irow + cos(3.14159265*(icol + irow))"
                       " + 1.5*((icol-24)*(icol-24) + (irow-22)*(irow-22) >= 400)"
                       "*((icol-24)*(icol-24) + (irow-22)*(irow-22) < 424.36))\n"
                       "number c = 0\nimage r := fitramp(a, c, 10.3)\n"
                       "image b := a\nnumber k = removeramp(b, 10.3)\n"),
        {"c", "k"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_NEAR(run.Number("c"), 5.0, 0.03);
    EXPECT_NEAR(run.Number("k"), 5.0, 0.03);
}

// A ramp that cannot be fitted (every pixel on one row) gives 0 and a flat
// plane, leaves the image as it was and lets the script go on.
TEST(ResamplingBuiltins, UnsolvableRampGivesZeroAndTheScriptGoesOn)
{
    const auto run = RunBuiltinScript(QStringLiteral("image a := createimage(16, 1, icol + 1)\n"
                                                     "number bg = 5\n"
                                                     "image r := fitramp(a, bg)\n"
                                                     "number c = removeramp(a)\n"
                                                     "number done = 1\n"),
                                      {"a", "bg", "r", "c", "done"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(run.Number("bg"), 0.0);
    EXPECT_EQ(run.Number("c"), 0.0);
    EXPECT_EQ(run.Number("done"), 1.0);
    const TImage* r = run["r"]->Image();
    const TImage* a = run["a"]->Image();
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(r->GetPixelValue(x, 0), 0.0f) << x;
        EXPECT_EQ(a->GetPixelValue(x, 0), float(x + 1)) << x;
    }
}

// A start point outside the image is shown and the result is an image value
// without image; the script goes on.
TEST(PhaseBuiltins, StartOutsideTheImageGivesNoImageAndTheScriptGoesOn)
{
    struct Case {
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        {"unwrapphase(createimage(5, 1, 0), 9)", "X-Position is outside the image"},
        {"unwrapphasexy(a, 5, 0)", "X-Position is outside the image"},
        {"unwrapphaseyx(a, 0, 4)", "Y-Position is outside the image"},
        {"unwrapphaseyx(a, -1, 0)", "X-Position is outside the image"},
        {"unwrapphasexy(a, 0, -1, 0.5)", "Y-Position is outside the image"},
    };
    for (const Case& c : cases) {
        const QString script = QStringLiteral("image a := createimage(5, 4, 0)\nimage r := %1\nnumber after = 1\n")
                                   .arg(QLatin1String(c.call));
        const auto run = RunBuiltinScript(script, {"r", "after"});
        ASSERT_TRUE(run.completed) << c.call << " -> " << run.FirstAlert().toStdString();
        ASSERT_EQ(run.alerts.size(), 1) << c.call;
        EXPECT_EQ(run.FirstAlert(), QLatin1String(c.message)) << c.call;
        EXPECT_FLOAT_EQ(run.Number("after"), 1.0f) << c.call;
        ASSERT_TRUE(run["r"]) << c.call;
        EXPECT_EQ(run["r"]->Image(), nullptr) << c.call;
    }
}

TEST(ResamplingBuiltins, BadArgumentsAreRefused)
{
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"image r := unwrapphase()", "Wrong number of arguments to image UnwrapPhase"},
        {"image a := createimage(5, 5, 0)\nimage r := unwrapphase(a)", "does not have a height of 1"},
        {"image a := createimage(5, 1, 0)\nimage r := unwrapphase(a, 0, 0)", "tolerance must be above 0"},
        {"image a := createimage(5, 5, 0)\nimage r := unwrapphasexy(a)", "Wrong number of arguments to image UnwrapPhaseXY"},
        {"image a := createimage(5, 5, 0)\nimage r := binimage(a, 6)", "n must be between 1 and 5"},
        {"image a := createimage(5, 1, 0)\nimage r := binimage(a, 1)", "BinImage is not implemented on a 1D image"},
        {"image a := createimage(5, 5, 0)\nimage r := oversample(a, 0)", "at least 1"},
        {"image a := createimage(5, 5, 0)\nimage r := oversample(a, 1e9)", "too large"},
        {"image a := createimage(5, 5, 0)\nadjustsampling(a, 0)", "sampling must be above 0"},
        {"number n = 1\nadjustsampling(n, 0.5)", "is not of type Image or Image3D"},
        {"image a := createimage(5, 5, 0)\nadjustsampling(a, 1000)", "leaves no pixel"},
        {"image a := createimage(5, 5, 0)\na.adjustsampling(1000)", "leaves no pixel"},
        {"image a := createimage(16, 16, 0)\nnumber c = removeramp(a, \"x\")", "Second argument to RemoveRamp is not a number"},
        {"image a := createimage(16, 16, 0)\nimage r := fitramp(a, 3)", "Second argument to FitRamp/Ramp is not a number"},
        {"number n = 1\nimage r := removebackground(n)", "First argument to RemoveBackground is not an image"},
        {"image a := createimage(5, 1, 0)\nimage r := radialaverage(a)", "RadialAverage is not implemented on a 1D image"},
        {"image a := createimage(5, 1, 0)\nimage r := ccd(a)", "RemoveCCDDefects is not implemented on a 1D image"},
        {"compleximage a := fft(createimage(4, 4, icol))\nimage r := logpolar(a)", "LogPolar is not implemented on a Complex Image"},
        {"complexnumber z = logpolar(complex(0, 0))", "logarithm of 0"},
        {"image a := createimage(5, 5, 1)\nimage r := sparseimage(a, -3)", "counts must be between"},
        {"image a := createimage(5, 5, 1)\nimage t := createimage(4, 4, 0)\nnumber r = sparseimage(a, t, 10)", "probability image's size"},
        // One NaN pixel would make every weight nothing and the result a plain zero image.
        {"image a := createimage(5, 5, 1)\nsetpixel(a, 2, 2, sqrt(-1))\nimage r := sparseimage(a, 10)", "not finite numbers"},
        {"image a := createimage(5, 5, 1)\nsetpixel(a, 2, 2, sqrt(-1))\nimage t := createimage(5, 5, 0)\nnumber r = sparseimage(a, t, 10)",
         "not finite numbers"},
    };
    for (const Case& c : cases) {
        const auto run = RunBuiltinScript(QLatin1String(c.script));
        EXPECT_FALSE(run.completed) << c.script;
        EXPECT_TRUE(run.FirstAlert().contains(QLatin1String(c.message))) << c.script << " -> " << run.FirstAlert().toStdString();
    }
}

// Arguments these functions have no form for give an image value without
// image, or nothing, and the run goes on; an empty image variable stops it.
TEST(ResamplingBuiltins, ArgumentsWithoutAFormGiveNoImage)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("compleximage c := fft(createimage(4, 4, icol))\n"
                       "image u1 := unwrapphase(c)\nimage u2 := unwrapphasexy(c, 0, 0)\nimage u3 := unwrapphaseyx(3, 0, 0)\n"
                       "image l1 := logpolar(2)\nimage l2 := logrect(\"x\")\n"
                       "image f := createimage(8, 8, 1)\nconverttoreciprocalspace(f)\nimage r := radialaverage(f, 3)\n"
                       "image p := createimage(5, 5, 1)\nsparseimage(p, \"many\")\n"
                       "number after = 1\n"),
        {"u1", "u2", "u3", "l1", "l2", "f", "r", "after"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_FLOAT_EQ(run.Number("after"), 1.0f);
    for (const char* name : {"u1", "u2", "u3", "l1", "l2", "r"}) {
        ASSERT_TRUE(run[name]) << name;
        EXPECT_EQ(run[name]->Image(), nullptr) << name;
    }
    // The reciprocal-space image was still moved to real-space order first.
    EXPECT_TRUE(run["f"]->Image()->IsRealSpace());
    const builtin_test_support::TStopCase stops[] = {
        {"image e\nimage r := unwrapphase(e)", "The Image e does not exist"},
        {"image e\nimage r := logpolar(e)", "The Image e does not exist"},
        {"image e\nimage r := oversample(e, 2)", "The Image e does not exist"},
        {"image e\nadjustsampling(e, 0.5)", "The Image e does not exist"},
        {"image e\nimage r := binimage(e, 2)", "The Image e does not exist"},
        {"image e\nimage r := sparseimage(e, 10)", "The Image e does not exist"},
        {"image e\nnumber c = removeramp(e)", "The Image e does not exist"},
        {"image e\nimage r := fitramp(e)", "The Image e does not exist"},
        {"image e\nimage r := removebackground(e)", "The Image e does not exist"},
        {"image e\nimage r := radialaverage(e)", "The Image e does not exist"},
        {"image e\nimage r := radialprojection(e)", "The Image e does not exist"},
        {"image e\nimage r := ccd(e)", "The Image e does not exist"},
        {"image e\nimage r := unwrapphasexy(e, 0, 0)", "The Image e does not exist"},
        {"image e\nimage r := logrect(e)", "The Image e does not exist"},
        {"image p := createimage(5, 5, 1)\nimage e\nnumber z = sparseimage(p, e, 10)", "The Image e does not exist"},
    };
    builtin_test_support::ExpectScriptsStop(stops);
}

TEST(ResamplingBuiltins, SparseImagesCountIntoTheirTarget)
{
    const auto run = RunBuiltinScript(QStringLiteral("image p := createimage(16, 16, icol + 1)\nimage s := sparseimage(p, 500)\n"
                                                     "image t := createimage(16, 16, 0)\nnumber z = sparseimage(p, t, 500)\n"),
                                      {"s", "t", "z"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_EQ(run.Number("z"), 0.0f);
    for (const char* name : {"s", "t"}) {
        const TImage* image = run[name]->Image();
        ASSERT_EQ(image->Width(), 16) << name;
        double total = 0, right = 0, left = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                total += image->GetPixelValue(x, y);
                (x < 8 ? left : right) += image->GetPixelValue(x, y);
            }
        EXPECT_GT(total, 0) << name;
        EXPECT_GT(right, left) << name; // more counts where the probability is higher
    }
}

// The counts are measured like the probability image: scale, unit and the
// angle between the pixel axes carry over.
TEST(ResamplingBuiltins, SparseImagesKeepTheCalibration)
{
    const auto run = RunBuiltinScript(QStringLiteral("image p := createimage(16, 16, icol + 1)\n"
                                                     "p.setscale(0.25, 2)\np.setgamma(75)\n"
                                                     "image s := sparseimage(p, 500)\n"),
                                      {"s"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* s = run["s"]->Image();
    ASSERT_TRUE(s && s->HasPixels());
    EXPECT_FLOAT_EQ(s->XScale(), 0.25f);
    EXPECT_FLOAT_EQ(s->YScale(), 0.25f);
    EXPECT_EQ(s->GetCalibrationUnit(), kUnitNanometre);
    EXPECT_FLOAT_EQ(s->CellAngle(), 75.0f);
    double total = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            total += s->GetPixelValue(x, y);
    EXPECT_EQ(total, 500.0); // every count lands, none from the probability values
}

// A wave that gives no pixel any weight makes no counts: the result is a real
// image of zeros (with the wave's calibration), not a wave.
TEST(ResamplingBuiltins, SparseImageOfAnEmptyWaveIsRealZeros)
{
    const auto run = RunBuiltinScript(QStringLiteral("compleximage w := cexp(createimage(8, 8, 0)) * 0\n"
                                                     "w.setscale(0.5, 2)\nimage s := sparseimage(w, 400)\n"),
                                      {"s"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage* s = run["s"]->Image();
    ASSERT_TRUE(s && s->HasPixels());
    EXPECT_FALSE(s->IsComplex());
    EXPECT_EQ(s->Width(), 8);
    EXPECT_FLOAT_EQ(s->XScale(), 0.5f);
    EXPECT_EQ(s->GetArray()->GetSum(), 0.0);
}

// Wide, short images are fitted like square ones: the plane 7 + 0.002 x -
// 0.05 y comes back from fitramp (slopes and constant), removeramp leaves
// the constant and removebackground nothing.
TEST(ResamplingBuiltins, RampsOfWideShortImagesAreFitted)
{
    const std::pair<int, int> sizes[] = {{1024, 24}, {2048, 64}, {3000, 200}, {4096, 300}};
    auto truth = [](int x, int y) { return 7.0 + 0.002 * x - 0.05 * y; };
    for (const auto& [w, h] : sizes) {
        const auto run = RunBuiltinScript(QStringLiteral("image p := createimage(%1, %2, 7 + 0.002*icol - 0.05*irow)\n"
                                                         "number c = 0\nimage f := fitramp(p, c)\n"
                                                         "image rr := p\nnumber k = removeramp(rr)\n"
                                                         "image rb := p\nimage back := removebackground(rb)\n")
                                              .arg(w)
                                              .arg(h),
                                          {"c", "f", "rr", "k", "rb"});
        ASSERT_TRUE(run.completed) << w << " x " << h << ": " << run.FirstAlert().toStdString();
        EXPECT_NEAR(run.Number("c"), 7.0, 1e-3) << w << " x " << h;
        EXPECT_NEAR(run.Number("k"), 7.0, 1e-3) << w << " x " << h;
        const TImage *f = run["f"]->Image(), *rr = run["rr"]->Image(), *rb = run["rb"]->Image();
        double plane = 0, ramp = 0, background = 0;
        for (int y = 0; y < h; y += 3)
            for (int x = 0; x < w; x += 7) {
                plane = std::max(plane, std::fabs(f->GetPixelValue(x, y) + 7.0 - truth(x, y)));
                ramp = std::max(ramp, std::fabs(rr->GetPixelValue(x, y) - 7.0));
                background = std::max(background, double(std::fabs(rb->GetPixelValue(x, y))));
            }
        EXPECT_LT(plane, 2e-3) << w << " x " << h;
        EXPECT_LT(ramp, 2e-3) << w << " x " << h;
        EXPECT_LT(background, 2e-3) << w << " x " << h;
    }
}

} // namespace resampling_phase_test
