// Multislice CBED: its tilts and slice thickness, and a thin copper crystal
// whose disc intensities match the Bloch-wave calculation's at the same
// incident directions.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <set>

#include "crystal/model/ScatteringFactors.h"
#include "image/FFTPlans.h"
#include "CbedFixtures.h"
#include "simulation/stemcbed/MultisliceCBED.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/stemcbed/TCBEDSimulation.h"
#include "tests/simulation/engine/SpecimenFixtures.h"

#include <QTemporaryDir>

namespace {

constexpr double kCbedCuA = cbedfix::kCuA;

TCBEDCrystal MsCbedCopper() { return cbedfix::Copper(); }

// The projected potential of copper [001] in volts, synthesised here from
// V_g = 47.874/Omega F(g) with the fcc structure factor and the Mott-Bethe
// factor damped by exp(-0.25 s^2), the temperature factor the Bloch-wave side
// uses.
std::shared_ptr<const TArray> MsCbedCopperPotential(int n, double gMax)
{
    // 29 is the atomic number of copper.
    TXRayScatteringParameters cu;
    ReadXRayScatteringParameters(29, cu);
    const double omega = kCbedCuA * kCbedCuA * kCbedCuA;
    auto v = std::make_shared<TArray>(n, n, TArray::kComplex);
    // The sum runs to 2 gMax, not gMax, because two beams inside gMax can differ by up to twice
    // that, and the potential has to supply the coupling between them.
    const int hmax = static_cast<int>(gMax * 2 * kCbedCuA);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double sum = 0;
            for (int h = -hmax; h <= hmax; ++h)
                for (int k = -hmax; k <= hmax; ++k) {
                    if (h % 2 != 0 || k % 2 != 0)
                        continue; // fcc (h k 0): h and k even, F = 4 f
                    const double g2 = (h * h + k * k) / (kCbedCuA * kCbedCuA);
                    if (g2 > 4 * gMax * gMax)
                        continue;
                    // s is g / 2, hence g2 / 4 in the damping exponent. The floor of 1e-4 keeps
                    // the (000) term away from g = 0, where the Mott-Bethe formula divides zero by
                    // zero.
                    const double f = XRayScatteringFactor(cu, 4, 29, static_cast<float>(std::max(g2, 1e-4)), 0) *
                                     std::exp(-0.25 * g2 / 4);
                    // The cosine is enough: (h, k) and (-h, -k) are both in the sum with equal
                    // factors, so their sine parts cancel and the potential is real.
                    sum += 47.874 / omega * 4 * f * std::cos(2 * M_PI * (h * double(x) + k * double(y)) / n);
                }
            v->At(x, y)[0] = static_cast<float>(sum);
        }
    return v;
}

} // namespace

