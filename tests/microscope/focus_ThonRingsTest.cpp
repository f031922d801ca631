#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "microscope/FocusRings.h"
#include "microscope/RingPeakList.h"
#include "microscope/ThonRings.h"
#include "microscope/TMicroscope.h"

namespace thonringstest {

// Relativistic wavelength from the physical constants, A.
double Wavelength(double kv)
{
    const double h = 6.62607015e-34, m0 = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double V = kv * 1000;
    return h / std::sqrt(2 * m0 * e * V * (1 + e * V / (2 * m0 * c * c))) * 1e10;
}

// Where chi(k) = n pi / 2: the smaller positive root of Cs l^3 k^4 / 2 + l df k^2 - n / 2 = 0.
double RingRadius(int n, double df, double cs, double l)
{
    const double a = 0.5 * cs * l * l * l, b = l * df, c = -0.5 * n;
    const double d = b * b - 4 * a * c;
    if (d < 0)
        return NAN;
    for (double x : {(-b - std::sqrt(d)) / (2 * a), (-b + std::sqrt(d)) / (2 * a)})
        if (x > 0)
            return std::sqrt(x);
    return NAN;
}

TFocusWorkingValues Values(double step)
{
    TFocusWorkingValues v;
    v.frequencyStep = float(step);
    v.wavelength = 0.0196865f;
    v.cs = 0.6f;
    return v;
}

}  // namespace thonringstest

TEST(RingPeakList, NewestFirstAndRemovalByIdentity)
{
    TRingPeakList list;
    list.Add({1, 10});
    list.Add({2, 20});
    list.Add({3, 30});
    EXPECT_EQ(list.Get(0)->position, 3);
    EXPECT_EQ(list.Get(2)->position, 1);
    EXPECT_EQ(list.Get(3), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);
    const TRingPeak copy = *list.Get(1);
    list.Remove(&copy);  // an equal pair stored elsewhere
    EXPECT_EQ(list.Count(), 3);
    list.Remove(list.Get(1));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(0)->position, 3);
    EXPECT_EQ(list.Get(1)->position, 1);
    list.Remove(list.Get(0));
    EXPECT_EQ(list.Get(0)->position, 1);
    list.Clear();
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Get(0), nullptr);
}

TEST(ThonRings, RingFocusRoundTripFromIndependentPhysics)
{
    const double l = thonringstest::Wavelength(300);
    EXPECT_NEAR(l, 0.0196865, 2e-6);
    const double df = FocusForRing(0.2, -1, 0.0196865, 6e6);
    EXPECT_NEAR(df, -681.46, 0.01);
    EXPECT_NEAR(RingFrequency(df, -1, 0.0196865, 6e6), 0.2, 1e-9);
    for (double focus : {-1500.0, -800.0, -300.0, 200.0})
        for (int n : {-5, -3, -1, 1, 3, 7}) {
            const double k = thonringstest::RingRadius(n, focus, 6e6, l);
            if (std::isnan(k))
                continue;
            EXPECT_NEAR(FocusForRing(k, n, l, 6e6), focus, 1e-6 * std::fabs(focus) + 1e-6) << focus << " " << n;
            EXPECT_NEAR(RingFrequency(focus, n, l, 6e6), k, 1e-9) << focus << " " << n;
        }
    // Without Cs the rings follow the focus term alone.
    EXPECT_NEAR(RingFrequency(-500, -1, l, 0), std::sqrt(1 / (2 * l * 500)), 1e-12);
    EXPECT_EQ(RingFrequency(0, -1, l, 0), 999.0);
}

TEST(ThonRings, PeaksMergeWithinTheExclusionRadius)
{
    struct Case {
        float exclusion;
        int gap;
        int expected;
    } cases[] = {{0.02f, 3, 1}, {0.02f, 4, 2}, {0.5f, 15, 1}, {0.5f, 20, 2}};
    for (const Case& c : cases) {
        std::vector<float> profile(200, 3.0f);
        profile[60] = 400;
        profile[60 + c.gap] = 800;
        TFocusWorkingValues v = thonringstest::Values(0.005);
        v.exclusionRadius = c.exclusion;
        v.centerOfMassRadius = 0;  // keep the positions
        TRingPeakList peaks;
        FindRingPeaks(profile, 199, v, peaks);
        ASSERT_EQ(peaks.Count(), c.expected) << c.exclusion << " " << c.gap;
        EXPECT_FLOAT_EQ(peaks.Get(0)->position, float(60 + c.gap));  // the higher one stays
    }
    // Centre of mass pulls a peak towards a shoulder; reports go to the handler.
    std::vector<float> profile(200, 3.0f);
    profile[100] = 1000;
    profile[101] = 900;
    TFocusWorkingValues v = thonringstest::Values(0.005);
    v.reportData = true;
    QStringList lines;
    TRingPeakList peaks;
    FindRingPeaks(profile, 199, v, peaks, [&lines](const QString& s) { lines << s; });
    ASSERT_EQ(peaks.Count(), 1);
    EXPECT_GT(peaks.Get(0)->position, 100.1f);
    EXPECT_LT(peaks.Get(0)->position, 101.0f);
    EXPECT_TRUE(lines.contains(QStringLiteral(" Adding... \n")));
}

