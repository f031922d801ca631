// The script microscope and its members against the optics computed here:
// the wavelength from physical constants, chi, damping and tilts by formula.
#include <gtest/gtest.h>

#include <cmath>

#include "core/Alerts.h"
#include "core/numerics/ScriptError.h"
#include "image/TImage.h"
#include "script/interpreter/ScriptMembers.h"
#include "script/interpreter/TScriptMicroscope.h"
#include "script/interpreter/TScriptVariable.h"
#include "ScriptValueTestSupport.h"

namespace members_microscope_test {

// Each test builds a microscope, changes its settings through setters and compares what comes back
// with values worked out in double precision. Most tests go through CallScriptMember, so argument
// handling, output variables and error messages are exercised along with the optics; the last one
// drives the C++ object directly to see its recompute flag. Expected images are rebuilt pixel by
// pixel with the origin at the centre pixel, column j rising with u and row i falling with v. The
// tests share only the log list, which must be cleared before a handler fills it.
constexpr double kPi = 3.14159265358979323846;

// Relativistic electron wavelength in Angstrom from h, m0, e and c.
double WavelengthFromConstants(double kilovolts)
{
    // SI units throughout, so eV below is the kinetic energy in joules and the root is a momentum.
    // The bracket is the relativistic correction, and 1e10 turns metres into Angstrom: 300 kV
    // gives about 0.0197.
    const double h = 6.62607015e-34, m0 = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double eV = e * kilovolts * 1000.0;
    return h / std::sqrt(2.0 * m0 * eV * (1.0 + eV / (2.0 * m0 * c * c))) * 1e10;
}


// Calls m.name(args) through the type's dispatcher, as the interpreter does.

float NumberOf(const TScriptVariable& v)
{
    return GetNumberArgument(v);
}

// Lives outside the test because the log handler is a lambda without captures and can reach only
// static storage.
QStringList gMicroscopeLog;

} // namespace members_microscope_test

using namespace members_microscope_test;
using namespace script_value_test_support;

TEST(ScriptMicroscope, NewMicroscopePrintsItsDefaults)
{
    TScriptVariable m("m", kScriptMicroscope);
    gMicroscopeLog.clear();
    SetLogHandler([](const QString& text) { gMicroscopeLog << text; });
    CallScriptMember(m, "Print");
    // The handler is taken away before the checks, so later output no longer lands in this list.
    SetLogHandler(nullptr);
    // Joined without a separator, so a line logged in several pieces still matches as one.
    const QString log = gMicroscopeLog.join(QString());
    EXPECT_TRUE(log.contains(QStringLiteral("focus\t\t\t\t\t-600.00 A\n"))) << log.toStdString();
    // The expected text stops after 0.0196, leaving the further digits to the numeric check at the
    // end of the test.
    EXPECT_TRUE(log.contains(QStringLiteral("Voltage\t\t\t\t\t300 kV  (Wavelength = 0.0196")));
    EXPECT_TRUE(log.contains(QStringLiteral("Radius of Outer Aperture\t\t2.5000 1/A\n")));
    EXPECT_FALSE(log.contains(QStringLiteral("Phase Plate")));
    EXPECT_NEAR(NumberOf(CallScriptMember(m, "wavelength")), WavelengthFromConstants(300.0), 2e-6);
}

