// The lens model and imaging: CTF zeros against chi(k) = n pi solved here,
// images of waves against |psi|^2, central-beam-only waves, Bessel J0.
#include <gtest/gtest.h>
#include <numbers>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "image/FFTPlans.h"
#include "image/TArray.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/LensImages.h"
#include "simulation/engine/LensModel.h"
#include "simulation/engine/SimulationImaging.h"

namespace {


TMicroscope PerfectLens()
{
    TMicroscope m;
    m.SetVoltage(300);
    m.focus = 0;
    m.cs3 = 0;
    m.focusSpread = 0;
    m.divergence = 0;
    m.objectiveApertureOuter = 100;
    m.minimumLensIntensity = 30;
    return m;
}

// A band-limited wave: a few plane waves well inside half the Nyquist frequency.
TArray SmallWave(int n)
{
    TArray w(n, n, TArray::kComplex);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double px = 2 * std::numbers::pi * x / n, py = 2 * std::numbers::pi * y / n;
            const std::complex<double> v = 0.9 + 0.2 * std::exp(std::complex<double>(0, 3 * px)) +
                                           std::complex<double>(0.1, 0.15) * std::exp(std::complex<double>(0, -2 * px + 5 * py));
            w.At(x, y)[0] = float(v.real());
            w.At(x, y)[1] = float(v.imag());
        }
    return w;
}

class LensImagingTest : public ::testing::Test {
protected:
    void SetUp() override { SetFFTPlanningRigor(FFTRigor::Estimate); }
};

TEST_F(LensImagingTest, BesselJ0AgreesWithTheStandardLibrary)
{
    for (double x = 0; x <= 30.0; x += 0.05)
        EXPECT_NEAR(BesselJ0(x), std::cyl_bessel_j(0.0, x), 1e-7) << x;
    EXPECT_DOUBLE_EQ(BesselJ0(0.0), 57568490574.0 / 57568490411.0);
    EXPECT_DOUBLE_EQ(BesselJ0(-3.5), BesselJ0(3.5));
}

TEST_F(LensImagingTest, CTFZerosSitAtTheAnalyticFrequencies)
{
    TMicroscope m = PerfectLens();
    m.focus = -600;
    m.cs3 = 1.2e7f;
    const int n = 512;
    const float s = 0.5f;  // A per pixel: k step 1/256 1/A
    TArray ctf(n, n, TArray::kReal);
    QString error;
    ASSERT_TRUE(CalculateCTFImage(ctf, m, s, error));
    ASSERT_TRUE(ctf.IsComplex());
    // chi(k) = n pi: (Cs l^3 / 2) k^4 + l df k^2 - n = 0.
    const double l = m.wavelength, df = m.focus, cs = m.cs3;
    const double dk = 1.0 / (n * s);
    int checked = 0;
    for (int order = 0; order <= 8; ++order) {
        const double k2 = (-l * df + std::sqrt(l * l * df * df + 2.0 * cs * l * l * l * order)) / (cs * l * l * l);
        const double k = std::sqrt(k2);
        if (!(k > 2 * dk) || k > 0.9 * (n / 2) * dk)
            continue;
        // Imaginary part -sin(chi) changes sign between the pixels around k (row of zero frequency).
        const int i = int(std::floor(k / dk));
        const float a = ctf.At(n / 2 + i, n / 2)[1], b = ctf.At(n / 2 + i + 1, n / 2)[1];
        EXPECT_LE(a * b, 0.0f) << "order " << order << " k " << k;
        const float up = ctf.At(n / 2, n / 2 - i)[1], down = ctf.At(n / 2, n / 2 - i - 1)[1];
        EXPECT_LE(up * down, 0.0f) << "vertical, order " << order;
        ++checked;
    }
    EXPECT_GE(checked, 4);
    EXPECT_NEAR(ctf.At(n / 2, n / 2)[0], 1.0f, 1e-6);
    EXPECT_FALSE(CalculateCTFImage(ctf, m, 0.0f, error));
}

