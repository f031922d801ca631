// Masks, correlation, comparison and alignment as scripts call them, on
// images the scripts make; values against sums computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "BuiltinTestSupport.h"
#include "image/TArray.h"
#include "image/TImage.h"

namespace mask_correlation_test {

using namespace builtin_test_support;

// Gives NaN when the variable is missing or holds no image. NaN compares unequal to every number,
// itself included, so the caller's check fails instead of following a null pointer.
float At(const TBuiltinRun& run, const char* name, int x, int y)
{
    const TScriptVariable* v = run[name];
    return v && v->Image() ? v->Image()->GetPixelValue(x, y) : std::nanf("");
}

TEST(MaskBuiltins, DiscAnnulusAndWindowsZeroWhatTheyShould)
{
    // The sides of d differ, so the test shows which one sets the radius. The other images are 64
    // x 64: constant ones show the ring, and icol ramps from 0 to 63 with a mean of 31.5 show the
    // tapering.
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral("image d(300, 200) = 1\napplycircularmask(d)\n"
                                                            "image r(64, 64) = 1\napplyannularmask(r, 10, 20)\n"
                                                            "image o(64, 64) = 1\napplyannularmask(o, 10, 20, 0, 1)\n"
                                                            "image h(64, 64) = icol\napplyhanningmask(h)\n"
                                                            "image c(64, 64) = icol\napplycosinemask(c)\n"
                                                            "image f(64, 64) = icol\nimage g = feathertomean(f, 10)\n"),
                                             {"d", "r", "o", "h", "c", "f", "g"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // Radius min(300, 200) / 2 = 100 about (150, 100).
    EXPECT_FLOAT_EQ(At(run, "d", 150, 100), 1.0f);
    // The samples at 98 and 102 lie two pixels to either side of the radius of 100, so the exact
    // treatment of the edge pixel is not fixed here.
    EXPECT_FLOAT_EQ(At(run, "d", 150 + 98, 100), 1.0f);
    EXPECT_FLOAT_EQ(At(run, "d", 150 + 102, 100), 0.0f);
    // The corner is about 180 pixels from the centre, well outside the disc.
    EXPECT_FLOAT_EQ(At(run, "d", 0, 0), 0.0f);
    // The ring 10 < r < 20 about (32, 32) kept, or removed when opaque.
    struct Ring {
        // Distance from the centre along the row. The values 5, 15 and 25 fall inside the hole, in
        // the ring and beyond it.
        int dx;
        float kept;
    } rings[] = {{5, 0.0f}, {15, 1.0f}, {25, 0.0f}};
    for (const Ring& ring : rings) {
        EXPECT_FLOAT_EQ(At(run, "r", 32 + ring.dx, 32), ring.kept) << ring.dx;
        // The opaque form is the complement: at distance 15 the plain mask leaves 1 and the opaque
        // one 0, and the other two distances swap likewise.
        EXPECT_FLOAT_EQ(At(run, "o", 32 + ring.dx, 32), 1.0f - ring.kept) << ring.dx;
    }
    // The windows taper the image to its mean (31.5) at the border and
    // keep it near the centre.
    for (const char* w : {"h", "c"}) {
        // The ramp is 0 in this corner, so a result of 31.5 shows a fade to the mean and not to
        // zero.
        EXPECT_NEAR(At(run, w, 0, 0), 31.5f, 1e-3f) << w;
        EXPECT_NEAR(At(run, w, 32, 32), 32.0f, 0.05f) << w;
        // The ramp holds 48 at this column. A partial weight must leave a value strictly between
        // the mean and 48, which neither an untouched nor a fully faded pixel would meet.
        EXPECT_GT(At(run, w, 48, 32), 31.5f) << w;
        EXPECT_LT(At(run, w, 48, 32), 48.0f) << w;
    }
    // Feathering works on a copy.
    EXPECT_FLOAT_EQ(At(run, "f", 0, 10), 0.0f);
    // The ramp in f still runs from 0 to 63, so the feathering changed only g.
    EXPECT_FLOAT_EQ(At(run, "f", 63, 10), 63.0f);
    // The left edge of g has moved from 0 to near the mean; the wide tolerance leaves the exact
    // form of the taper open.
    EXPECT_NEAR(At(run, "g", 0, 10), 31.5f, 3.0f);
}

TEST(MaskBuiltins, RefusedArguments)
{
    // Pairs of a script and the text expected when it stops. The radius 1e39 lies beyond the
    // largest float, about 3.4e38, so it becomes infinite when held as one.
    ExpectScriptsStop({
        {"image a(8, 1) = 1\napplycosinemask(a)", "ApplyCosineMask is not implemented on a 1D image"},
        {"image a(8, 1) = 1\napplyhanningmask(a)", "ApplyHanningMask is not implemented on a 1D image"},
        {"applyhanningmask(3)", "Argument arg to HanningMask is not an image"},
        {"image a(8, 8) = 1\napplyannularmask(a, 1)", "Wrong number of arguments to ApplyAnnularMask"},
        {"applycircularmask()", "Wrong number of arguments to ApplyCircularMask"},
        {"image a(8, 8) = 1\napplycircularmask(a, 1e39)", "ApplyCircularMask: the radius must be a finite number"},
        {"image a(8, 8) = 1\nimage b = feathertomean(a, 80)", "between 0 and 50 percent"},
        {"image e\nimage b = feathertomean(e, 10)", "The Image e does not exist"},
        {"image e\napplycircularmask(e)", "The Image e does not exist"},
    });
}

// Image b is image a moved by 5 columns and 3 rows: the spots go from (20, 30) to (25, 33) and
// from (40, 12) to (45, 15). The background of 5 keeps the pixels positive, which the logarithms
// of the cross entropy need.
const char* kTwoSpots = "image a(64, 64) = 5 + 50*exp(-((icol-20)**2 + (irow-30)**2)/8) + 20*exp(-((icol-40)**2 + (irow-12)**2)/18)\n"
                        "image b(64, 64) = 5 + 50*exp(-((icol-25)**2 + (irow-33)**2)/8) + 20*exp(-((icol-45)**2 + (irow-15)**2)/18)\n";

TEST(CorrelationBuiltins, ChiSquareAndCrossEntropyAgainstDirectSums)
{
    // Three comparisons of a: with itself, with a scaled and offset copy, and with the moved
    // spots. The entropies are computed again below from the same a and b.
    const TBuiltinRun run = RunBuiltinScript(QString::fromLatin1(kTwoSpots)
                                                 + QStringLiteral("image s = 3*a + 2\n"
                                                                  "number same = chisquare(a, a)\n"
                                                                  "number scaled = chisquare(a, s)\n"
                                                                  "number moved = chisquare(a, b)\n"
                                                                  "number h = crossentropy(a, a)\n"
                                                                  "number hab = crossentropy(a, b)\n"),
                                             {"a", "b", "same", "scaled", "moved", "flat", "h", "hab"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_NEAR(run.Number("same"), 0.0f, 1e-6f);
    // s = 3a + 2 differs from a only in scale and offset, and the result near 0 shows that the
    // measure disregards both.
    EXPECT_NEAR(run.Number("scaled"), 0.0f, 1e-4f);
    EXPECT_GT(run.Number("moved"), 1.0f);

    // These pointers belong to the run, which has to stay in scope while the sums are formed.
    const TImage* a = run["a"]->Image();
    const TImage* b = run["b"]->Image();
    // The totals turn pixels into shares that add up to 1. They must be complete before the
    // entropies are summed, hence two passes over the images.
    double sa = 0, sb = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            sa += a->GetPixelValue(x, y);
            sb += b->GetPixelValue(x, y);
        }
    double h = 0, hab = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // p and q are the shares of this pixel in a and in b. Both have to be above 0 for the
            // logarithms.
            const double p = a->GetPixelValue(x, y) / sa, q = b->GetPixelValue(x, y) / sb;
            h -= p * std::log(p);
            // The weight comes from a and the logarithm from b, so exchanging the arguments would
            // in general give a different value.
            hab -= p * std::log(q);
        }
    // The tolerance is relative, one part in ten thousand, because the script's numbers are read
    // back with float precision.
    EXPECT_NEAR(run.Number("h"), h, 1e-4 * h);
    EXPECT_NEAR(run.Number("hab"), hab, 1e-4 * hab);
    EXPECT_GT(hab, h); // Gibbs: the cross entropy exceeds the entropy
}

TEST(CorrelationBuiltins, ShiftsAreMeasuredAndApplied)
{
    // The assignment moved = b makes a separate image, so aligntwoimages can shift it while b
    // stays available for the check that it did not change.
    const TBuiltinRun run = RunBuiltinScript(QString::fromLatin1(kTwoSpots)
                                                 + QStringLiteral("complexnumber s = calculateimageshift(a, b)\n"
                                                                  "image c = cc(a, b)\nimage r\ncc(a, b, r)\n"
                                                                  "image acf = ac(a)\n"
                                                                  "image moved = b\n"
                                                                  "complexnumber t = aligntwoimages(a, moved)\n"),
                                             {"a", "b", "s", "t", "c", "r", "acf", "moved"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const std::complex<float> s = run["s"]->ComplexValue();
    // The known displacement is 5 columns and 3 rows. Only the magnitudes are checked here, which
    // leaves the sign convention open.
    EXPECT_NEAR(std::abs(s.real()), 5.0f, 0.05f);
    EXPECT_NEAR(std::abs(s.imag()), 3.0f, 0.05f);
    const std::complex<float> t = run["t"]->ComplexValue();
    // Here the signs do count: the alignment must return the same shift as the measurement,
    // direction included.
    EXPECT_NEAR(t.real(), s.real(), 1e-3f);
    EXPECT_NEAR(t.imag(), s.imag(), 1e-3f);
    // The aligned copy lies on a; b itself is unchanged by the measurement.
    EXPECT_NEAR(At(run, "moved", 20, 30), At(run, "a", 20, 30), 1.5f);
    // The main spot of b peaks at 5 + 50 = 55 at (25, 33); the second spot is too far away to add
    // anything noticeable.
    EXPECT_NEAR(At(run, "b", 25, 33), 55.0f, 0.5f);
    // Both correlation forms give the same image; the autocorrelation peaks at the centre.
    ASSERT_TRUE(run["c"]->Image() && run["r"]->Image());
    // Samples the diagonal at 0, 7, 14 and so on up to 63 instead of comparing all pixels.
    for (int k = 0; k < 64; k += 7)
        EXPECT_FLOAT_EQ(At(run, "c", k, k), At(run, "r", k, k)) << k;
    const TImage* acf = run["acf"]->Image();
    // Starts below any value expected in the image. The strict comparison in the loop keeps the
    // first of several equal maxima.
    float best = -1e30f;
    int bx = -1, by = -1;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (acf->GetPixelValue(x, y) > best) {
                best = acf->GetPixelValue(x, y);
                bx = x;
                by = y;
            }
    // Zero shift is stored at half the size, 64 / 2 = 32, and an image matches itself best when
    // unshifted.
    EXPECT_EQ(bx, 32);
    EXPECT_EQ(by, 32);
}

// An image of zeros correlates and convolves to zeros in every form.
TEST(CorrelationBuiltins, ImageOfZerosGivesZeroCorrelations)
{
    // The unequal sides, 16 and 12, would reveal a result with width and height exchanged. The
    // script covers both the returned and the result-variable form of ac.
    const TBuiltinRun run = RunBuiltinScript(
        QStringLiteral("image z(16, 12) = 0\nimage one(16, 12) = 1\nimage acz = ac(z)\nimage r\nac(z, r)\n"
                       "image czz = cc(z, z)\nimage cz1 = cc(z, one)\nimage vz = convolute(z, one)\n"),
        {"acz", "r", "czz", "cz1", "vz"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    for (const char* name : {"acz", "r", "czz", "cz1", "vz"}) {
        ASSERT_TRUE(run[name] && run[name]->Image()) << name;
        const TImage* image = run[name]->Image();
        EXPECT_EQ(image->Width(), 16) << name;
        EXPECT_EQ(image->Height(), 12) << name;
        // Each pixel is compared exactly. A division of zero by zero would leave NaN, which is not
        // equal to 0 and would fail here.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(image->GetPixelValue(x, y), 0.0f) << name << " at " << x << ", " << y;
    }
}

// A spot convolved with a spot centred in its image: shifted to that
// origin the result sits where the first spot is; with the flag 0 it stays
// a half image away. The result-variable forms hold the same images.
TEST(CorrelationBuiltins, ConvoluteShiftFlagAndResultVariable)
{
    // The flag is left out, set to 1 and set to 0. In the result-variable form it follows the
    // variable, as in the last call.
    const TBuiltinRun run = RunBuiltinScript(QStringLiteral(
        "image a(64, 64) = exp(-((icol-10)**2 + (irow-20)**2)/4)\n"
        "image b(64, 64) = exp(-((icol-32)**2 + (irow-32)**2)/4)\n"
        "image shifted = convolute(a, b)\nimage one = convolute(a, b, 1)\nimage plain = convolute(a, b, 0)\n"
        "image r\nconvolute(a, b, r)\nimage r0\nconvolute(a, b, r0, 0)\n"),
        {"shifted", "one", "plain", "r", "r0"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // Returns the column and row of the largest pixel, the first one in row order if several are
    // equal. It follows the image pointer unchecked, so the images are asserted to exist before
    // its first call.
    auto peak = [&](const char* name) {
        const TImage* image = run[name]->Image();
        float best = -1e30f;
        int bx = -1, by = -1;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                if (image->GetPixelValue(x, y) > best) {
                    best = image->GetPixelValue(x, y);
                    bx = x;
                    by = y;
                }
        return std::pair(bx, by);
    };
    for (const char* name : {"shifted", "one", "plain", "r", "r0"})
        ASSERT_TRUE(run[name] && run[name]->Image()) << name;
    // Without a flag the result is shifted, so the spot of a stays at (10, 20).
    EXPECT_EQ(peak("shifted"), std::pair(10, 20));
    // Unshifted, the positions of the two spots add up: 10 + 32 = 42 and 20 + 32 = 52.
    EXPECT_EQ(peak("plain"), std::pair(42, 52));
    // Row 20 crosses the peak of the shifted results and row 52 that of the plain ones, so the
    // forms are compared where there is signal and not only in the empty background.
    for (int k = 0; k < 64; k += 5) {
        EXPECT_FLOAT_EQ(At(run, "one", k, 20), At(run, "shifted", k, 20)) << k;
        EXPECT_FLOAT_EQ(At(run, "r", k, 20), At(run, "shifted", k, 20)) << k;
        EXPECT_FLOAT_EQ(At(run, "r0", k, 52), At(run, "plain", k, 52)) << k;
    }
}

// Phase correlation with only the method given takes cutoff 0.65, no focus
// shift and 300 kV.
TEST(CorrelationBuiltins, PhaseCorrelationShiftDefaults)
{
    // d relies on the defaults, e spells them out, f changes only the cutoff and c uses the form
    // without a method.
    const TBuiltinRun run = RunBuiltinScript(QString::fromLatin1(kTwoSpots)
                                                 + QStringLiteral("complexnumber d = calculateimageshift(a, b, 1)\n"
                                                                  "complexnumber e = calculateimageshift(a, b, 1, 0.65, 0, 300)\n"
                                                                  "complexnumber f = calculateimageshift(a, b, 1, 0.2, 0, 300)\n"
                                                                  "complexnumber c = calculateimageshift(a, b)\n"),
                                             {"c", "d", "e", "f"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const std::complex<float> d = run["d"]->ComplexValue(), e = run["e"]->ComplexValue();
    // Exact equality is meant: the same settings lead through the same calculation, so a different
    // default would be likely to show.
    EXPECT_EQ(d, e);
    // A cutoff of 0.2 must change the result, which shows that the argument reaches the
    // calculation and that the equality above is not trivial.
    EXPECT_NE(d, run["f"]->ComplexValue());
    const std::complex<float> c = run["c"]->ComplexValue();
    // The two methods need to agree only to half a pixel, and only in magnitude.
    EXPECT_NEAR(std::abs(d.real()), std::abs(c.real()), 0.5f);
    EXPECT_NEAR(std::abs(d.imag()), std::abs(c.imag()), 0.5f);
}

TEST(CorrelationBuiltins, RefusedArguments)
{
    // The partners of 9 x 8 and 8 x 9 pixels make width and height fail separately. The image
    // filled with 1e39 exceeds the float range and so holds no finite values.
    ExpectScriptsStop({
        {"image a(8, 8) = 1\nimage b(9, 8) = 1\nnumber c = chisquare(a, b)", "Images have different width"},
        {"image a(8, 8) = 1\nimage b(8, 9) = 1\nnumber c = chisquare(a, b)", "Images have different height"},
        {"image a(8, 8) = 1\nnumber c = chisquare(a)", "Wrong number of arguments to ChiSquare(Image,Image [,Image])"},
        {"image a(8, 8) = 1\nnumber c = chisquare(1, a)", "First argument to ChiSquare is not an image"},
        {"image a(8, 8) = 0\nnumber c = crossentropy(a, a)", "CrossEntropy: "},
        {"image a(8, 8) = 1\nimage b(8, 8) = icol\nnumber c = chisquare(a, b)", ""},
        {"image a(8, 8) = icol\nimage b(8, 8) = 1\nnumber c = chisquare(a, b)", ""},
        {"image a(8, 8) = 1\nnumber c = crossentropy(a, 2)", "Second argument to CrossEntropy is not an image"},
        {"image a(16, 16) = 1\ncomplexnumber s = calculateimageshift(a, a, 2)", "Must be 0 or 1"},
        {"image a(16, 16) = 1\ncomplexnumber s = aligntwoimages(a)", "Wrong number of arguments to AlignTwoImages"},
        {"image a(16, 16) = 1\nimage b(8, 8) = 1\ncomplexnumber s = aligntwoimages(a, b)", "the images must have the same size"},
        {"image a(8, 8) = 1\nimage c = ac()", "Wrong number of arguments to AutoCorrelation"},
        {"image a(8, 8) = 1e39\nimage c = ac(a)", "AutoCorrelation: the image holds values that are not finite numbers"},
        {"image c = cc(1, 2)", "First argument to CrossCorrelation is not an image"},
        {"image a(8, 8) = 1\nimage c = convolute(a, 3)", "Second argument to Convolute is not an image"},
    });
}

} // namespace mask_correlation_test