TEST(ThonRings, FocusFromIdealRingsAndItsFailures)
{
    using namespace thonringstest;
    const double step = 0.002, l = 0.0196865;
    for (double focus : {-1000.0, -650.0}) {
        TRingPeakList peaks;
        for (int n = -1; n >= -7; n -= 2) {
            const double k = RingRadius(n, focus, 6e6, l);
            if (!std::isnan(k))
                peaks.Add({float(k / step), 5});
        }
        TFocusFromRings r;
        ASSERT_TRUE(FocusFromRingPeaks(peaks, Values(step), r)) << focus;
        EXPECT_NEAR(r.focus, focus, 0.5) << focus;
        EXPECT_LT(r.sigma, 1.0f);
        EXPECT_FALSE(r.positive);
        EXPECT_GE(r.ringsUsed, 2);

        // A range around the answer keeps it; one that no numbering reaches leaves nothing.
        TFocusWorkingValues v = Values(step);
        v.useFocusRange = true;
        v.minFocus = float(focus) - 100;
        v.maxFocus = float(focus) + 100;
        TFocusFromRings ranged;
        ASSERT_TRUE(FocusFromRingPeaks(peaks, v, ranged));
        EXPECT_NEAR(ranged.focus, focus, 0.5);
        v.minFocus = 10;
        v.maxFocus = 11;
        TFocusFromRings none;
        none.focus = 42;
        EXPECT_FALSE(FocusFromRingPeaks(peaks, v, none));
        EXPECT_EQ(none.focus, 42.0f);
    }
    // One peak: the focus of the best single numbering, sigma sqrt(|focus|).
    TRingPeakList one;
    one.Add({100, 5});
    TFocusFromRings r;
    ASSERT_TRUE(FocusFromRingPeaks(one, Values(step), r));
    EXPECT_NEAR(r.sigma, std::sqrt(std::fabs(r.focus)), 1e-3);
    EXPECT_FALSE(FocusFromRingPeaks(TRingPeakList(), Values(step), r));
}

