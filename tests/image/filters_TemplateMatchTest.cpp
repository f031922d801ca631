// Template matching and the rotation estimate between two images.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "image/TImage.h"
#include "image/TemplateMatching.h"
#include "tests/image/ImageTestHelpers.h"

namespace {

using imagetest::RealImage;

// A repeatable pattern computed from the coordinates alone, so any pixel can be generated again
// elsewhere. The result runs from 0 to 0.999 in steps of 0.001. Arguments must stay small enough
// for the int products not to overflow before the cast.
float Noise(int x, int y)
{
    std::uint32_t s = std::uint32_t(x * 7919 + y * 104729 + 31);
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return float(s % 1000) / 1000.0f;
}

// The coefficient written out term by term, in double: the reference.
std::vector<double> Reference(const std::vector<std::complex<double>>& t, int wt, int ht,
                              const std::vector<std::complex<double>>& s, int W, int H, bool subtractMean)
{
    // Places where the template is not tried keep this 0, which gives the border its expected
    // value.
    std::vector<double> out(std::size_t(W) * H, 0.0);
    // The template's norm is taken over its values as passed. Its mean is not removed here even
    // when subtractMean is set, so a caller who wants that must do it beforehand.
    double tn = 0.0;
    for (auto v : t)
        tn += std::norm(v);
    tn = std::sqrt(tn);
    // The anchor is the template pixel (wt / 2, ht / 2), and it runs from there up to, but not
    // including, W - wt / 2. For W = 41 and wt = 7 that is x = 3 to 37.
    int xEnd = W - wt / 2, yEnd = H - ht / 2;
    // An empty range that only just closes is widened to a single place. Both W = 16, wt = 16 (8
    // to 8) and W = 20, wt = 21 (10 to 10) end here. A still larger template has its end before
    // its start and gets no place.
    if (xEnd == wt / 2)
        xEnd = wt / 2 + 1;
    if (yEnd == ht / 2)
        yEnd = ht / 2 + 1;
    for (int y = ht / 2; y < yEnd; ++y)
        for (int x = wt / 2; x < xEnd; ++x) {
            std::complex<double> mean;
            int n = 0;
            for (int j = 0; j < ht; ++j)
                for (int i = 0; i < wt; ++i) {
                    const int sx = x - wt / 2 + i, sy = y - ht / 2 + j;
                    // Only the right and bottom edges need a test, because x and y start at half
                    // the template size and the window cannot begin below 0. n counts the pixels
                    // really present, so the mean of a window reaching past the edge is not
                    // diluted.
                    if (sx < W && sy < H)
                        mean += s[sy * W + sx], ++n;
                }
            if (!subtractMean)
                mean = 0.0;
            else
                mean /= double(n);
            double c = 0.0, var = 0.0;
            for (int j = 0; j < ht; ++j)
                for (int i = 0; i < wt; ++i) {
                    const int sx = x - wt / 2 + i, sy = y - ht / 2 + j;
                    if (sx >= W || sy >= H)
                        continue;
                    const std::complex<double> d = s[sy * W + sx] - mean;
                    // For complex data the coefficient is the real part of the sum of d times the
                    // conjugate template value. Real data passes through the same formula with
                    // zero imaginary parts.
                    c += (d * std::conj(t[j * wt + i])).real();
                    var += std::norm(d);
                }
            // The window's variation covers only pixels inside the image, but tn covers the whole
            // template. A window without variation has sigma 0 and is defined as 0 instead of
            // being divided.
            const double sigma = std::sqrt(var) * tn;
            out[std::size_t(y) * W + x] = sigma > 0.0 ? c / sigma : 0.0;
        }
    return out;
}

std::vector<std::complex<double>> ValuesTemplateMatch(const TImage& image)
{
    std::vector<std::complex<double>> v(std::size_t(image.PixelCount()));
    const float* d = image.GetData();
    // Complex pixels are stored as interleaved real and imaginary floats, so pixel i starts at 2 *
    // i; a real pixel gets an imaginary part of 0.
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = image.IsComplex() ? std::complex<double>(d[2 * i], d[2 * i + 1]) : std::complex<double>(d[i], 0.0);
    return v;
}

TEST(FiltersTemplateMatch, TemplateCutFromTheImageIsFoundAtItsPlace)
{
    const int W = 96, H = 80;
    TImage search = RealImage(W, H, [](int x, int y) { return 5.0f + Noise(x, y); });
    // A 15 x 12 template cut with its top-left at (40, 25) (copies read the
    // rectangle's right and bottom as exclusive): its anchor (7, 6) lies on
    // search pixel (47, 31).
    const QRect cut(QPoint(40, 25), QPoint(55, 37));
    for (bool normalize : {true, false}) {
        // The template is cut afresh for each mode, since a normalised match takes the mean out of
        // the template it is called on.
        TImage templ(search, &cut);
        std::unique_ptr<TImage> r(templ.TemplateMatch(&search, normalize));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->GetName(), "Cross Correlation Image");
        ASSERT_EQ(r->Width(), W);
        ASSERT_EQ(r->Height(), H);
        int x = 0, y = 0;
        const float peak = r->GetArray()->FindMaximum(&x, &y);
        EXPECT_EQ(x, 47) << normalize;
        EXPECT_EQ(y, 31) << normalize;
        // Without mean removal the peak is still 1: where the window equals the template, the sum
        // of products equals the product of the two norms.
        EXPECT_NEAR(peak, 1.0f, 1e-5) << normalize;
        if (normalize)
            EXPECT_NEAR(templ.GetArray()->GetMean(), 0.0, 1e-5) << "the template itself loses its mean";
    }
}

