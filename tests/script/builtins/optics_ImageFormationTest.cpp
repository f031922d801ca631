// Image formation from waves: a plane wave images to unit intensity, the
// transfer function near the centre takes the defocus phase pi lambda df q^2
// (wavelength from the physical constants), and the phase plate's central
// disc shifts by pi/2 while the outside passes unchanged.
#include "BuiltinTestSupport.h"
#include "image/TImage.h"
#include <cmath>
#include <complex>
#include <gtest/gtest.h>

namespace optics_formation_test {

using builtin_test_support::RunBuiltinScript;

std::complex<double> OpticsPixel(const TImage* image, int x, int y)
{
    const float* d = image->GetData() + 2 * (std::size_t(y) * image->Width() + x);
    return {d[0], d[1]};
}

TEST(OpticsBuiltins, WavesCtfsAndPlatesFollowTheOptics)
{
    const auto run = RunBuiltinScript(
        QStringLiteral("microscope m\ncompleximage w := cexp(createimage(32, 32, 0))\n"
                       "image lin := calculatelinearimage(w, m)\nimage non := calculateimagefromwave(w, m, 0.25)\n"
                       "image c := createimage(64, 64, 0)\ncalculatectf(c, 1000, 300, 0.2)\n"
                       "compleximage p := phaseplate(64, 64)\n"),
        {"lin", "non", "c", "p"});
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    for (const char* name : {"lin", "non"}) {
        const TImage* image = run[name]->Image();
        ASSERT_TRUE(image && !image->IsComplex()) << name;
        for (int y = 0; y < 32; y += 5)
            for (int x = 0; x < 32; x += 7)
                EXPECT_NEAR(image->GetPixelValue(x, y), 1.0, 1e-3) << name;
    }
    const TImage* c = run["c"]->Image();
    ASSERT_TRUE(c->IsComplex());
    EXPECT_NEAR(std::abs(OpticsPixel(c, 32, 32)), 1.0, 1e-3); // zero frequency
    const double h = 6.62607015e-34, me = 9.1093837015e-31, e = 1.602176634e-19, cl = 299792458.0, v = 300e3;
    const double lambda = h / std::sqrt(2 * me * e * v * (1 + e * v / (2 * me * cl * cl))) * 1e10;
    const double q = 1.0 / (64 * 0.2);
    const double defocusPhase = M_PI * lambda * 1000 * q * q; // the spherical term is 1e-2 of it here
    EXPECT_NEAR(std::fabs(std::arg(OpticsPixel(c, 33, 32))), defocusPhase, 0.02 * defocusPhase + 5e-3);
    EXPECT_NEAR(c->XScale(), 1.0 / (64 * 0.2), 1e-6);

    const TImage* p = run["p"]->Image();
    ASSERT_TRUE(p->IsComplex());
    EXPECT_NEAR(std::arg(OpticsPixel(p, 32, 32)), M_PI / 2, 1e-3);
    EXPECT_NEAR(std::abs(OpticsPixel(p, 32, 32)), 1.0, 1e-3);
    EXPECT_NEAR(std::abs(OpticsPixel(p, 2, 2) - std::complex<double>(1, 0)), 0.0, 1e-3);
}

TEST(OpticsBuiltins, BadOpticsArgumentsAreRefused)
{
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"microscope m\nimage r := calculatelinearimage(m)", "Wrong number of arguments to CalculateImageFromWave"},
        {"microscope m\nnumber n = 1\nimage r := calculateimagefromwave(n, m)", "First Argument n to CalculateImageFromWave is not an image"},
        {"compleximage w := cexp(createimage(8, 8, 0))\nnumber m = 1\nimage r := calculatelinearimage(w, m)", "The Microscope Variable  m does not exist"},
        {"microscope m\ncompleximage w := cexp(createimage(8, 8, 0))\nimage r := calculatelinearimage(w, m, 0)", "sampling must be above 0"},
        {"microscope m\nimage w := createimage(8, 8, 0)\nimage r := calculatelinearimage(w, m)", "is not complex"},
        {"image c := createimage(8, 8, 0)\ncalculatectf(c)", "Wrong number of arguments to CalculateCTF"},
        {"image c := createimage(8, 8, 0)\ncalculatectf(c, 100, -300)", "voltage must be above 0"},
        {"compleximage p := phaseplate(64)", "Insufficient arguments for: Image  PhasePlate"},
        {"compleximage p := phaseplate(0, 64)", "image sizes"},
        {"compleximage p := phaseplate(64, 64, 0.01, 0.3, 0.2)", "inner <= outer"},
        {"compleximage p := phaseplate(64, 64, 0.01, 0.1, 0.2, 7)", "the number of arms must be between 0 and 4"},
    };
    for (const Case& c : cases) {
        const auto run = RunBuiltinScript(QLatin1String(c.script));
        EXPECT_FALSE(run.completed) << c.script;
        EXPECT_TRUE(run.FirstAlert().contains(QLatin1String(c.message))) << c.script << " -> " << run.FirstAlert().toStdString();
    }
}

} // namespace optics_formation_test