TEST(CbedMultislice, TiltsAndSliceThickness)
{
    // The argument is the disc's diameter in pixels, so 2 means a radius of 1. For 3 the radius is
    // 1.5 and tx^2 + ty^2 may reach 2.25, which for whole numbers means 2. The result is compared
    // as a set because the order of the tilts does not matter here.
    const auto five = MultisliceCBEDTilts(2);
    const std::set<std::pair<int, int>> expected = {{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    EXPECT_EQ((std::set<std::pair<int, int>>(five.begin(), five.end())), expected);
    EXPECT_EQ(MultisliceCBEDTilts(3).size(), 9u); // tx^2 + ty^2 <= 2
    EXPECT_EQ(MultisliceCBEDTilts(1).size(), 1u);
    EXPECT_EQ(MultisliceCBEDTilts(8).size(), 49u); // radius 4: 49 lattice points
    const double lambda = CBEDWavelength(200);
    // The cell is cut into 1 + trunc(4 a lambda gMax^2) slices. With a near 3.6 A and lambda near
    // 0.0251 A, gMax = 1.6 gives trunc(0.93) = 0 and leaves the cell whole, while gMax = 4 gives
    // trunc(5.8) = 5 and so six slices.
    EXPECT_NEAR(MultisliceCBEDSliceThickness(kCbedCuA, lambda, 1.6), kCbedCuA, 1e-12);
    EXPECT_NEAR(MultisliceCBEDSliceThickness(kCbedCuA, lambda, 4.0),
                kCbedCuA / (1 + std::trunc(4 * kCbedCuA * lambda * 16)), 1e-12);
}

TEST(CbedMultislice, ThinCrystalDiscsAgreeWithBlochWaves)
{
    SetFFTPlanningRigor(FFTRigor::Estimate);
    TCBEDParameters p = cbedfix::CopperSettings(4, 0.12f, 1.6f);
    // These two settings are meant to keep the Bloch-wave side from treating beams as weak: a
    // limit of 1e9 lies far above realistic excitation errors.
    p.minPerturbationStrength = 0;
    p.strongBeamExcitation = 1e9f;
    p.tiltDirection[0] = 1; // (200) in the Bragg condition at the disc centre
    // The area has to contain the four followed discs, since their pixels are indexed directly
    // below. (200) lies at 2 / a, about 0.55 1/A, and the disc reaches 0.12 further.
    cbedfix::SetSquareArea(p, 0.69);
    // Both methods must see the same crystal: 8 cells of 8 slices, each a / 8 thick, add up to the
    // 8 a given as specimen thickness.
    const int cells = 8, sub = 8;
    p.specimenThickness = static_cast<float>(cells * kCbedCuA);
    QString message, log;
    const TCBEDCrystal copper = MsCbedCopper();
    ASSERT_TRUE(MakeCBEDPatternTransform(copper.cell, p, message)) << message.toStdString();

    TMultisliceCBEDInput in;
    const int n = 64;
    in.setup.width = in.setup.height = n;
    in.setup.aStar = in.setup.bStar = 1 / kCbedCuA;
    in.setup.gMax = p.gMaxCalculation;
    in.setup.wavelength = CBEDWavelength(p.microscopeVoltage);
    // The bracket is the relativistic mass factor, about 1.39 at 200 kV. 47.874 is the constant
    // that scales the potential above, so it cancels in sigma times V; changing it in one place
    // only would falsify the phase shift.
    in.setup.sigma = (1 + 0.001956934 * p.microscopeVoltage) * in.setup.wavelength / 47.874;
    in.setup.sliceThickness = kCbedCuA / sub;
    auto v = MsCbedCopperPotential(n, p.gMaxCalculation);
    // The slices share one array, the potential averaged along the beam, so the multislice side
    // holds couplings with l = 0 only. sliceCount is 64 for 8 slices, so the stack has to be
    // passed through eight times.
    in.slices.assign(sub, v);
    in.sliceCount = cells * sub;
    TCBEDPattern multislice;
    ASSERT_TRUE(CalculateMultisliceCBEDPattern(in, p, multislice, log, message)) << message.toStdString();
    EXPECT_TRUE(log.endsWith(QStringLiteral("IDLE\n")));

    TCBEDBeamSet set;
    ASSERT_TRUE(BuildCBEDBeamSet(copper, p, {}, set, log, message)) << message.toStdString();
    // Copper's cell is centrosymmetric, so its elastic couplings are real and taking the real part
    // removes nothing but absorption.
    for (auto& a : set.A)
        a = a.real(); // the multislice side has no absorption
    const double dk = p.SamplingStep();
    const TCBEDBeam followed[4] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {-2, 0, 0}};
    std::vector<int> indices;
    // Looping over the followed beams on the outside keeps indices[b], and with it amplitudes[b],
    // in step with followed[b]. The size check below catches a beam missing from the set.
    for (const TCBEDBeam& beam : followed)
        for (int i = 0; i < set.n(); ++i)
            if (set.beams[i].h == beam.h && set.beams[i].k == beam.k && set.beams[i].l == beam.l)
                indices.push_back(i);
    ASSERT_EQ(indices.size(), 4u);
    int compared = 0;
    double strongest200 = 0;
    for (const auto& [tx, ty] : MultisliceCBEDTilts(p.diskRadius)) {
        double kt[3];
        // The incident direction for a tilt is the disc centre plus tx and ty pixel steps, the
        // same steps that pick the pixel below.
        for (int i = 0; i < 3; ++i)
            kt[i] = set.corner0[i] + tx * set.dx[i] + ty * set.dy[i];
        std::vector<std::complex<double>> amplitudes;
        ASSERT_TRUE(BlochWaveAmplitudes(set, p, kt, indices, amplitudes, message)) << message.toStdString();
        for (int b = 0; b < 4; ++b) {
            // The disc centre is rounded to a pixel once and the tilt is then added in whole
            // pixels. Rows count downwards from the top edge imageArea[1] while k and ty point up,
            // hence the minus sign on ty.
            const double x = followed[b].h / kCbedCuA, y = followed[b].k / kCbedCuA;
            const int col = static_cast<int>(std::lround((x - p.imageArea[0]) / dk)) + tx;
            const int row = static_cast<int>(std::lround((p.imageArea[1] - y) / dk)) - ty;
            const double ms = multislice.pixels[static_cast<size_t>(row) * multislice.width + col];
            const double bw = std::norm(amplitudes[b]);
            // One percent relative, plus a floor of 1e-6 so that nearly extinct beams are not held
            // to a vanishing tolerance.
            EXPECT_NEAR(ms, bw, 0.01 * bw + 1e-6) << followed[b].h << followed[b].k << " at " << tx << "," << ty;
            if (b == 1)
                strongest200 = std::max(strongest200, bw);
            ++compared;
        }
    }
    EXPECT_GT(strongest200, 0.05); // the dynamics are not trivial
    // A diameter of 4 gives radius 2, which holds 13 lattice points.
    EXPECT_EQ(compared, 13 * 4);
}

TEST(CbedMultislice, AStopShowsNoPatternFromEitherMethod)
{
    SetFFTPlanningRigor(FFTRigor::Estimate);
    TCBEDParameters p = cbedfix::CopperSettings(4, 0.1f, 1.2f);
    QString message, log;
    ASSERT_TRUE(MakeCBEDPatternTransform(MsCbedCopper().cell, p, message));
    // The flag is set before either call, so the outcome does not depend on timing.
    const std::atomic<bool> stop{true};

    TCBEDPattern pattern;
    EXPECT_FALSE(CalculateBlochWaveCBEDPattern(MsCbedCopper(), p, {{0, 0, 0}}, pattern, log, message, &stop));
    EXPECT_EQ(message, QStringLiteral("Cancelled"));
    EXPECT_TRUE(pattern.pixels.empty());

    TMultisliceCBEDInput in;
    in.setup.width = in.setup.height = 32;
    in.setup.aStar = in.setup.bStar = 1 / kCbedCuA;
    in.setup.gMax = p.gMaxCalculation;
    in.setup.wavelength = CBEDWavelength(p.microscopeVoltage);
    // Any plausible value will do, as the run is cancelled and no intensity is read.
    in.setup.sigma = 0.001;
    in.setup.sliceThickness = kCbedCuA;
    in.slices = {MsCbedCopperPotential(32, p.gMaxCalculation)};
    in.sliceCount = 4;
    // Emptied so that the ending checked below comes from the multislice run alone.
    log.clear();
    EXPECT_FALSE(CalculateMultisliceCBEDPattern(in, p, pattern, log, message, &stop));
    EXPECT_EQ(message, QStringLiteral("Cancelled"));
    EXPECT_TRUE(pattern.pixels.empty());
    EXPECT_TRUE(log.endsWith(QStringLiteral("Cancelled\nIDLE\n"))) << log.toStdString();
}

// The multislice pattern is made from X-ray factors (Mott-Bethe) whatever
// the document chose, on the run's own copy: electron factors give the same
// pattern and the document keeps its choice.
TEST(CbedMultislice, RunsOnXRayFactorsWhateverTheDocumentChose)
{
    SetFFTPlanningRigor(FFTRigor::Estimate);
    QTemporaryDir dir;
    QString error;
    using namespace specimen_fixtures;
    auto doc = OpenDocument(dir, "cu.at", AtText(3.615, 3.615, 3.615, 90, 90, 90, "225", "0 0 1", 1,
                                                  "1 Cu 0 0 0 0.5 1.0\n"),
                            error);
    ASSERT_TRUE(doc) << error.toStdString();
    TSimulation& sim = *doc->Simulation();
    sim.mCBEDParameters = std::make_shared<TCBEDParameters>(NewCBEDParameters(sim));
    TCBEDParameters& p = *sim.mCBEDParameters;
    p.diskRadius = 3;
    p.diskRadiusInverseAngstrom = 0.1f;
    p.gMaxCalculation = 1.2f;
    p.specimenThickness = 50;
    sim.mCBEDMultisliceOnly = true;
    // Sets the document's choice and reloads factors already present, so that they match it before
    // the run. The pixels are returned by value, which keeps the first pattern intact when the
    // second run replaces the result.
    auto run = [&](bool electron) {
        sim.mSpecimen->useElectronScatteringParameters = electron;
        if (sim.mSpecimen->HasScatteringFactors())
            sim.mSpecimen->LoadScatteringFactors();
        EXPECT_TRUE(sim.RunCBEDCommand(error)) << error.toStdString();
        return sim.mCBEDResult ? sim.mCBEDResult->pattern.pixels : std::vector<float>{};
    };
    const std::vector<float> xray = run(false);
    const std::vector<float> electron = run(true);
    // Without this check two runs that produced nothing would compare as equal.
    ASSERT_FALSE(xray.empty());
    EXPECT_EQ(electron, xray);
    EXPECT_TRUE(sim.mSpecimen->useElectronScatteringParameters);
}