TEST(ScriptMicroscope, ApertureAndTiltConversions)
{
    TScriptVariable m("m", kScriptMicroscope);
    // The microscope's own wavelength is used, so these checks measure the conversions and not
    // small differences in the physical constants.
    const double lambda = m.Microscope()->wavelength;
    // The aperture radius in 1/A becomes a half angle in mrad: asin(2.5 * 0.0197) is about 0.0492
    // rad, or 49.24 mrad. The literal in the next check also catches a wrong wavelength, which
    // this formula would follow.
    EXPECT_NEAR(NumberOf(CallScriptMember(m, "aperture")), std::asin(2.5 * lambda) * 1000.0, 1e-3);
    EXPECT_NEAR(NumberOf(CallScriptMember(m, "aperture")), 49.236, 5e-3);
    EXPECT_FLOAT_EQ(NumberOf(CallScriptMember(m, "OuterAperture")), 2.5f);

    TScriptVariable one = ScriptNumber(1.0f), zero = ScriptNumber(0.0f);
    CallScriptMember(m, "setbeamtilt", {&one, &zero});
    TScriptVariable h("h", kScriptNumber), k("k", kScriptNumber);
    // The variables appear twice: once as arguments and once in the list of those the member may
    // write to. Without the second list the call is refused, as the end of this test shows.
    CallScriptMember(m, "opticaxishk", {&h, &k}, {&h, &k});
    // The optic axis is counted in reciprocal pixels of the default grid, 1024 pixels at 0.2 A, so
    // one step is 1/204.8 1/A. A tilt of 1 mrad is then 0.001 / (0.0197 * 0.00488), about 10.4
    // pixels.
    const double du = 1.0 / (1024 * 0.2);
    EXPECT_NEAR(h.NumberValue(), std::sin(0.001) / (lambda * du), 1e-3);
    EXPECT_NEAR(h.NumberValue(), 10.403, 2e-3);
    EXPECT_NEAR(k.NumberValue(), 0.0f, 1e-5);
    TScriptVariable mag("a", kScriptNumber), dir("d", kScriptNumber);
    CallScriptMember(m, "getbeamtilt", {&mag, &dir}, {&mag, &dir});
    EXPECT_NEAR(mag.NumberValue(), 1.0f, 1e-4);
    EXPECT_NEAR(dir.NumberValue(), 0.0f, 1e-4);

    struct Direction {
        float h, k, degrees;
    };
    // The direction is the angle of (h, k) in degrees. The rows cover the cases where a plain k/h
    // would fail: negative h must give 180 rather than 0 or -180, h = 0 must keep the sign of k,
    // and no tilt at all must give 0.
    for (const Direction d : {Direction{-5, 0, 180}, {0, -5, -90}, {0, 0, 0}, {3, 3, 45}}) {
        TScriptVariable hv = ScriptNumber(d.h), kv = ScriptNumber(d.k);
        CallScriptMember(m, "setopticaxishk", {&hv, &kv});
        CallScriptMember(m, "getopticaxis", {&mag, &dir}, {&mag, &dir});
        EXPECT_NEAR(dir.NumberValue(), d.degrees, 1e-4) << d.h << "," << d.k;
    }
    // Output arguments must be variables.
    TScriptVariable expression = ScriptNumber(2.0f);
    EXPECT_THROW(CallScriptMember(m, "getopticaxishk", {&expression, &expression}), TScriptRuntimeError);
}

TEST(ScriptMicroscope, ChiAndCtfFollowTheirFormulas)
{
    TScriptVariable m("m", kScriptMicroscope);
    TScriptVariable focus = ScriptNumber(-450.0f), cs = ScriptNumber(1.2f), zero = ScriptNumber(0.0f);
    CallScriptMember(m, "setfocus", {&focus});
    CallScriptMember(m, "setcs", {&cs});
    // With divergence and focus spread both zero there is no damping, so the CTF must be the bare
    // sine of chi inside the aperture.
    CallScriptMember(m, "setdivergence", {&zero});
    CallScriptMember(m, "setdelta", {&zero});
    TScriptVariable size = ScriptNumber(128.0f), dx = ScriptNumber(0.25f);
    const TScriptVariable chi = CallScriptMember(m, "chi", {&size, &dx});
    const TScriptVariable ctf = CallScriptMember(m, "CTF", {&size, &dx});
    ASSERT_NE(chi.Image(), nullptr);
    ASSERT_NE(ctf.Image(), nullptr);
    ASSERT_EQ(chi.Image()->Width(), 128);
    ASSERT_EQ(chi.Image()->Height(), 128);
    EXPECT_FALSE(ctf.Image()->IsComplex());
    EXPECT_NEAR(chi.Image()->XScale(), 1.0 / (128 * 0.25), 1e-7);

    const double lambda = m.Microscope()->wavelength;
    const double du = 1.0 / (128 * 0.25);
    // The first point is the origin, where chi is 0. Only the last lies outside the aperture: u =
    // -2 and v = -63/32 give g2 of about 7.88 against 6.25. There the CTF must vanish while chi
    // keeps its value.
    for (const auto [i, j] : {std::pair{64, 64}, {64, 80}, {10, 70}, {30, 100}, {127, 0}}) {
        const double u = (j - 64) * du, v = (64 - i) * du;
        const double g2 = u * u + v * v;
        // Defocus and Cs must both be in Angstrom, hence 1.2 mm written as 1.2e7.
        const double x = kPi * lambda * -450.0 * g2 + 0.5 * kPi * 1.2e7 * lambda * lambda * lambda * g2 * g2;
        const double inside = g2 <= 2.5 * 2.5 ? 1.0 : 0.0;
        const float chiValue = chi.Image()->GetData()[i * 128 + j];
        const float ctfValue = ctf.Image()->GetData()[i * 128 + j];
        // The tolerance grows with chi because the pixels are floats: at the last point chi is
        // near 8700, where an absolute 1e-4 is below float resolution.
        EXPECT_NEAR(chiValue, x, 1e-4 * (1.0 + std::fabs(x))) << i << "," << j;
        EXPECT_NEAR(ctfValue, std::sin(x) * inside, 2e-4) << i << "," << j;
    }
}