// One size and data combination for the comparison with direct sums. W and H are the search
// image's size, wt and ht the template's; the two flags choose interleaved complex pixels and mean
// removal, in that order.
struct MatchCase {
    const char* what;
    int W, H, wt, ht;
    bool complex, normalize;
};

TEST(FiltersTemplateMatch, EveryCoefficientAgreesWithDirectSums)
{
    // Odd and even templates, real and complex data, both normalisations,
    // and the one-place cases whose windows reach past the image edge.
    const MatchCase cases[] = {
        {"odd template", 41, 37, 7, 5, false, true},
        {"even template", 40, 36, 8, 6, false, false},
        {"complex", 33, 30, 6, 7, true, true},
        {"complex raw", 33, 30, 5, 4, true, false},
        {"template one wider than an even image", 20, 24, 21, 9, false, true},
        {"template as large as the image", 16, 16, 16, 16, false, true},
    };
    for (const MatchCase& c : cases) {
        std::vector<float> s(std::size_t(c.W) * c.H * (c.complex ? 2 : 1));
        std::vector<float> t(std::size_t(c.wt) * c.ht * (c.complex ? 2 : 1));
        // The added sawtooth of period 5 gives the noise some structure. The index runs over
        // floats, not pixels, so real and imaginary parts receive different values.
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = Noise(int(i % 97), int(i / 97)) + 0.3f * float(i % 5);
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = Noise(int(i) + 500, 3) - 0.4f;
        const PixelDataType kind = c.complex ? kPixelComplex32 : kPixelFloat32;
        TImage search(c.W, c.H, kind, s.data()), templ(c.wt, c.ht, kind, t.data());
        // The buffer starts at -7, which no coefficient can be. An entry that MatchTemplate fails
        // to write, border included, therefore shows up as a mismatch.
        std::vector<float> out(std::size_t(c.W) * c.H, -7.0f);
        // The planes point straight into the images' pixels, so both images have to outlive the
        // call.
        const TMatchPlane tp{templ.GetData(), c.wt, c.ht, c.complex}, sp{search.GetData(), c.W, c.H, c.complex};
        ASSERT_TRUE(MatchTemplate(tp, sp, c.normalize, out.data())) << c.what;
        const std::vector<double> ref = Reference(ValuesTemplateMatch(templ), c.wt, c.ht, ValuesTemplateMatch(search), c.W, c.H, c.normalize);
        int nonZero = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_NEAR(out[i], ref[i], 2e-5) << c.what << " at " << i % c.W << "," << i / c.W;
            // Counting non-zero references keeps a case from passing merely because both sides are
            // 0 throughout.
            nonZero += ref[i] != 0.0;
        }
        EXPECT_GT(nonZero, 0) << c.what;
    }
}

