// A crystal's own scattering factors and structure factors against sums written here
// from the same coefficients.
#include <gtest/gtest.h>
#include <numbers>

#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "crystal/model/ScatteringFactors.h"
#include "crystal/model/XRayScattering.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/ZoneAxisCell.h"
#include "support/TestSupport.h"
#include "SpecimenFixtures.h"

namespace crystal_scattering_test {


// Diamond positions of origin choice 1: fcc and fcc + (1/4 1/4 1/4).
std::vector<std::array<double, 3>> DiamondSites()
{
    // The four face-centring translations; each yields two sites, eight in all.
    const double fcc[4][3] = {{0, 0, 0}, {0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}};
    std::vector<std::array<double, 3>> out;
    for (const auto& p : fcc) {
        out.push_back({p[0], p[1], p[2]});
        out.push_back({p[0] + .25, p[1] + .25, p[2] + .25});
    }
    return out;
}

// Electron f(s) from the four Gaussians, no temperature factor.
double ElectronF(const TElectronScatteringParameters& p, double s2)
{
    // s2 is the square of s = 1 / (2d), the variable in which the Gaussian coefficients are given.
    double f = 0;
    for (int i = 0; i < 4; ++i)
        f += p.a[i] * std::exp(-p.b[i] * s2);
    return f;
}

// Mott-Bethe from the five-Gaussian X-ray fit.
double MottBetheF(const float a[5], const float b[5], float c, int Z, double s2)
{
    // The X-ray factor starts from the constant term of the fit. The result is divided by s2, so
    // callers must pass a value above zero; F(000) cannot be computed this way.
    double fx = c;
    for (int i = 0; i < 5; ++i)
        fx += a[i] * std::exp(-b[i] * s2);
    return 0.023934 * (Z - fx) / s2;
}

} // namespace crystal_scattering_test

// V(111) and V(220) of silicon at B = 0, electron and five-Gaussian X-ray factors,
// against the structure-factor sum over the eight diamond sites.
TEST(CrystalScattering, SiliconPotentialCoefficientsMatchAnIndependentSum)
{
    using namespace crystal_scattering_test;
    auto si = specimen_fixtures::LoadCrystal(specimen_fixtures::ReadEngineFixture("Si.at"));
    ASSERT_TRUE(si.crystal);
    TCrystal& crystal = *si.crystal;
    ASSERT_EQ(crystal.atomCount, 8);
    // The cell edge is written out here so that the expected values do not lean on the loaded
    // crystal; omega is the cell volume, about 160.2.
    const double a = 5.4307, omega = a * a * a;
    const float kV = 300;
    const auto sites = DiamondSites();
    for (bool electron : {true, false}) {
        // Both switches must be set before LoadScatteringFactors, which picks the table to load by
        // them. Changing them later would leave the earlier records in use.
        crystal.useElectronScatteringParameters = electron;
        crystal.use5ParameterXRayFit = true;
        crystal.LoadScatteringFactors();
        TElectronScatteringParameters e;
        ASSERT_TRUE(ReadElectronScatteringParameters(14, e));
        float xa[5], xb[5], xc = 0;
        ASSERT_TRUE(GetXRayScatteringParameters(xa, xb, xc, "Si"));
        // The second half of the sites carries an extra phase of -pi/2 times (h + k + l). For
        // (220) that is a full turn and all eight atoms add up to 8 f; for (200) it is -pi and the
        // halves cancel.
        const int reflections[][3] = {{1, 1, 1}, {2, 2, 0}, {3, 1, 1}, {2, 0, 0}};
        for (const auto& r : reflections) {
            // For a cubic cell d = a / sqrt(h² + k² + l²), so s² is the index sum over 4 a²: for
            // (111) 3 / 117.97, about 0.0254.
            const double s2 = (r[0] * r[0] + r[1] * r[1] + r[2] * r[2]) / (4 * a * a);
            const double f = electron ? ElectronF(e, s2) : MottBetheF(xa, xb, xc, 14, s2);
            std::complex<double> F = 0;
            for (const auto& p : sites)
                F += f * std::exp(std::complex<double>(0, -2 * std::numbers::pi * (r[0] * p[0] + r[1] * p[1] + r[2] * p[2])));
            // F becomes a potential coefficient through the voltage factor, 1 + 0.587 = 1.587 at
            // 300 kV, and the division by pi times the cell volume.
            const std::complex<double> V = F * (1 + 0.0019569341 * kV) / (std::numbers::pi * omega);
            float got[2];
            crystal.PotentialFourierCoefficient(kV, r[0], r[1], r[2], got);
            // Adding 1 to the magnitude leaves an absolute tolerance of 1e-5 where V is zero, as
            // for (200); a purely relative one would demand exact zero there.
            EXPECT_NEAR(got[0], V.real(), 1e-5 * (1 + std::abs(V))) << r[0] << r[1] << r[2] << (electron ? " e" : " x");
            EXPECT_NEAR(got[1], V.imag(), 1e-5 * (1 + std::abs(V))) << r[0] << r[1] << r[2] << (electron ? " e" : " x");
            // The amplitude takes no voltage, so it is compared with F itself, before the voltage
            // and volume factors.
            EXPECT_NEAR(crystal.StructureFactorAmplitude(r[0], r[1], r[2]), std::abs(F), 1e-5 * (1 + std::abs(F)));
        }
    }
    // The (200) reflection is forbidden, (111) is |F| = 4 sqrt(2) f.
    EXPECT_NEAR(crystal.StructureFactorAmplitude(2, 0, 0), 0.0, 1e-6);
}