TEST(ThonRings, SpectrumWithoutZeroFrequencyPowerIsRefused)
{
    std::vector<float> zeros(2 * 64 * 64, 0.0f), profile;
    int count = -1;
    float noise = -1;
    QString error;
    EXPECT_FALSE(FindAverageNoiseSpectrum(zeros.data(), 64, 64, thonringstest::Values(0.01), profile, count, noise, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Failed in FindAverageNoiseSpectrum"))) << error.toStdString();
    std::vector<float> tiny(2 * 4 * 4, 1.0f);
    EXPECT_FALSE(FindAverageNoiseSpectrum(tiny.data(), 4, 4, thonringstest::Values(0.01), profile, count, noise, error));
    std::vector<float> tall(2 * 64 * 16, 1.0f);
    EXPECT_FALSE(FindAverageNoiseSpectrum(tall.data(), 64, 16, thonringstest::Values(0.01), profile, count, noise, error));
}

TEST(ThonRings, RadialMedianOfAKnownSpectrum)
{
    // Modulus 1 at zero frequency, 1e-3 elsewhere except one ring of 1e-2 at r = 20.
    const int N = 128;
    std::vector<float> t(2 * std::size_t(N) * N, 0.0f);
    for (int row = 0; row < N; ++row)
        for (int c = 0; c < N; ++c) {
            const int x = c > N / 2 ? c - N : c, y = row > N / 2 ? row - N : row;
            const float r = std::sqrt(float(x * x + y * y));
            float mod = 1e-3f;
            if (x == 0 && y == 0)
                mod = 1;
            else if (std::lround(r) == 20)
                mod = 1e-2f;
            t[2 * (std::size_t(row) * N + c)] = 0.6f * mod;
            t[2 * (std::size_t(row) * N + c) + 1] = 0.8f * mod;
        }
    std::vector<float> profile;
    int count = 0;
    float noise = 0;
    QString error;
    TFocusWorkingValues v = thonringstest::Values(0.01);  // bins 4 .. 99 in band
    ASSERT_TRUE(FindAverageNoiseSpectrum(t.data(), N, N, v, profile, count, noise, error)) << error.toStdString();
    EXPECT_FLOAT_EQ(noise, 1e-9f);
    EXPECT_NEAR(t[0], 1.0f, 1e-6);  // overwritten with (modulus, phase)
    EXPECT_NEAR(t[1], std::atan2(0.8, 0.6), 1e-6);
    // Each in-band bin: ((P(r-1) + P(r+1)) 0.736 + P(r)) / 1.736 / b with P the squared median.
    const double p0 = 1e-6, p1 = 1e-4;
    EXPECT_NEAR(profile[10] / ((2 * 0.736 * p0 + p0) / 1.736 / 1e-9), 1.0, 1e-4);
    EXPECT_NEAR(profile[20] / ((2 * 0.736 * p0 + p1) / 1.736 / 1e-9), 1.0, 1e-4);
    EXPECT_NEAR(profile[21] / (((p1 + p0) * 0.736 + p0) / 1.736 / 1e-9), 1.0, 1e-4);
    EXPECT_EQ(profile[3], 0.0f);  // below 0.04 1/A
    EXPECT_EQ(count, 62);
}

TEST(FocusRings, MarkersFollowTheFocusAndDragRoundTrips)
{
    // Negative orders at -600 A, Cs 1.2 mm, 300 kV: only order -1 has a ring.
    TDefocusParameters p;
    p.focus = -600;
    p.cs = 1.2f;
    p.voltage = 300;
    CFocusRingList list;
    for (int m = -1; m >= -13; m -= 2)
        list.AddRing(p, 0.002f, 0.004f, m);
    int shown = 0;
    for (int i = 0; i < list.Count(); ++i)
        if (list.Ring(i).IsShown()) {
            ++shown;
            EXPECT_EQ(list.Ring(i).order, -1);
        }
    EXPECT_EQ(shown, 1);

    CFocusRingList rings;
    p.focus = -1200;
    for (int m = 1; m <= 7; m += 2)
        rings.AddRing(p, 0.002f, 0.004f, -m);
    CFocusRing& r3 = rings.Ring(2);  // order -3
    ASSERT_EQ(r3.order, -3);
    ASSERT_TRUE(r3.MouseMove(150));
    EXPECT_FLOAT_EQ(r3.radius, 0.3f);
    const double l = r3.wavelength;
    EXPECT_NEAR(r3.focus, (-3 / 0.09 - 1.2e7 * l * l * l * 0.09) / (2 * l), 1e-2);
    EXPECT_FLOAT_EQ(rings.focus, r3.focus);
    // Recomputing the dragged marker from its focus gives the radius back; the others moved with it.
    TDefocusParameters q;
    q.focus = r3.focus;
    q.cs = 1.2f;
    q.voltage = 300;
    CFocusRing copy = r3;
    copy.UpdateForFocus(q, 0);
    EXPECT_NEAR(copy.radius, 0.3, 1e-5);
    EXPECT_NEAR(rings.Ring(3).focus, r3.focus, 1e-3);
    EXPECT_NEAR(rings.Ring(3).radius, thonringstest::RingRadius(-1, r3.focus, 1.2e7, l), 1e-5);
    EXPECT_FALSE(rings.Ring(0).IsShown());  // order -7 has no ring at the new focus

    // A positive order cannot be dragged beyond its radius at zero focus.
    CFocusRingList pos;
    CFocusRing& plus = pos.AddRing(p, 0.002f, 0.004f, 1);
    const float limit = plus.dragLimit;
    EXPECT_FALSE(plus.MouseMove(int(limit / 0.002f) + 1));
    EXPECT_EQ(plus.focus, -1200.0f);

    // Two markers within 4 pixels: the newer one is found.
    CFocusRingList close;
    TDefocusParameters c = p;
    close.AddRing(c, 0.002f, 0.004f, -1);
    CFocusRing& newer = close.AddRing(c, 0.002f, 0.004f, -1);
    EXPECT_EQ(close.FindRingAt(float(newer.plotX) + 2), &newer);
    EXPECT_EQ(close.FindRingAt(float(newer.plotX) + 40), nullptr);
    // A marker past its drag limit is not drawn but is still found; one without a ring is not.
    EXPECT_FALSE(pos.Ring(0).IsShown());  // order 1 at -1200 A lies beyond its zero-focus radius
    EXPECT_EQ(pos.FindRingAt(float(plus.plotX) + 1), &plus);
    ASSERT_FALSE(std::isfinite(list.Ring(0).radius));  // order -13 at -600 A, never placed: x 0
    EXPECT_EQ(list.FindRingAt(0.0f), nullptr);

    // Zero Cs: the rings come from the focus term without dividing by Cs.
    TDefocusParameters noCs = p;
    noCs.cs = 0;
    CFocusRingList flat;
    CFocusRing& f = flat.AddRing(noCs, 0.002f, 0.004f, -1);
    EXPECT_NEAR(f.radius, std::sqrt(1 / (2 * f.wavelength * 1200.0)), 1e-6);
}