TEST(FiltersTemplateMatch, FlatWindowsMisfitsAndStopsGiveTheirDefinedResults)
{
    // A flat search image: no window varies, every coefficient is 0.
    TImage flat = RealImage(32, 32, [](int, int) { return 3.0f; });
    TImage templ = RealImage(5, 5, Noise);
    std::unique_ptr<TImage> r(templ.TemplateMatch(&flat, true));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetArray()->GetMaximum(), 0.0f);
    EXPECT_EQ(r->GetArray()->GetMinimum(), 0.0f);
    // A template larger than the image fits nowhere: all 0, still a result.
    TImage big = RealImage(40, 40, Noise);
    // Here normalize is false, so the flat image's 3s would give non-zero coefficients at any
    // place tried. The zeros therefore come from the misfit: 40 pixels have no place in 32.
    std::unique_ptr<TImage> none(big.TemplateMatch(&flat, false));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetArray()->GetMaximum(), 0.0f);
    // Stopped by its progress handler: no result.
    TImage search = RealImage(64, 64, Noise);
    int calls = 0;
    // The handler agrees once and refuses the second time. A count of exactly 2 shows that it is
    // not called again after refusing.
    std::unique_ptr<TImage> stopped(templ.TemplateMatch(&search, true, [&calls](float) { return ++calls < 2; }));
    EXPECT_FALSE(stopped);
    EXPECT_EQ(calls, 2);
    // Kinds must agree.
    TImage complexSearch(search);
    complexSearch.FFT();
    // The template is real and the search image complex after its transform. The unique_ptr would
    // free a result if one came back by mistake.
    EXPECT_FALSE(std::unique_ptr<TImage>(templ.TemplateMatch(&complexSearch, true)));
}

TEST(FiltersTemplateMatch, CopiesKeepTheirInputsAndRemoveBothMeans)
{
    TImage search = RealImage(50, 40, [](int x, int y) { return 100.0f + 10.0f * Noise(x, y); });
    const QRect cut(QPoint(10, 12), QPoint(19, 21)); // 9 x 9, anchor (4, 4)
    TImage templ(search, &cut);
    ASSERT_EQ(templ.Width(), 9);
    // The mean is recorded before the match and compared afterwards, because TemplateMatch called
    // directly with normalize set would have changed it.
    const double templMean = templ.GetArray()->GetMean();
    std::unique_ptr<TImage> r(MatchTemplateOfCopies(templ, search, true));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetName(), "Cross Correlation Image");
    EXPECT_DOUBLE_EQ(templ.GetArray()->GetMean(), templMean);
    int x = 0, y = 0;
    r->GetArray()->FindMaximum(&x, &y);
    EXPECT_EQ(x, 14);
    EXPECT_EQ(y, 16);
}