TEST_F(LensImagingTest, ImageOfAWaveWithoutAberrationsIsItsSquaredModulus)
{
    const TMicroscope m = PerfectLens();
    const TArray wave = SmallWave(64);
    for (bool linear : {true, false}) {
        TArray image(1, 1, TArray::kReal);
        QString error;
        ASSERT_TRUE(CalculateImageFromWave(wave, m, 0.3f, image, linear, error)) << error.toStdString();
        ASSERT_FALSE(image.IsComplex());
        double worst = 0;
        for (int i = 0; i < image.Count(); ++i) {
            const double expected = std::norm(std::complex<double>(wave.Data()[2 * i], wave.Data()[2 * i + 1]));
            worst = std::max(worst, std::abs(image.Data()[i] - expected));
        }
        EXPECT_LT(worst, 1e-4) << (linear ? "linear" : "non-linear");
    }
}


// The images of a wave take no central-beam phase shift from the microscope,
// with or without focus: the same image as without the shift, in both modes.
TEST_F(LensImagingTest, ImagesOfAWaveIgnoreTheCentralBeamPhaseShift)
{
    TMicroscope plain = PerfectLens();
    plain.focus = -200;
    TMicroscope shifted = plain;
    shifted.phaseShift = 0.5f;
    const TArray wave = SmallWave(64);
    for (bool linear : {true, false}) {
        TArray a(1, 1, TArray::kReal), b(1, 1, TArray::kReal);
        QString error;
        ASSERT_TRUE(CalculateImageFromWave(wave, plain, 0.3f, a, linear, error)) << error.toStdString();
        ASSERT_TRUE(CalculateImageFromWave(wave, shifted, 0.3f, b, linear, error)) << error.toStdString();
        double worst = 0;
        for (int i = 0; i < a.Count(); ++i)
            worst = std::max(worst, double(std::abs(a.Data()[i] - b.Data()[i])));
        EXPECT_LT(worst, 1e-5) << (linear ? "linear" : "non-linear");
    }
}