TEST(ScriptMicroscope, DampingEnvelopesAndVibrationCutoff)
{
    TScriptVariable m("m", kScriptMicroscope);
    TScriptVariable zero = ScriptNumber(0.0f), spread = ScriptNumber(40.0f), size = ScriptNumber(64.0f), dx = ScriptNumber(0.5f);
    CallScriptMember(m, "setdivergence", {&zero});
    CallScriptMember(m, "setfocusspread", {&spread});
    const TScriptVariable lens = CallScriptMember(m, "lensfunction", {&size, &dx});
    ASSERT_NE(lens.Image(), nullptr);
    ASSERT_TRUE(lens.Image()->IsComplex());
    const double lambda = m.Microscope()->wavelength;
    const double du = 1.0 / (64 * 0.5);
    // The spread is given as a half width at half maximum; dividing by sqrt(2 ln 2), about 1.177,
    // makes it the standard deviation the envelope needs, here about 34 A.
    const double delta = 40.0 / std::sqrt(2.0 * std::log(2.0));
    // The grid reaches only 1 1/A along each axis, and even its corners (1.41) stay inside the 2.5
    // aperture, so damping alone sets the modulus.
    for (const auto [i, j] : {std::pair{32, 40}, {20, 50}, {5, 60}}) {
        const double u = (j - 32) * du, v = (32 - i) * du;
        const double g4 = (u * u + v * v) * (u * u + v * v);
        const double expected = std::exp(-0.5 * kPi * kPi * lambda * lambda * delta * delta * g4);
        // Complex pixels are interleaved real and imaginary floats, hence the factor 2. Taking the
        // modulus removes the phase from chi.
        const float* p = lens.Image()->GetData() + 2 * (i * 64 + j);
        EXPECT_NEAR(std::hypot(p[0], p[1]), expected, 1e-4) << i << "," << j;
    }

    // Vibration: V = pi^2 sigma^2 g^2 of the unshifted grid; where V >= 9 the lens is exactly 0.
    TScriptVariable sigma = ScriptNumber(2.0f);
    CallScriptMember(m, "setvibration", {&sigma, &sigma});
    const TScriptVariable damped = CallScriptMember(m, "lensfunction", {&size, &dx});
    const double sigma2 = 4.0;
    int cut = 0;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) {
            const double u = (j - 32) * du, v = (32 - i) * du;
            const double V = kPi * kPi * sigma2 * (u * u + v * v);
            const float* p = damped.Image()->GetData() + 2 * (i * 64 + j);
            // With sigma = 2 the limit falls at g of about 0.48 1/A, some 15 pixels from the
            // centre. The small margin skips pixels that rounding could put on either side. Zero
            // is compared exactly, since ordinary damping would leave a small remainder.
            if (V >= 9.0 + 1e-4) {
                EXPECT_EQ(p[0], 0.0f);
                EXPECT_EQ(p[1], 0.0f);
                ++cut;
            }
        }
    // Guards against a loop that passes because no pixel reached the cutoff.
    EXPECT_GT(cut, 0);
}

