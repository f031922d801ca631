// Waves moved through focus against the Fresnel phase exp(-i pi lambda df q^2)
// with the wavelength computed here from the physical constants, round trips,
// the sign of the focal-series volumes (their section at f is the wave shifted
// by -f), the scattered intensity |psi - 1|^2 conserved through focus (the
// mean of the wave does not change), and refused arguments.
#include "BuiltinTestSupport.h"
#include "image/TImage.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include <cmath>
#include <complex>
#include <gtest/gtest.h>

namespace exitwave_focus_test {

using builtin_test_support::RunBuiltinScript;
using Complex = std::complex<double>;

Complex Pixel(const TImage* image, int x, int y)
{
    const float* d = image->GetData() + 2 * (std::size_t(y) * image->Width() + x);
    return {d[0], d[1]};
}

double WavelengthAngstrom(double kilovolts)
{
    const double h = 6.62607015e-34, m = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double v = kilovolts * 1e3;
    return h / std::sqrt(2 * m * e * v * (1 + e * v / (2 * m * c * c))) * 1e10;
}

// A wave with structure at many frequencies, unit modulus.
const char* const kWave = "compleximage w := cexp(createimage(32, 24, cos(icol*0.7) + cos(irow*0.45)*2 + icol*irow*0.01))\n";

TEST(ExitWaveBuiltins, PlaneWaveTakesTheFresnelPhase)
{
    struct Case {
        int k;
        double df, kv, sampling;
        const char* extra; // voltage and sampling arguments
        const char* calibration = "";
    };
    // A wave calibrated in nm brings its sampling (0.05 nm = 0.5 A) and its
    // sampling arguments are not read at all.
    const char* const nm = "setcalibrationunit(w, 2)\nsetscale(w, 0.05)\n";
    const Case cases[] = {{5, 100, 300, 0.2, ""},
                          {3, -250, 200, 0.2, ", 200"},
                          {7, 40, 80, 0.35, ", 80, 0.35"},
                          {4, 100, 300, 0.5, ", 300, \"not a number\", -1", nm},
                          {6, -60, 120, 0.5, ", 120", nm}};
    for (const Case& c : cases) {
        const QString script = QStringLiteral("compleximage w := cexp(createimage(64, 64, 2*pi*%1*icol/64))\n%4"
                                              "compleximage w0 := w\nshiftwavefocus(w, %2%3)\n")
                                   .arg(c.k)
                                   .arg(c.df)
                                   .arg(QLatin1String(c.extra), QLatin1String(c.calibration));
        const auto run = RunBuiltinScript(script, {"w", "w0"});
        ASSERT_TRUE(run.completed && run.alerts.isEmpty()) << run.FirstAlert().toStdString();
        ASSERT_TRUE(run["w"] && run["w0"]);
        const TImage* w = run["w"]->Image();
        const TImage* w0 = run["w0"]->Image();
        ASSERT_TRUE(w && w0 && w->IsComplex());
        const double q = c.k / (64 * c.sampling);
        const double phase = -M_PI * WavelengthAngstrom(c.kv) * c.df * q * q;
        for (int y : {0, 17, 63})
            for (int x : {0, 9, 40}) {
                const Complex ratio = Pixel(w, x, y) / Pixel(w0, x, y);
                EXPECT_NEAR(std::abs(ratio), 1.0, 1e-3) << c.k;
                EXPECT_NEAR(std::remainder(std::arg(ratio) - phase, 2 * M_PI), 0.0, 2e-3) << c.k << " " << x;
            }
    }
}

TEST(ExitWaveBuiltins, FocusRoundTripsSeriesAndPlatesAgree)
{
    const auto run = RunBuiltinScript(
        QLatin1String(kWave)
            + QStringLiteral("compleximage w0 := w\ncompleximage m := w\ncompleximage p := w\n"
                             "shiftwavefocus(w, 120)\ncompleximage shifted := w\nshiftwavefocus(w, -120)\n"
                             // The members sample a pixel-calibrated wave at its x scale unless told.
                             "m.shiftwavefocus(120, 300, 0.2)\n"
                             "image3d v := propagateexitwave(w0, 0, 100, 10)\nimage3d v4 := propagateexitwave(w0, 0, 100, 30)\n"
                             "image3d s := propagateswavemodulussquare(w0, -50, 50, 10)\n"
                             "image3d one := propagateexitwave(w0, 10, 10)\n"
                             "compleximage back := w0\nshiftwavefocus(back, -100)\n"
                             "compleximage vacuum := cexp(createimage(16, 16, 0))\n"
                             "image3d empty := propagateswavemodulussquare(vacuum, 0, 40, 20)\n"
                             "compleximage plate := applyfocusplate(w0, createimage(32, 24, 120))\n"
                             "p.applyfocusplate(createimage(32, 24, 120), 300, 0.2)\n"
                             // A real wave becomes the complex wave moved through focus.
                             "image r := createimage(32, 24, 1 + 0.3*cos(icol*0.7))\ncompleximage rc := cexp(createimage(32, 24, 0))*r\n"
                             "shiftwavefocus(rc, 120)\ncompleximage fromReal := applyfocusplate(r, createimage(32, 24, 120))\n"),
        {"w", "w0", "m", "p", "shifted", "v", "v4", "s", "plate", "one", "back", "empty", "rc", "fromReal"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    const TImage *w = run["w"]->Image(), *w0 = run["w0"]->Image(), *shifted = run["shifted"]->Image();
    double change = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            EXPECT_NEAR(std::abs(Pixel(w, x, y) - Pixel(w0, x, y)), 0.0, 1e-4);
            change = std::max(change, std::abs(Pixel(shifted, x, y) - Pixel(w0, x, y)));
            for (const char* same : {"m", "plate", "p"})
                EXPECT_NEAR(std::abs(Pixel(run[same]->Image(), x, y) - Pixel(shifted, x, y)), 0.0, 1e-4) << same;
        }
    EXPECT_GT(change, 0.1); // the shift did move the wave
    const TImage *rc = run["rc"]->Image(), *fromReal = run["fromReal"]->Image();
    ASSERT_TRUE(rc && fromReal && fromReal->IsComplex());
    double moved = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            EXPECT_NEAR(std::abs(Pixel(fromReal, x, y) - Pixel(rc, x, y)), 0.0, 1e-4);
            moved = std::max(moved, std::abs(Pixel(fromReal, x, y).imag()));
        }
    EXPECT_GT(moved, 0.01) << "the real wave was moved through focus";

    const TImage3D* v = run["v"]->Image3D();
    const TImage3D* v4 = run["v4"]->Image3D();
    const TImage3D* s = run["s"]->Image3D();
    ASSERT_TRUE(v && v4 && s);
    EXPECT_EQ(v->Nz(), 11);
    EXPECT_EQ(v4->Nz(), 4);
    EXPECT_TRUE(v->IsComplex());
    EXPECT_FALSE(s->IsComplex());
    EXPECT_EQ(s->Nz(), 11);
    // Slice 0 is the wave itself; slice 4 of the 30 A series sits at 100 A.
    for (int y = 0; y < 24; y += 5)
        for (int x = 0; x < 32; x += 7) {
            const float* a = v->GetData()->At(x, y, 0);
            EXPECT_NEAR(std::abs(Complex(a[0], a[1]) - Pixel(w0, x, y)), 0.0, 1e-4);
        }
    // The sections hold |psi - 1|^2. The propagator only changes phases and
    // leaves the zero frequency (the mean of psi) alone, so by Parseval the
    // sum of |psi - 1|^2 over a section is that of the wave itself at any focus.
    double scattered = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            scattered += std::norm(Pixel(w0, x, y) - 1.0);
    ASSERT_GT(scattered, 100.0);
    for (int z = 0; z < s->Nz(); ++z) {
        double total = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
                total += *s->GetData()->At(x, y, z);
        EXPECT_NEAR(total, scattered, 1e-3 * scattered) << z;
    }
    // Section 5 of s lies at focus 0: the scattered intensity of the wave.
    EXPECT_NEAR(*s->GetData()->At(6, 7, 5), std::norm(Pixel(w0, 6, 7) - 1.0), 1e-4);
    // A vacuum wave scatters nothing at any focus.
    const TImage3D* empty = run["empty"]->Image3D();
    ASSERT_TRUE(empty);
    for (int z = 0; z < empty->Nz(); ++z)
        EXPECT_NEAR(*empty->GetData()->At(5, 9, z), 0.0, 1e-10);
    // Equal ends give the one section at that focus.
    ASSERT_TRUE(run["one"]->Image3D());
    EXPECT_EQ(run["one"]->Image3D()->Nz(), 1);
    // The volume's section at +100 A is the wave shifted by -100 A.
    const TImage* back = run["back"]->Image();
    for (int y = 0; y < 24; y += 3)
        for (int x = 0; x < 32; x += 5) {
            const float* section = v->GetData()->At(x, y, 10);
            EXPECT_NEAR(std::abs(Complex(section[0], section[1]) - Pixel(back, x, y)), 0.0, 1e-4);
        }
    const float* a = v4->GetData()->At(3, 4, 3);
    const float* b = v->GetData()->At(3, 4, 10);
    EXPECT_NEAR(std::abs(Complex(a[0], a[1]) - Complex(b[0], b[1])), 0.0, 1e-4);
    EXPECT_NEAR(v4->SamplingZ(), 30.0f, 1e-4);
}

TEST(ExitWaveBuiltins, BadWavesAndSeriesAreRefused)
{
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"image3d v := propagateexitwave(w, 0)", "Wrong number of arguments to Image3D PropagateExitWave"},
        {"image3d v := propagateexitwave(w, 0, 100, 0)", "focus step not zero"},
        {"image3d v := propagateexitwave(w, 0, 100, -10)", "must lead from the start focus"},
        {"image3d v := propagateexitwave(w, 0, 1e30, 1e-30)", "too large"},
        {"image r := createimage(8, 8, 1)\nimage3d v := propagateexitwave(r, 0, 10)", "is not complex"},
        {"number r = 1\nimage3d v := propagateswavemodulussquare(r, 0, 10)", "to PropagateSWave is not  a complex wave"},
        {"shiftwavefocus(w)", "Wrong number of arguments to ShiftWaveFocus"},
        {"shiftwavefocus(nowave, 10)", "First Argument nowave to ShiftWaveFocus is not an image variable"},
        {"image3d v := propagateexitwave(nowave, 0, 10)", "First Argument nowave to PropagateExitWave is not an image variable"},
        {"image3d v := propagateswavemodulussquare(nowave, 0, 10)",
         "First Argument nowave to BackPropagateSWave is not an image variable"},
        {"shiftwavefocus(w, 10, 0)", "voltage must be a positive"},
        {"shiftwavefocus(w, 10, 300, -1)", "sampling must be a positive"},
        {"compleximage p := applyfocusplate(w, createimage(8, 8, 1))", "size of the wave"},
        {"compleximage p := applyfocusplate(w, 3)", "Second Argument"},
        {"w.shiftwavefocus()", "ShiftWaveFocus(number focus"},
        {"w.applyfocusplate(createimage(4, 4, 0))", "size of the wave"},
    };
    for (const Case& c : cases) {
        const QString script = QLatin1String(kWave) + QLatin1String(c.script);
        const auto run = RunBuiltinScript(script);
        EXPECT_FALSE(run.completed) << c.script;
        EXPECT_TRUE(run.FirstAlert().contains(QLatin1String(c.message))) << c.script << " -> " << run.FirstAlert().toStdString();
    }
    // A name without a variable is shown in an alert before the run stops.
    const auto unnamed = RunBuiltinScript(QLatin1String(kWave) + QStringLiteral("shiftwavefocus(nowave, 10)\n"));
    ASSERT_EQ(unnamed.alerts.size(), 2) << unnamed.alerts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(unnamed.alerts[0], QStringLiteral("First Argument nowave to ShiftWaveFocus is not an image variable"));
    EXPECT_TRUE(unnamed.alerts[1].contains(QStringLiteral("Script Execution Error")));
}