// Two beams, the central one and one at g: the fringe of the image has the
// amplitude 2 |a0| |a1| Et(g) Es(g) in both modes, with the Gaussian
// envelopes of focus spread (sigma = spread / sqrt(2 ln 2)) and divergence
// (sigma = alpha / sqrt(ln 2)) written out here.
TEST_F(LensImagingTest, FringeOfTwoBeamsIsDampedByTheCoherenceEnvelopes)
{
    const int n = 64, k = 8;
    const float sampling = 0.3f;
    TMicroscope m = PerfectLens();
    m.focus = -500;
    m.cs3 = 1.2e7f;
    m.focusSpread = 50;
    m.divergence = 0.5e-3f;
    const double a0 = 0.8, a1 = 0.3;
    TArray wave(n, n, TArray::kComplex);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const std::complex<double> v = a0 + a1 * std::exp(std::complex<double>(0, 2 * std::numbers::pi * k * x / n));
            wave.At(x, y)[0] = float(v.real());
            wave.At(x, y)[1] = float(v.imag());
        }
    const double pi = std::numbers::pi, lambda = m.wavelength, g = k / (n * double(sampling));
    const double sigmaF = m.focusSpread / std::sqrt(2 * std::log(2.0));
    const double sigmaA = m.divergence / std::sqrt(std::log(2.0));
    const double temporal = std::exp(-0.5 * std::pow(pi * lambda * sigmaF * g * g, 2));
    const double spatial = std::exp(-std::pow(pi * sigmaA * g * (m.focus + m.cs3 * lambda * lambda * g * g), 2));
    ASSERT_LT(temporal * spatial, 0.9);  // the damping is large enough to see
    const double expected = 2 * a0 * a1 * temporal * spatial;
    for (bool linear : {true, false}) {
        TArray image(1, 1, TArray::kReal);
        QString error;
        ASSERT_TRUE(CalculateImageFromWave(wave, m, sampling, image, linear, error)) << error.toStdString();
        double c = 0, s = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                c += image.At(x, y)[0] * std::cos(2 * pi * k * x / n);
                s += image.At(x, y)[0] * std::sin(2 * pi * k * x / n);
            }
        const double amplitude = 2.0 / (n * n) * std::hypot(c, s);
        EXPECT_NEAR(amplitude, expected, 1e-4) << (linear ? "linear" : "non-linear");
    }
}
TEST_F(LensImagingTest, OnlyAnActivePhasePlateActs)
{
    TMicroscope m = PerfectLens();
    const TArray wave = SmallWave(64);
    QString error;
    TArray plain(64, 64, TArray::kReal);
    ASSERT_TRUE(CalculateCTFImage(plain, m, 0.3f, error));
    // A half-wave plate over the central beam only.
    m.phasePlate = std::make_unique<TPhasePlate>(0.5f, 0.0f, 0.01f, std::int16_t(0), 0.0f);
    for (bool active : {false, true}) {
        m.phasePlate->active = active;
        TArray image(1, 1, TArray::kReal), ctf(64, 64, TArray::kReal);
        ASSERT_TRUE(CalculateImageFromWave(wave, m, 0.3f, image, true, error)) << error.toStdString();
        ASSERT_TRUE(CalculateCTFImage(ctf, m, 0.3f, error));
        double worst = 0, ctfChange = 0;
        for (int i = 0; i < image.Count(); ++i) {
            const double expected = std::norm(std::complex<double>(wave.Data()[2 * i], wave.Data()[2 * i + 1]));
            worst = std::max(worst, std::abs(image.Data()[i] - expected));
        }
        for (int i = 0; i < 2 * ctf.Count(); ++i)
            ctfChange = std::max(ctfChange, double(std::abs(ctf.Data()[i] - plain.Data()[i])));
        // Switched off, the plate leaves the perfect image and the transfer function as they are.
        if (active) {
            EXPECT_GT(worst, 1e-2);
            EXPECT_GT(ctfChange, 0.5);
        } else {
            EXPECT_LT(worst, 1e-4);
            EXPECT_EQ(ctfChange, 0.0);
        }
    }
}

TEST_F(LensImagingTest, CentralBeamOnlyGivesAConstantImageInBothModes)
{
    TMicroscope m;
    m.SetVoltage(300);
    m.astigmatism2FoldMagnitude = 200;
    m.phaseShift = 0.5f;
    m.vibrationSigmaA = m.vibrationSigmaB = 0.3f;
    TLensGrid grid;
    grid.aStar = grid.bStar = 1.0 / 20.0;
    const TLensModel lens = TLensModel::FromMicroscope(m, grid, -500, false);
    TBeamList beams;
    beams.h = {0};
    beams.k = {0};
    beams.c = {{0.6, -0.3}};
    TArray linear(1, 1, TArray::kReal), nonlinear(1, 1, TArray::kReal);
    QString error;
    ASSERT_TRUE(FormLinearImage(beams, lens, 32, 32, linear));
    ASSERT_TRUE(FormNonLinearImage(beams, lens, 32, 32, nonlinear, 0, nullptr, error));
    for (int i = 0; i < 32 * 32; ++i) {
        EXPECT_NEAR(linear.Data()[i], 0.45, 1e-6);
        EXPECT_NEAR(nonlinear.Data()[i], 0.45, 1e-6);
    }
}