// With the inversion centre at the origin every atom at r has a partner at -r, or is its own
// partner, so the sine terms cancel and the sum is real.
TEST(CrystalScattering, CentrosymmetricCrystalHasRealStructureFactors)
{
    auto sto = specimen_fixtures::LoadCrystal(specimen_fixtures::ReadEngineFixture("SrTiO3.at"));
    ASSERT_TRUE(sto.crystal);
    TCrystal& crystal = *sto.crystal;
    ASSERT_EQ(crystal.atomCount, 5);
    for (bool electron : {true, false}) {
        crystal.useElectronScatteringParameters = electron;
        crystal.LoadScatteringFactors();
        const int reflections[][3] = {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {2, 1, 0}, {3, 2, 1}, {-2, 1, 3}};
        for (const auto& r : reflections) {
            double re = 0, im = 0;
            crystal.StructureFactorSums(r[0], r[1], r[2], &re, &im);
            // The bound scales with the real part, since the cancelling sine terms leave rounding
            // errors of about that relative size.
            EXPECT_NEAR(im, 0.0, 1e-9 * (1 + std::fabs(re))) << r[0] << r[1] << r[2];
            // Keeps the test from passing on a crystal that scatters nothing, where the imaginary
            // part would be zero as well.
            EXPECT_GT(std::fabs(re), 1e-3) << r[0] << r[1] << r[2];
            EXPECT_NEAR(crystal.StructureFactorAmplitude(r[0], r[1], r[2]), std::fabs(re), 1e-12);
        }
        // F(000) is the sum of the forward scattering factors.
        double f0 = 0;
        // At (000) each phase factor is 1, so the amplitude is a plain sum. ScatteringFactor
        // leaves out the occupancy, which is why it is multiplied in here.
        for (int i = 0; i < crystal.atomCount; ++i) {
            const TAtom& atom = crystal.atoms[i];
            f0 += crystal.ScatteringFactor(0, short(atom.type), atom.atomicNumber, float(atom.b)) * atom.occupancy;
        }
        EXPECT_NEAR(crystal.StructureFactorAmplitude(0, 0, 0), f0, 1e-9);
    }
}