TEST(FiltersTemplateMatch, ComplexCopiesLoseTheirMeanModulusBeforeTheModulus)
{
    // Complex pixels with a large real offset: removing the mean modulus from
    // the real parts first and taking the modulus after gives other values
    // than the modulus less its mean.
    const int W = 24, H = 20, wt = 7, ht = 5;
    // The real part lies between 3 and 4 and the imaginary part between -1 and 1, so the modulus
    // differs from the real part and the order of the two steps matters.
    auto value = [](int x, int y) {
        return std::complex<double>(3.0 + Noise(x, y), 2.0 * Noise(y + 5, x + 3) - 1.0);
    };
    TImage search(W, H, kPixelComplex32);
    ASSERT_TRUE(search.HasPixels());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            search.GetData()[2 * (y * W + x)] = float(value(x, y).real());
            search.GetData()[2 * (y * W + x) + 1] = float(value(x, y).imag());
        }
    const QRect cut(QPoint(6, 7), QPoint(6 + wt, 7 + ht)); // right and bottom exclusive
    TImage templ(search, &cut);
    ASSERT_TRUE(templ.IsComplex());
    ASSERT_EQ(templ.Width(), wt);
    ASSERT_EQ(templ.Height(), ht);
    // The real images the correlation sees, made here.
    auto meanFreeModuli = [](std::vector<std::complex<double>> v) {
        double m = 0.0;
        for (auto z : v)
            m += std::abs(z);
        m /= double(v.size());
        for (auto& z : v)
            z = std::abs(z - m);
        return v;
    };
    std::vector<std::complex<double>> s, t;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            s.push_back(value(x, y));
    for (int y = 0; y < ht; ++y)
        for (int x = 0; x < wt; ++x)
            t.push_back(value(6 + x, 7 + y));
    for (bool normalize : {false, true}) {
        SCOPED_TRACE(normalize);
        std::vector<std::complex<double>> tt = meanFreeModuli(t);
        // The moduli are not mean-free themselves. For a normalised match the template's mean is
        // removed once more here, as Reference handles only the mean of the search window.
        if (normalize) {
            double m = 0.0;
            for (auto z : tt)
                m += z.real();
            m /= double(tt.size());
            for (auto& z : tt)
                z -= m;
        }
        const std::vector<double> expected = Reference(tt, wt, ht, meanFreeModuli(s), W, H, normalize);
        std::unique_ptr<TImage> r(MatchTemplateOfCopies(templ, search, normalize));
        ASSERT_TRUE(r);
        for (int i = 0; i < W * H; ++i)
            ASSERT_NEAR(r->GetData()[i], expected[std::size_t(i)], 2e-4) << i;
    }
}

// Three plane waves of unequal frequency at the given directions, under a
// round Gaussian envelope so that the image edges do not matter.
TImage Waves(double turnDegrees)
{
    // The gaps between the directions, counting the return over 180 degrees, are 60, 65 and 55.
    // Being unequal, and with a different frequency for each wave, they let only one turn bring
    // all three into line.
    const double angles[3] = {10.0, 70.0, 135.0}, freqs[3] = {0.09, 0.14, 0.21};
    return RealImage(128, 128, [&](int x, int y) {
        const double dx = x - 64.0, dy = y - 64.0;
        double v = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double a = (angles[k] + turnDegrees) * std::numbers::pi / 180.0;
            // Each wave runs along direction a, measured from the centre (64, 64), with its
            // frequency in cycles per pixel.
            v += std::cos(2 * std::numbers::pi * freqs[k] * (dx * std::cos(a) + dy * std::sin(a)));
        }
        return float(v * std::exp(-(dx * dx + dy * dy) / (2 * 35.0 * 35.0)));
    });
}

TEST(FiltersRotationEstimate, FindsTheTurnBetweenTwoPatterns)
{
    const TImage a = Waves(0.0);
    // A half turn and the sense of rotation are not told apart: 120 degrees
    // reads as 60.
    const struct {
        // The expected value folds the turn: -25 loses its sign, and 120 becomes 180 - 120 = 60.
        double turn, expected;
    } cases[] = {{0.0, 0.0}, {30.0, 30.0}, {-25.0, 25.0}, {120.0, 60.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(FindRotationAngle(a, Waves(c.turn)), c.expected, 0.5) << c.turn;
    // Unequal sizes compare by spatial frequency.
    const QRect part(0, 0, 128, 100);
    // The cropped image has fewer rows, so the same wave falls on a different row of its
    // transform: 0.21 cycles per pixel along y is row 27 of 128 but row 21 of 100. Comparing by
    // pixel position would misjudge the angle.
    TImage cropped(Waves(30.0), &part);
    EXPECT_NEAR(FindRotationAngle(a, cropped), 30.0, 1.0);
    // Nothing to compare: 0.
    TImage flat = RealImage(64, 64, [](int, int) { return 1.0f; });
    EXPECT_EQ(FindRotationAngle(flat, flat), 0.0f);
}

} // namespace