// The progress of a non-linear image counts its first beams up to all of them,
// whatever the threads; the image is the one made without it.
TEST_F(LensImagingTest, NonLinearImageCountsItsFirstBeams)
{
    TMicroscope m;
    m.SetVoltage(300);
    TLensGrid grid;
    grid.aStar = grid.bStar = 1.0 / 40.0;
    const TLensModel lens = TLensModel::FromMicroscope(m, grid, -300, false);
    TBeamList beams;
    for (int h = -20; h <= 20; ++h)
        for (int k = -20; k <= 20; ++k) {
            beams.h.push_back(h);
            beams.k.push_back(k);
            beams.c.push_back({0.01 / (1 + h * h + k * k), 0.0});
        }
    const int count = beams.Count();
    ASSERT_GT(count, 1000);
    std::vector<int> seen;
    TArray withProgress(1, 1, TArray::kReal), without(1, 1, TArray::kReal);
    QString error;
    ASSERT_TRUE(FormNonLinearImage(beams, lens, 128, 128, withProgress, 4, nullptr, error,
                                   [&](int done, int all) {
                                       EXPECT_EQ(all, count);
                                       seen.push_back(done);
                                   }));
    ASSERT_TRUE(FormNonLinearImage(beams, lens, 128, 128, without, 4, nullptr, error));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), count);
    for (int i = 0; i < without.Count(); ++i)
        ASSERT_EQ(withProgress.Data()[i], without.Data()[i]);
}

TEST_F(LensImagingTest, CoherentNonLinearImageEqualsTheLinearImageWithEveryAberration)
{
    // Without spread, divergence and vibration both modes are the same physics:
    // astigmatism, coma and the central-beam shift must act alike in both.
    TMicroscope m;
    m.SetVoltage(300);
    m.focusSpread = 0;
    m.divergence = 0;
    m.astigmatism2FoldMagnitude = 150;
    m.astigmatism2FoldAngle = 30;
    m.comaMagnitude = 3000;
    m.astigmatism3FoldMagnitude = 800;
    m.phaseShift = 0.5f;
    m.objectiveApertureOuter = 100;
    TLensGrid grid;
    grid.aStar = 1.0 / 16.0;
    grid.bStar = 1.0 / 20.0;
    grid.cosGammaStar = 0.2;
    grid.sinGammaStar = std::sqrt(1 - 0.04);
    const TLensModel lens = TLensModel::FromMicroscope(m, grid, -300, false);
    TBeamList beams;
    const int hk[][2] = {{0, 0}, {3, 0}, {0, -4}, {-2, 5}, {6, 1}, {-5, 0}};
    for (auto& b : hk) {
        beams.h.push_back(b[0]);
        beams.k.push_back(b[1]);
        beams.c.push_back({0.3 + 0.05 * b[0], 0.1 * b[1]});
    }
    TArray linear(1, 1, TArray::kReal), nonlinear(1, 1, TArray::kReal);
    QString error;
    ASSERT_TRUE(FormLinearImage(beams, lens, 32, 32, linear));
    ASSERT_TRUE(FormNonLinearImage(beams, lens, 32, 32, nonlinear, 3, nullptr, error));
    for (int i = 0; i < 32 * 32; ++i)
        ASSERT_NEAR(linear.Data()[i], nonlinear.Data()[i], 1e-5) << i;
    // Two-fold astigmatism reaches beams on the axes through the optic axis.
    TLensModel round = lens;
    round.a2 = 0;
    EXPECT_GT(std::abs(lens.Chi(3, 0) - round.Chi(3, 0)), 1e-3);
    EXPECT_GT(std::abs(lens.Chi(0, -4) - round.Chi(0, -4)), 1e-3);
}

TEST_F(LensImagingTest, BeamListTakesEverySampleOnceAndRespectsTheAperture)
{
    TMicroscope m = PerfectLens();
    m.objectiveApertureOuter = 0.52f;
    TLensGrid grid;
    grid.aStar = grid.bStar = 0.1;
    const TLensModel lens = TLensModel::FromMicroscope(m, grid, 0, false);
    TArray spectrum(8, 8, TArray::kComplex);
    spectrum = std::complex<float>(64.0f, 0.0f);  // every coefficient 1 after the division
    TBeamList beams;
    SelectBeams(spectrum, lens, beams);
    int inside = 0;
    for (int h = -4; h < 4; ++h)
        for (int k = -4; k < 4; ++k)
            inside += (h * h + k * k) * 0.01 <= 0.52 * 0.52;
    EXPECT_EQ(beams.Count(), inside);
    for (int b = 0; b < beams.Count(); ++b) {
        EXPECT_GE(beams.h[b], -4);
        EXPECT_LT(beams.h[b], 4);
    }
}