TEST(ScriptMicroscope, SizesFollowTheRequests)
{
    TScriptVariable m("m", kScriptMicroscope);
    TScriptVariable w = ScriptNumber(512.0f), h = ScriptNumber(256.0f);
    CallScriptMember(m, "setimagesize", {&w, &h});
    const TScriptVariable square = CallScriptMember(m, "ctf");
    EXPECT_EQ(square.Image()->Width(), 512);
    EXPECT_EQ(square.Image()->Height(), 512); // sizey follows sizex unless given

    TScriptVariable s = ScriptNumber(256.0f), dx = ScriptNumber(0.1f), sy = ScriptNumber(128.0f);
    // The order is size x, sampling, size y.
    const TScriptVariable oblong = CallScriptMember(m, "ctf", {&s, &dx, &sy});
    EXPECT_EQ(oblong.Image()->Width(), 256);
    EXPECT_EQ(oblong.Image()->Height(), 128);

    // An image gives size and sampling.
    TScriptVariable image(kScriptImage);
    image.AdoptImage(new TImage(30, 20, kPixelFloat32, nullptr, 90.0f));
    image.Image()->SetScale(0.5f, 0.5f);
    const TScriptVariable fromImage = CallScriptMember(m, "lensfunction", {&image});
    EXPECT_EQ(fromImage.Image()->Width(), 30);
    EXPECT_EQ(fromImage.Image()->Height(), 20);
    // 30 pixels at 0.5 A span 15 A, so the reciprocal step is 1/15 1/A.
    EXPECT_NEAR(fromImage.Image()->XScale(), 1.0 / 15.0, 1e-6);

    // Sizes that cannot be allocated are refused before anything is made.
    TScriptVariable bad = ScriptNumber(-4.0f);
    EXPECT_THROW(CallScriptMember(m, "ctf", {&bad}), TScriptRuntimeError);
    EXPECT_THROW(CallScriptMember(m, "setimagesize", {&bad}), TScriptRuntimeError);
    TScriptVariable huge = ScriptNumber(1e6f);
    EXPECT_THROW(CallScriptMember(m, "chi", {&huge}), TScriptRuntimeError);

    EXPECT_FLOAT_EQ(NumberOf(CallScriptMember(m, "phaseshift")), 0.0f);
    EXPECT_THROW(CallScriptMember(m, "phaseplate"), TScriptRuntimeError);
    // Caught by hand because the message is checked too: the name comes back in lower case,
    // whatever the script wrote.
    try {
        CallScriptMember(m, "noSuchMember");
        FAIL();
    } catch (const TScriptRuntimeError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("nosuchmember is not a member function of class Microscope"));
    }
}

TEST(ScriptMicroscope, CopiesCarryTheirTablesAndRecomputeOnlyWhenMarked)
{
    TScriptMicroscope m;
    m.PrepareLensFunction(64, 0.3f, 64, 0.3f);
    EXPECT_FALSE(m.LensOutOfDate());
    const TScriptMicroscope copy(m);
    ASSERT_NE(copy.LensFunction(), nullptr);
    // 8 bytes a pixel, two floats; the copy must match bit for bit without being prepared itself.
    EXPECT_EQ(std::memcmp(copy.LensFunction()->Data(), m.LensFunction()->Data(), 64 * 64 * 8), 0);
    m.SetVoltage(300.0f); // unchanged voltage: nothing to recompute
    EXPECT_FALSE(m.LensOutOfDate());
    m.SetVoltage(200.0f);
    EXPECT_TRUE(m.LensOutOfDate());
    // A sampling of 0 keeps the one set before, so 0.3 survives the change of size.
    m.PrepareLensFunction(32, 0.0f, 0, 0.0f);
    EXPECT_EQ(m.LensFunction()->Width(), 32);
    EXPECT_FLOAT_EQ(m.SamplingX(), 0.3f);
}