// Atoms of one type whose B differ each get their own temperature factor.
TEST(CrystalScattering, EachAtomKeepsItsOwnDebyeWallerFactor)
{
    using namespace crystal_scattering_test;
    auto si = specimen_fixtures::LoadCrystal(specimen_fixtures::ReadEngineFixture("Si.at"));
    ASSERT_TRUE(si.crystal);
    TCrystal& crystal = *si.crystal;
    crystal.useElectronScatteringParameters = true;
    // Loaded before the B values change below and not loaded again, so the sum must take B from
    // each atom and not from a value fixed per type at loading.
    crystal.LoadScatteringFactors();
    // The loop below writes to atoms 4 to 7 and relies on this count.
    ASSERT_EQ(crystal.atomCount, 8);
    // The second half of the atoms (still type 1) vibrates more.
    for (int i = 4; i < 8; ++i)
        crystal.atoms[i].b = 1.2;
    TElectronScatteringParameters e;
    ASSERT_TRUE(ReadElectronScatteringParameters(14, e));
    const double a = 5.4307;
    // For (220) all eight atoms scatter in phase, so a wrong temperature factor on any of them
    // changes the amplitude directly instead of partly cancelling.
    const int h = 2, k = 2, l = 0;
    const double s2 = (h * h + k * k + l * l) / (4 * a * a);
    std::complex<double> F = 0;
    for (int i = 0; i < crystal.atomCount; ++i) {
        const TAtom& atom = crystal.atoms[i];
        const double f = ElectronF(e, s2) * std::exp(-(2.0 / 3.0) * atom.b * s2);
        // Positions come from the crystal itself, so each factor is paired with the right atom
        // whatever order the atoms are stored in.
        F += f * std::exp(std::complex<double>(0, -2 * std::numbers::pi * (h * atom.x + k * atom.y + l * atom.z)));
    }
    EXPECT_NEAR(crystal.StructureFactorAmplitude(h, k, l), std::abs(F), 1e-6 * std::abs(F));
}

// Follows the tables through loading, a reload that must do nothing, a switch of kind and
// dropping; each step starts from the state the one before left.
TEST(CrystalScattering, TablesFollowTheChoiceAndTheTypes)
{
    auto sto = specimen_fixtures::LoadCrystal(specimen_fixtures::ReadEngineFixture("SrTiO3.at"));
    ASSERT_TRUE(sto.crystal);
    TCrystal& crystal = *sto.crystal;
    EXPECT_FALSE(crystal.HasScatteringFactors());
    EXPECT_EQ(crystal.ScatteringFactor(0.1f, 1, 38, 0), 0.0);  // nothing loaded: nothing scatters
    crystal.useElectronScatteringParameters = false;
    crystal.use5ParameterXRayFit = true;
    crystal.LoadScatteringFactors();
    ASSERT_TRUE(crystal.scatteringParameters.HasXRayRecords());
    // Records are kept per atom type, not per atom.
    EXPECT_EQ(crystal.scatteringParameters.TypeCount(), crystal.atomTypeCount);
    // Reload only acts on electron records.
    crystal.useElectronScatteringParameters = true;
    // The switch already asks for electron factors, yet the X-ray records stay: a reload does not
    // change the kind of table, while the full load after it does.
    crystal.ReloadScatteringFactors();
    EXPECT_TRUE(crystal.scatteringParameters.HasXRayRecords());
    crystal.LoadScatteringFactors();
    EXPECT_TRUE(crystal.scatteringParameters.HasElectronRecords());
    crystal.DropScatteringFactors();
    EXPECT_FALSE(crystal.HasScatteringFactors());
    // With the five-Gaussian fit f(0) is 0.023934 (c + sum a_i b_i) for Sr.
    crystal.useElectronScatteringParameters = false;
    // The five-Gaussian switch is still on from the first load above, so the X-ray records come
    // from that fit again.
    crystal.LoadScatteringFactors();
    float a[5], b[5], c = 0;
    ASSERT_TRUE(GetXRayScatteringParameters(a, b, c, "Sr"));
    double sum = c;
    for (int i = 0; i < 5; ++i)
        sum += double(a[i]) * b[i];
    // Types count from 1, so 0 means that no strontium atom was found; the assertion below catches
    // that before the type is used.
    int srType = 0;
    for (int i = 0; i < crystal.atomCount; ++i)
        if (crystal.atoms[i].atomicNumber == 38)
            srType = crystal.atoms[i].type;
    ASSERT_GT(srType, 0);
    // A B of 0.7 is passed on purpose: at s = 0 the temperature factor is exp(0) = 1, so it must
    // leave the result unchanged.
    EXPECT_NEAR(crystal.ScatteringFactor(0, short(srType), 38, 0.7f), 0.023934 * sum, 1e-7 * 0.023934 * sum);
}