// Oblique cells, an aperture off the axis, a ring and a threshold: the list is the
// one a scan of every sample in (h, k) order gives, the aperture written out here.
TEST_F(LensImagingTest, BeamListEqualsAScanOfEverySampleInObliqueCells)
{
    TMicroscope m = PerfectLens();
    m.objectiveApertureOuter = 0.52f;
    struct Case {
        double aStar, bStar, gammaStar, inner, outer, h, k;
    };
    const Case cases[] = {{0.05, 0.07, 90.0, 0.0, 0.52, 0.0, 0.0},    {0.05, 0.07, 60.0, 0.1, 0.52, 3.5, -2.0},
                          {0.04, 0.03, 120.0, 0.0, 0.8, -20.0, 11.0}, {0.05, 0.05, 75.0, 0.0, 1e6, 0.0, 0.0},
                          {0.05, 0.05, 90.0, 0.0, 0.2, 200.0, 0.0}};
    TArray spectrum(48, 40, TArray::kComplex);
    for (int i = 0; i < spectrum.Count(); ++i) {
        spectrum.Data()[2 * i] = float((i * 7919) % 97) - 10.0f;
        spectrum.Data()[2 * i + 1] = float((i * 104729) % 89) * 0.5f;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gamma* " << c.gammaStar << " centre " << c.h << ", " << c.k);
        TLensGrid grid;
        grid.aStar = c.aStar;
        grid.bStar = c.bStar;
        grid.cosGammaStar = std::cos(c.gammaStar * M_PI / 180.0);
        grid.sinGammaStar = std::sin(c.gammaStar * M_PI / 180.0);
        TLensModel lens = TLensModel::FromMicroscope(m, grid, 0, false);
        lens.apertureInner = c.inner;
        lens.apertureOuter = c.outer;
        lens.apertureH = c.h;
        lens.apertureK = c.k;
        lens.minimumIntensity = 1e-6;
        TBeamList beams;
        SelectBeams(spectrum, lens, beams);
        std::vector<int> hs, ks;
        const double scale = 1.0 / (48.0 * 40.0);
        for (int h = -24; h < 24; ++h)
            for (int k = -20; k < 20; ++k) {
                const double u = h - c.h, v = k - c.k;
                const double g2 = u * u * c.aStar * c.aStar + v * v * c.bStar * c.bStar +
                                  2.0 * u * v * c.aStar * c.bStar * grid.cosGammaStar;
                if (g2 < c.inner * c.inner || g2 > c.outer * c.outer)
                    continue;
                const float* s = spectrum.AtWrapped(h, k);
                if (std::norm(std::complex<double>(s[0] * scale, s[1] * scale)) <= 1e-6)
                    continue;
                hs.push_back(h);
                ks.push_back(k);
            }
        EXPECT_EQ(beams.h, hs);
        EXPECT_EQ(beams.k, ks);
        if (c.h == 200.0)
            EXPECT_EQ(beams.Count(), 0);  // the aperture lies off the grid
    }
}

// The beams of the disc of radius r about (ch, ck), cut partly through rows
// and columns and wrapping past zero.
TBeamList DiscBeams(double ch, double ck, double r)
{
    TBeamList beams;
    for (int h = -int(r) - 2; h <= int(r) + 2; ++h)
        for (int k = -int(r) - 2; k <= int(r) + 2; ++k)
            if ((h - ch) * (h - ch) + (k - ck) * (k - ck) <= r * r) {
                beams.h.push_back(h);
                beams.k.push_back(k);
                beams.c.push_back({0.3 + 0.01 * h, 0.02 * k - 0.05});
            }
    return beams;
}

