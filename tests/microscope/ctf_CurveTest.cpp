/*
 * Checks sampled contrast transfer curves against formulas worked out again here in double
 * precision, in ångströms and inverse ångströms. The tests fill a microscope and an options
 * struct, let CalculateCTFCurve fill the curve, then compare zeros, envelopes, the shown range and
 * the phase with the independent values. The two helpers give the wavelength and the predicted
 * zeros. Refused input, the typed axis limit and the reflection bars drawn over the curve are
 * covered at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "microscope/CTFCurve.h"
#include "microscope/TMicroscope.h"

namespace ctfcurvetest {

// Takes kilovolts and returns ångströms: 300 gives 12.263652 / sqrt(388065), about 0.01969.
double CurveWavelength(double kv)
{
    return 12.263652 / std::sqrt((kv * 0.0009785025 * kv + kv) * 1000.0);
}

// Every g below gLimit where chi = n pi, chi = pi lambda g^2 (df + Cs lambda^2 g^2 / 2), sorted.
std::vector<double> AnalyticZeros(double df, double cs, double lambda, double gLimit)
{
    // With x = g^2 the condition chi = n pi becomes the quadratic a x^2 + b x = n. Both roots
    // divide by a, so cs must not be zero.
    const double a = 0.5 * cs * lambda * lambda * lambda, b = lambda * df;
    std::vector<double> zeros;
    if (-b / a > 0 && std::sqrt(-b / a) < gLimit)
        zeros.push_back(std::sqrt(-b / a));  // chi = 0 again where Cs cancels the focus
    // At g = 0.65 the three cases used below stay within about 17 multiples of pi, so 60 leaves
    // ample room.
    for (int n = -60; n <= 60; ++n) {
        if (n == 0)
            continue;
        const double disc = b * b + 4 * a * n;
        // Underfocus takes chi down to a minimum of -b^2 / (4a) multiples of pi, and a lower n has
        // no real root. For 300 kV, -600 and 0.6 mm that minimum is about -1.52, so n = -1 gives
        // two zeros, near 0.327 and 0.640, and n = -2 none.
        if (disc < 0)
            continue;
        for (double x : {(-b - std::sqrt(disc)) / (2 * a), (-b + std::sqrt(disc)) / (2 * a)})
            if (x > 0 && std::sqrt(x) < gLimit)
                zeros.push_back(std::sqrt(x));
    }
    std::sort(zeros.begin(), zeros.end());
    return zeros;
}

}  // namespace ctfcurvetest

TEST(CTFCurve, ZerosOfSinChiLieWhereChiIsAMultipleOfPi)
{
    using namespace ctfcurvetest;
    struct Case {
        float kv, df, csMm;
    } cases[] = {{300, -600, 0.6f}, {200, -1000, 1.2f}, {100, -400, 0.5f}};
    for (const Case& c : cases) {
        TMicroscope m;
        m.voltage = c.kv;
        m.focus = c.df;
        // Millimetres to ångströms: 0.6 mm is 6e6.
        m.cs3 = c.csMm * 1e7f;
        TCTFCurveOptions o;
        o.automaticScale = false;
        o.fixedGMax = 1.2f;
        TCTFCurve curve;
        QString error;
        ASSERT_TRUE(CalculateCTFCurve(m, o, curve, error)) << error.toStdString();
        std::vector<double> zeros;
        // Starts at 1 because sin(chi) is zero at g = 0 without crossing. The search runs on to
        // 0.7, past the 0.65 of the prediction, so that a zero close to that limit is still found.
        for (int i = 1; i + 1 < kCTFCurveSamples && curve.g[i + 1] < 0.7f; ++i) {
            const float a = curve.sinChi[i], b = curve.sinChi[i + 1];
            // Samples lie 0.0024 apart, far coarser than the 3e-4 tolerance, so the crossing is
            // interpolated linearly: values 0.3 and -0.1 put it 0.75 of the way along.
            if (a != 0 && (a > 0) != (b > 0))
                zeros.push_back(curve.g[i] + (curve.g[i + 1] - curve.g[i]) * a / (a - b));
        }
        const std::vector<double> expected = AnalyticZeros(c.df, c.csMm * 1e7, CurveWavelength(c.kv), 0.65);
        ASSERT_GE(expected.size(), 2u);
        // An empty set returns 1e9, so a missing zero fails the comparison.
        auto nearest = [](const std::vector<double>& set, double g) {
            double best = 1e9;
            for (double x : set)
                best = std::min(best, std::fabs(x - g));
            return best;
        };
        // Every zero the physics predicts is in the curve, and every zero of the curve is predicted.
        for (double z : expected)
            EXPECT_LT(nearest(zeros, z), 3e-4) << c.kv << " kV, zero at " << z;
        for (double z : zeros) {
            if (z < 0.65) {
                EXPECT_LT(nearest(expected, z), 3e-4) << c.kv << " kV, curve zero at " << z;
            }
        }
    }
}

TEST(CTFCurve, EnvelopesFollowTheirFormulasAndTheAutomaticRange)
{
    TMicroscope m;  // 300 kV, -600 A, Cs 0.6 mm, spread 20 A, 0.15 mrad
    TCTFCurve curve;
    QString error;
    ASSERT_TRUE(CalculateCTFCurve(m, TCTFCurveOptions{}, curve, error));
    EXPECT_FLOAT_EQ(curve.g[1], 0.004f);
    EXPECT_EQ(curve.sinChi[0], 0.0f);
    const double lambda = ctfcurvetest::CurveWavelength(300), pi = 3.14159265;
    // Converts the spread and the divergence to the widths the exponents use; a spread of 20
    // becomes about 16.99.
    const double d0 = 20 / std::sqrt(2 * std::log(2.0)), t0 = 1.5e-4 / std::sqrt(std::log(2.0));
    int lastCounted = -1;
    for (int i = 0; i < kCTFCurveSamples; ++i) {
        const double g = curve.g[i];
        const double D = 0.5 * std::pow(pi * lambda * d0 * g * g, 2);
        const double S = std::pow(pi * t0 * g * (lambda * lambda * 6e6 * g * g - 600), 2);
        // The two exponents are limited separately: D = S = 3.9 still counts, while D = 4 alone
        // makes the damped value exactly zero.
        if (D < 4 && S < 4) {
            EXPECT_NEAR(curve.envelope[i], std::exp(-D - S), 1e-5) << i;
            EXPECT_NEAR(curve.damped[i], curve.envelope[i] * curve.sinChi[i], 1e-6);
            lastCounted = i;
        } else {
            EXPECT_EQ(curve.damped[i], 0.0f) << i;
        }
    }
    ASSERT_GT(lastCounted, 10);
    EXPECT_FLOAT_EQ(curve.shownGMax, curve.g[curve.shownPoints - 1]);
    // lastCounted is an index and shownPoints a count, hence the + 1.
    EXPECT_LE(curve.shownPoints, lastCounted + 1);

    // Without damping every sample counts, up to 499/500 of 2.
    m.focusSpread = 0;
    m.divergence = 0;
    ASSERT_TRUE(CalculateCTFCurve(m, TCTFCurveOptions{}, curve, error));
    EXPECT_EQ(curve.shownPoints, 500);
    EXPECT_FLOAT_EQ(curve.shownGMax, 1.996f);
    EXPECT_EQ(curve.envelope[499], 1.0f);

    TCTFCurveOptions fixed;
    fixed.automaticScale = false;
    ASSERT_TRUE(CalculateCTFCurve(TMicroscope(), fixed, curve, error));
    EXPECT_EQ(curve.shownPoints, 500);
    // A fixed axis ends at the requested 1.2, not at the last sample, 499/500 of it.
    EXPECT_FLOAT_EQ(curve.shownGMax, 1.2f);
    EXPECT_NEAR(curve.g[499], 1.1976f, 1e-6);
}

// The curve takes lambda from the voltage with the analysis coefficient, not the
// microscope's stored wavelength: with Cs 2 mm out to 2 1/A, chi reaches some
// 4000 rad, so the 1e-8 relative change of lambda moves sin(chi) by ~1e-4.
TEST(CTFCurve, SinChiUsesTheWavelengthOfTheVoltageWithTheAnalysisCoefficient)
{
    TMicroscope m;
    m.SetVoltage(300);
    m.cs3 = 2e7f;
    m.focus = -1000;
    TCTFCurveOptions o;
    o.automaticScale = false;
    o.fixedGMax = 2.0f;
    TCTFCurve curve;
    QString error;
    ASSERT_TRUE(CalculateCTFCurve(m, o, curve, error)) << error.toStdString();
    auto sinChi = [&](double lambda, int i) {
        const double pi = 3.14159265, g = curve.g[i], g2 = g * g;
        // The squared wavelength must pass through float here as well. Near g = 2 the Cs term is
        // about 3800 rad, so rounding it differently could shift the phase by some 1e-4, far
        // beyond the 2e-6 allowed below.
        const double a3 = 0.5 * 2e7 * double(float(lambda * lambda));
        return std::sin(pi * lambda * g2 * (a3 * g2 - 1000.0));
    };
    const double lambda = 12.263652 / std::sqrt((300.0 * 0.0009785025 * 300.0 + 300.0) * 1000.0);
    EXPECT_EQ(curve.wavelength, lambda);
    // What the microscope's coefficient, or its stored float wavelength, would give.
    const double other[] = {12.263652 / std::sqrt((300.0 * 0.0009785024 * 300.0 + 300.0) * 1000.0), m.wavelength};
    // Keeps the largest deviation, since near a peak of the sine even a wrong wavelength hardly
    // changes the value.
    double worst[2] = {0, 0};
    for (int i = 400; i < kCTFCurveSamples; ++i) {
        EXPECT_NEAR(curve.sinChi[i], sinChi(lambda, i), 2e-6) << i;
        for (int k = 0; k < 2; ++k)
            worst[k] = std::max(worst[k], std::fabs(curve.sinChi[i] - sinChi(other[k], i)));
    }
    EXPECT_GT(worst[0], 1e-5);
    EXPECT_GT(worst[1], 1e-5);
}

TEST(CTFCurve, BadMicroscopesAndRangesGiveMessagesNotInfinities)
{
    TCTFCurve curve;
    // A marker value: the refused calls below must leave it in place.
    curve.shownGMax = 7;
    QString error;
    // NAN needs its own case because it compares false with everything, so a plain test for zero
    // or less lets it through.
    for (float kv : {0.0f, -100.0f, NAN}) {
        TMicroscope m;
        m.voltage = kv;
        error.clear();
        EXPECT_FALSE(CalculateCTFCurve(m, TCTFCurveOptions{}, curve, error)) << kv;
        EXPECT_TRUE(error.contains(QStringLiteral("voltage"))) << error.toStdString();
        EXPECT_EQ(curve.shownGMax, 7.0f);
    }
    TCTFCurveOptions o;
    o.automaticScale = false;
    o.fixedGMax = 0;
    EXPECT_FALSE(CalculateCTFCurve(TMicroscope(), o, curve, error));

    // So strong a damping that only g = 0 survives still leaves an axis with width.
    TMicroscope m;
    m.focusSpread = 1e6f;
    ASSERT_TRUE(CalculateCTFCurve(m, TCTFCurveOptions{}, curve, error));
    EXPECT_GT(curve.shownGMax, 0.0f);
    for (int i = 0; i < curve.shownPoints; ++i)
        EXPECT_TRUE(std::isfinite(curve.damped[i]));

    TCTFCurveOptions field;
    // Refused text, whether a number too small or no number, leaves the limit at its default 1.2;
    // blanks around a valid number are accepted.
    EXPECT_FALSE(SetCTFCurveGMax(field, QStringLiteral("0.1")));
    EXPECT_FALSE(SetCTFCurveGMax(field, QStringLiteral("abc")));
    EXPECT_EQ(field.fixedGMax, 1.2f);
    EXPECT_TRUE(SetCTFCurveGMax(field, QStringLiteral(" 0.8 ")));
    EXPECT_FLOAT_EQ(field.fixedGMax, 0.8f);
}

TEST(CTFCurve, ReflectionBarsOnePerLengthAboveOnePercent)
{
    // The fourth value is the squared length, so 0.25 is drawn at g = 0.5. Heights are relative to
    // the first row, and of two reflections with equal length the stronger gives height and label:
    // 5 / 10 = 0.5, not the sum 0.9.
    std::vector<TZoneReflection> table = {{0, 0, 0, 0.0f, 10.0f},  {1, 0, 0, 0.25f, 5.0f}, {0, 1, 0, 0.25f, 4.0f},
                                          {1, 1, 0, 0.5f, 0.05f}, {2, 0, 0, 1.0f, 2.0f},  {3, 0, 0, 2.25f, 9.0f}};
    const auto bars = CTFReflectionBars(table, 1.2f);
    ASSERT_EQ(bars.size(), 2u);  // (110) is 0.005 of the first; (300) beyond the axis
    EXPECT_FLOAT_EQ(bars[0].g, 0.5f);
    EXPECT_FLOAT_EQ(bars[0].height, 0.5f);
    EXPECT_EQ(bars[0].label, QStringLiteral("[1,0,0]"));
    EXPECT_FLOAT_EQ(bars[1].g, 1.0f);
    // With a zero first amplitude there is nothing to scale by, and no bars result.
    table[0].amplitude = 0;
    EXPECT_TRUE(CTFReflectionBars(table, 1.2f).empty());
}