TEST(ExitWaveBuiltins, CorrectAberrationsSearchesAndLogsOrRefuses)
{
    // A defocused wave of structure: the search runs its trials into the
    // log and leaves an uncalibrated wave calibrated with the sampling.
    const auto run = RunBuiltinScript(QLatin1String(kWave) + QStringLiteral("shiftwavefocus(w, 40, 300, 0.2)\n"
                                                                             "correctaberrations(w, 0.2, 300)\n"),
                                      {"w"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    EXPECT_TRUE(run.log.contains(QStringLiteral(" Iteration # 1 :")));
    EXPECT_TRUE(run.log.contains(QStringLiteral("Current Temperature = ")));
    EXPECT_NEAR(run["w"]->Image()->XScale(), 0.2, 1e-6);
    const builtin_test_support::TStopCase stops[] = {
        {"correctaberrations()", "Wrong Number of arguments to CorrectAberrations"},
        {"number x := 3\ncorrectaberrations(x)", "not an image"},
        {"image r := createimage(8, 8, 1)\ncorrectaberrations(r)", "is not Complex"},
        {"compleximage c := cexp(createimage(8, 8, 0))\ncorrectaberrations(c, 0.2, -5)", "positive"},
    };
    builtin_test_support::ExpectScriptsStop(stops);
}

} // namespace exitwave_focus_test