// |sum of the beams' plane waves|^2 summed directly in double precision.
std::vector<double> DirectLinearImage(const TBeamList& beams, const TLensModel& lens, int w, int h, bool flip)
{
    std::vector<double> image(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::complex<double> sum;
            for (int b = 0; b < beams.Count(); ++b) {
                const int bh = beams.h[b], bk = beams.k[b];
                const double phase = 2 * std::numbers::pi * (double(bh) * x / w + double(bk) * y / h);
                sum += beams.c[b] * lens.Transfer(bh, bk) * lens.BeamEnvelope(bh - lens.h0, bk - lens.k0) *
                       std::exp(std::complex<double>(0, phase));
            }
            image[std::size_t(flip ? h - 1 - y : y) * w + x] = std::norm(sum);
        }
    return image;
}

TEST_F(LensImagingTest, LinearImagesIntoKeptWorkEqualTheDirectSumImageAfterImage)
{
    // Only the columns holding beams are transformed first and the work is
    // left zero for the next image: a second image with other beams, a work
    // array left dirty, odd sizes (unaligned plans, partial blocks), a single
    // row and any thread count must all give the direct sum.
    TLensModel lens;
    lens.lambda = 0.0197;
    lens.focus = -250;
    lens.cs = 1.2e7;
    lens.spread = 40;
    lens.divergence = 0.0004;
    lens.h0 = 0.5;
    lens.k0 = -1.0;
    const struct {
        int w, h;
    } sizes[] = {{64, 64}, {37, 23}, {48, 40}, {40, 1}};
    for (const auto& c : sizes) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        lens.grid.aStar = 1.0 / (0.25 * c.w);
        lens.grid.bStar = 1.0 / (0.25 * std::max(c.h, 2));
        const double r = c.h == 1 ? 6.0 : std::min(c.w, c.h) / 5.0;
        TBeamList first = DiscBeams(1.3, -0.7, r), second = DiscBeams(-2.0, 0.0, r * 0.6);
        lens.k0 = -1.0;
        if (c.h == 1) {
            lens.k0 = 0.0;  // a single row holds the beams of k = 0 alone
            for (TBeamList* b : {&first, &second}) {
                TBeamList row;
                for (int i = 0; i < b->Count(); ++i)
                    if (b->k[i] == 0) {
                        row.h.push_back(b->h[i]);
                        row.k.push_back(0);
                        row.c.push_back(b->c[i]);
                    }
                *b = row;
            }
        }
        const auto expectNear = [&](const std::vector<float>& got, const std::vector<double>& want) {
            double peak = 0;
            for (double v : want)
                peak = std::max(peak, v);
            ASSERT_GT(peak, 0.0);
            for (std::size_t i = 0; i < want.size(); ++i)
                ASSERT_NEAR(got[i], want[i], 2e-5 * peak) << i;
        };
        const std::size_t n = std::size_t(c.w) * c.h;
        TLinearImageWork work;
        std::vector<float> one(n), many(n), again(n);
        ASSERT_TRUE(FormLinearImageInto(first, lens, c.w, c.h, work, one.data(), false, 1));
        expectNear(one, DirectLinearImage(first, lens, c.w, c.h, false));
        ASSERT_TRUE(FormLinearImageInto(second, lens, c.w, c.h, work, again.data(), true, 0));
        expectNear(again, DirectLinearImage(second, lens, c.w, c.h, true));
        ASSERT_TRUE(FormLinearImageInto(first, lens, c.w, c.h, work, many.data(), false, 0));
        EXPECT_EQ(one, many);  // the blocks do not depend on the thread count
        // A work array of the size left dirty by someone else is cleared first.
        std::fill(work.wave.Data(), work.wave.Data() + 2 * n, 3.0f);
        work.clean = false;
        ASSERT_TRUE(FormLinearImageInto(second, lens, c.w, c.h, work, again.data(), true, 3));
        expectNear(again, DirectLinearImage(second, lens, c.w, c.h, true));
    }
}

} // namespace
