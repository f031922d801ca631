// Projected, sub-slice and volume potentials against values computed here
// from the scattering-factor coefficients and from first principles.
#include <gtest/gtest.h>
#include <numbers>

#include <atomic>
#include <cmath>
#include <complex>

#include "core/platform/PhysicalMemory.h"
#include "crystal/model/ScatteringFactors.h"
#include "image/FFTPlans.h"
#include "image/TArray.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/Potential3D.h"
#include "simulation/engine/PotentialDriver.h"
#include "simulation/engine/ProjectedPotential.h"
#include "simulation/engine/ProjectedPotentialSpecies.h"
#include "simulation/stemcbed/ComplexScatteringFactor.h"
#include "crystal/model/TAtom.h"
#include "stack/TArray3D.h"

namespace {

// Checks the projected, sub-slice and volume potentials against physics worked out independently
// in the tests. MakeCell turns a short atom list into a TPotentialModel with its scattering
// factors loaded; a test then passes the model and a complex array to a calculation and compares
// the means, peaks or differences of the result. Several tests rest on identities instead of
// stored numbers: superposition of atoms, a change of cell axes, or the depth average of a volume.
// Results are interleaved real and imaginary floats, which the small measuring helpers rely on.
constexpr double kRightAngle = std::numbers::pi / 2;

// The model keeps a pointer to the factors beside it, so a Fixture must stay where it is once
// MakeCell has filled it; a copy would still point at the first one's factors.
struct Fixture {
    TScatteringFactorSet factors;
    TPotentialModel model;
};

// A cubic cell with the given atoms (Z, x, y, z, B); types numbered per (Z, B).
void MakeCell(Fixture& f, double a, double b, double c, std::vector<std::array<double, 5>> atoms,
              double alpha = kRightAngle, double beta = kRightAngle, double gamma = kRightAngle)
{
    std::vector<int> numbers;
    std::vector<std::string> symbols;
    // Starting from a fresh model lets a test call MakeCell again on the same fixture, which drops
    // changed cell lengths, occupancies and absorption settings.
    f.model = TPotentialModel{};
    for (const auto& at : atoms) {
        const int Z = static_cast<int>(at[0]);
        // Types count from 1 and 0 means not found yet. They depend on Z alone: for SrTiO3 the Z
        // values 38, 22, 8, 8, 8 get types 1, 2, 3, 3, 3, while B stays with the atom.
        int type = 0;
        for (size_t t = 0; t < numbers.size(); ++t)
            if (numbers[t] == Z)
                type = static_cast<int>(t) + 1;
        if (type == 0) {
            numbers.push_back(Z);
            symbols.push_back(ElementSymbolFor(Z));
            type = static_cast<int>(numbers.size());
        }
        f.model.atoms.push_back(TPotentialAtom{type, Z, at[1], at[2], at[3], at[4], 1.0});
    }
    // Loaded after the loop because type t refers to entry t - 1 of these lists, which must be
    // complete by then.
    f.factors.Load(numbers, symbols, true, false);
    f.model.factors = &f.factors;
    f.model.a = a;
    f.model.b = b;
    f.model.c = c;
    f.model.alpha = alpha;
    f.model.beta = beta;
    f.model.gamma = gamma;
    f.model.volume = CellVolume(a, b, c, alpha, beta, gamma);
    f.model.voltage = 300;
    float sigma;
    ElectronWavelengthAndSigma(300, &f.model.wavelength, &sigma);
}

void MakeSrTiO3(Fixture& f)
{
    MakeCell(f, 3.905, 3.905, 3.905,
             {{38, 0, 0, 0, 0.5}, {22, 0.5, 0.5, 0.5, 0.4}, {8, 0.5, 0.5, 0, 0.6}, {8, 0.5, 0, 0.5, 0.6},
              {8, 0, 0.5, 0.5, 0.6}});
}

TPotentialRunControl Threads(int n)
{
    TPotentialRunControl c;
    c.threads = n;
    return c;
}

// The mean over the pixels equals the zero-order Fourier coefficient V(0,0), which is why tests
// compare it with forward scattering factors.
double MeanReal(const TArray& p)
{
    double s = 0;
    for (int i = 0; i < p.Count(); ++i)
        s += p.Data()[2 * i];
    return s / p.Count();
}

double MaxAbsImag(const TArray& p)
{
    double m = 0;
    for (int i = 0; i < p.Count(); ++i)
        m = std::max(m, std::abs(double(p.Data()[2 * i + 1])));
    return m;
}

// Runs over both the real and the imaginary floats. The size is taken from p alone, so q must be
// at least as large.
double MaxAbsDifference(const TArray& p, const TArray& q)
{
    double m = 0;
    for (int i = 0; i < 2 * p.Count(); ++i)
        m = std::max(m, std::abs(double(p.Data()[i]) - q.Data()[i]));
    return m;
}

double MaxReal(const TArray& p)
{
    // Starts far below zero so that an image with only negative values returns its own maximum
    // instead of 0.
    double m = -1e30;
    for (int i = 0; i < p.Count(); ++i)
        m = std::max(m, double(p.Data()[2 * i]));
    return m;
}

class PotentialTest : public ::testing::Test {
protected:
    // Estimate lets FFTW-style planning skip timing trials, which keeps the many small transforms
    // here quick to set up.
    void SetUp() override { SetFFTPlanningRigor(FFTRigor::Estimate); }
};

} // namespace

TEST_F(PotentialTest, WavelengthAndInteractionConstantAt300kV)
{
    // lambda = h / sqrt(2 m e V (1 + e V / 2 m c^2)), sigma = 2 pi m e lambda / h^2 (relativistic m).
    const double h = 6.62607015e-34, m0 = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double V = 300e3;
    // The formula works in SI units; 1e10 turns metres into angstroms, giving about 0.0197 A at
    // 300 kV.
    const double lambda = h / std::sqrt(2 * m0 * e * V * (1 + e * V / (2 * m0 * c * c))) * 1e10;
    // The mass carries the full factor 1 + eV / mc^2, about 1.587 here, while the wavelength uses
    // half that correction. The last 1e-10 turns 1/(V m) into 1/(V A), giving about 6.53e-4.
    const double sigma = 2 * std::numbers::pi * m0 * (1 + e * V / (m0 * c * c)) * e * (lambda * 1e-10) / (h * h) * 1e-10;
    float l, s;
    ElectronWavelengthAndSigma(300, &l, &s);
    EXPECT_NEAR(l, lambda, 2e-6);
    EXPECT_NEAR(l, 0.0196875, 2e-6);
    EXPECT_NEAR(s, sigma, 2e-3 * sigma);
}

TEST_F(PotentialTest, EmptyCellGivesZeroPotential)
{
    Fixture f;
    MakeCell(f, 4, 4, 4, {});
    TArray p(64, 64, TArray::kComplex);
    // Filled with a nonzero value first, so a zero norm proves that the calculation clears the
    // array even with no atoms to add.
    p = std::complex<float>(3, 4);
    QString error;
    ASSERT_TRUE(CalculateProjectedPotential(f.model, p, Threads(1), error));
    EXPECT_EQ(p.GetNorm(), 0.0);
}

TEST_F(PotentialTest, SerialAndParallelRunsAgreeExactly)
{
    Fixture f;
    MakeCell(f, 5.1, 4.3, 3, {{29, 0.1, 0.2, 0.3, 0.5}, {8, 0.7, 0.35, 0.1, 0.3}, {8, 0.4, 0.9, 0.5, 0.3}});
    TArray serial(128, 64, TArray::kComplex), parallel(128, 64, TArray::kComplex);
    QString error;
    TReflectionTable t1, t2;
    ASSERT_TRUE(CalculateProjectedPotential(f.model, serial, Threads(1), error, &t1));
    ASSERT_TRUE(CalculateProjectedPotential(f.model, parallel, Threads(6), error, &t2));
    // Exact equality, not a tolerance: the number of threads must not change the order in which
    // floats are summed into a pixel.
    EXPECT_EQ(MaxAbsDifference(serial, parallel), 0.0);
    ASSERT_EQ(t1.rows.size(), t2.rows.size());
    // Without this check the ordering loop below would pass on an empty table. Equal g values are
    // allowed, as symmetric reflections share them.
    ASSERT_FALSE(t1.rows.empty());
    for (size_t i = 1; i < t1.rows.size(); ++i)
        EXPECT_LE(t1.rows[i - 1].g, t1.rows[i].g);
}

TEST_F(PotentialTest, CentrosymmetricCellHasNoImaginaryPart)
{
    Fixture f;
    // Each coordinate is 0 or 1/2, so each atom's phase factor is +1 or -1. The structure factors
    // are then real and equal for (h,k) and (-h,-k), which leaves only rounding noise in the
    // imaginary part.
    MakeSrTiO3(f);
    TArray p(64, 64, TArray::kComplex);
    QString error;
    ASSERT_TRUE(CalculateProjectedPotential(f.model, p, Threads(0), error));
    EXPECT_LT(MaxAbsImag(p), 1e-3 * MaxReal(p));
}

TEST_F(PotentialTest, MeanPotentialIsPrefactorTimesForwardScattering)
{
    // V(0,0) = 47.874 / Omega * sum occ f(0), f(0) = sum a_i of the electron fit.
    Fixture f;
    MakeSrTiO3(f);
    // Half occupancy on the titanium atom makes the test fail if occupancy were ignored.
    f.model.atoms[1].occupancy = 0.5;
    double sum = 0;
    for (const auto& atom : f.model.atoms) {
        TElectronScatteringParameters p;
        ASSERT_TRUE(ReadElectronScatteringParameters(atom.atomicNumber, p));
        sum += atom.occupancy * (p.a[0] + p.a[1] + p.a[2] + p.a[3]);
    }
    TArray pot(64, 64, TArray::kComplex);
    QString error;
    ASSERT_TRUE(CalculateProjectedPotential(f.model, pot, Threads(0), error));
    // B does not appear in the expected value because the Debye-Waller factor is 1 at g = 0.
    EXPECT_NEAR(MeanReal(pot), 47.874 / f.model.volume * sum, 1e-4);
}

TEST_F(PotentialTest, OneAtomIntegratesToItsScatteringFactorAndPeaksAtItsSite)
{
    Fixture f;
    MakeCell(f, 10, 10, 2, {{79, 0.25, 0.5, 0.5, 0.3}});
    TElectronScatteringParameters p;
    ASSERT_TRUE(ReadElectronScatteringParameters(79, p));
    const double f0 = p.a[0] + p.a[1] + p.a[2] + p.a[3];
    TArray pot(128, 128, TArray::kComplex);
    QString error;
    ASSERT_TRUE(CalculateProjectedPotential(f.model, pot, Threads(0), error));
    // Integral of V over the cell volume (V A^3) = 47.874 f(0).
    EXPECT_NEAR(MeanReal(pot) * f.model.volume, 47.874 * f0, 1e-3 * 47.874 * f0);
    int x = 0, y = 0;
    // The peak is sought in a real image, so a copy is reduced to its real part and then has its
    // complex flag cleared.
    TArray re(pot);
    re.KeepRealPartInPlace();
    re.SetComplexFlag(false);
    re.FindMaximum(&x, &y);
    // The site in pixels is the fractional coordinate times the width: 0.25 * 128 = 32 and 0.5 *
    // 128 = 64.
    EXPECT_EQ(x, 32);
    EXPECT_EQ(y, 64);
}

TEST_F(PotentialTest, EachAtomUsesItsOwnDebyeWallerFactor)
{
    // Two atoms of one type with different B in one run: the sum of the two alone.
    Fixture both, first, second;
    // Both atoms have Z = 26 and so share type 1. A factor cached by type alone would give the
    // second atom B = 0.2 instead of 3.0, and the sum below would not match.
    MakeCell(both, 6, 6, 3, {{26, 0.2, 0.3, 0, 0.2}, {26, 0.6, 0.7, 0, 3.0}});
    MakeCell(first, 6, 6, 3, {{26, 0.2, 0.3, 0, 0.2}});
    MakeCell(second, 6, 6, 3, {{26, 0.6, 0.7, 0, 3.0}});
    TArray a(64, 64, TArray::kComplex), b(64, 64, TArray::kComplex), c(64, 64, TArray::kComplex);
    QString error;
    ASSERT_TRUE(CalculateProjectedPotential(both.model, a, Threads(0), error));
    ASSERT_TRUE(CalculateProjectedPotential(first.model, b, Threads(0), error));
    ASSERT_TRUE(CalculateProjectedPotential(second.model, c, Threads(0), error));
    b += c;
    EXPECT_LT(MaxAbsDifference(a, b), 1e-3);
}

TEST_F(PotentialTest, SpeciesFactorEqualsTheCrystalFactor)
{
    for (bool electron : {true, false}) {
        TScatteringFactorSet set;
        set.Load({6, 79}, {"C", "Au"}, electron, false);
        TPotentialModel model;
        model.factors = &set;
        // Types 1 and 2 must follow the order 6, 79 given to Load. The comparison tolerance is
        // relative for factors above 1 and absolute below, so small factors at large arguments do
        // not demand more than float precision.
        model.atoms = {TPotentialAtom{1, 6, 0, 0, 0, 0.7, 1}, TPotentialAtom{2, 79, 0, 0, 0, 0.3, 1}};
        const auto species = BuildPotentialSpecies(model);
        ASSERT_EQ(species.size(), 2u);
        for (float g2 : {0.0f, 0.3f, 4.0f, 25.0f})
            for (const auto& s : species)
                EXPECT_NEAR(s.Factor(g2), set.ScatteringFactor(g2, s.type, s.atomicNumber, float(s.B)),
                            1e-6 * std::max(1.0, s.Factor(g2)))
                    << electron << " " << g2;
    }
}

TEST_F(PotentialTest, PercentageAbsorptionIsTheElasticPotentialTimesOnePlusIM)
{
    // (Re - m Im) + i(m Re + Im) = (1 + i m)(Re + i Im) for every coefficient.
    Fixture f;
    // Two different atoms in general positions have no inversion centre, so the coefficients have
    // imaginary parts and both halves of the identity are exercised.
    MakeCell(f, 5, 4, 3, {{29, 0.1, 0.2, 0.3, 0.5}, {8, 0.7, 0.35, 0.1, 0.3}});
    TArray elastic(64, 64, TArray::kComplex), absorbing(64, 64, TArray::kComplex);
    QString error;
    ASSERT_TRUE(CalculateProjectedPotential(f.model, elastic, Threads(0), error));
    f.model.absorption.type = 2;
    f.model.absorption.percentage = 10;
    ASSERT_TRUE(CalculateProjectedPotential(f.model, absorbing, Threads(0), error));
    // 10 percent absorption corresponds to m = 0.1, hence the factor 1 + 0.1i applied to every
    // pixel of the elastic result.
    elastic *= std::complex<float>(1.0f, 0.1f);
    EXPECT_LT(MaxAbsDifference(elastic, absorbing), 1e-3);
}

TEST_F(PotentialTest, InelasticScatteringFactorsGiveTheTabulatedAbsorptivePotential)
{
    // One atom at the origin: every coefficient is 47.874 / Omega times the tabulated
    // complex factor at s = g / 2, the absorptive part in the imaginary potential.
    Fixture f;
    MakeCell(f, 5, 4, 3, {{29, 0, 0, 0, 0.5}});
    f.model.absorption.type = 3;
    // The volume is 5 * 4 * 3 = 60 A^3, so the prefactor is about 0.798. With the atom at the
    // origin each phase factor is 1 and a coefficient is just this times the atomic factor.
    const double prefactor = 47.874 / f.model.volume;
    double F0 = 0, Fa0 = 0;
    ASSERT_EQ(CalculateComplexScatteringFactorZ(29, 0.5, 0.0, 300, &F0, &Fa0), 0);
    ASSERT_GT(Fa0, 0.0);
    TArray pot(64, 64, TArray::kComplex);
    TReflectionTable table;
    QString error;
    ASSERT_TRUE(CalculateProjectedPotential(f.model, pot, Threads(0), error, &table));
    double meanImag = 0;
    for (int i = 0; i < pot.Count(); ++i)
        meanImag += pot.Data()[2 * i + 1];
    meanImag /= pot.Count();
    EXPECT_NEAR(meanImag, prefactor * Fa0, 1e-4 * prefactor * Fa0);
    EXPECT_NEAR(MeanReal(pot), prefactor * F0, 1e-4 * prefactor * F0);
    // Guards the loop below, which would check nothing if the table came back empty.
    ASSERT_GT(table.rows.size(), 5u);
    for (const TReflectionRow& row : table.rows) {
        double F = 0, Fa = 0;
        ASSERT_EQ(CalculateComplexScatteringFactorZ(29, 0.5, row.g / 2.0, 300, &F, &Fa), 0);
        // The table holds magnitudes, hence abs. The tolerance is scaled by the forward value F0,
        // since a relative one would be too strict for weak outer reflections.
        EXPECT_NEAR(row.elastic, prefactor * std::abs(F), 1e-4 * prefactor * F0) << row.h << " " << row.k;
        EXPECT_NEAR(row.absorptive, prefactor * std::abs(Fa), 1e-4 * prefactor * Fa0) << row.h << " " << row.k;
    }
}

TEST_F(PotentialTest, BadSamplingCellAndStopGiveMessages)
{
    Fixture f;
    MakeSrTiO3(f);
    QString error;
    // One pixel is too few: a width of 1 is refused with the same message as a width of zero.
    TArray narrow(1, 64, TArray::kComplex);
    EXPECT_FALSE(CalculateProjectedPotential(f.model, narrow, Threads(1), error));
    EXPECT_EQ(error, "Error: Width of calculation is zero");
    TArray flat(64, 1, TArray::kComplex);
    EXPECT_FALSE(CalculateProjectedPotential(f.model, flat, Threads(1), error));
    EXPECT_EQ(error, "Error: Height of calculation is zero");
    f.model.a = 0;
    TArray p(64, 64, TArray::kComplex);
    EXPECT_FALSE(CalculateProjectedPotential(f.model, p, Threads(1), error));
    EXPECT_EQ(error, "Error: A* is zero");
    // Rebuilds the model because its a was set to 0 above; otherwise the run would fail on the
    // cell before it could report the cancel.
    MakeSrTiO3(f);
    std::atomic<bool> stop{true};
    TPotentialRunControl control = Threads(4);
    control.stop = &stop;
    // The ones make it visible that a cancelled run leaves the array zeroed and not half filled or
    // untouched.
    p = std::complex<float>(1, 1);
    EXPECT_FALSE(CalculateProjectedPotential(f.model, p, control, error));
    EXPECT_EQ(error, "Calculation Canceled");
    EXPECT_EQ(p.GetNorm(), 0.0);
}

TEST_F(PotentialTest, ObliqueZoneCellGivesTheSamePotentialAsTheOrthogonalCell)
{
    // a' = a + c, b' = b + c span the same lattice; seen along c the projection is the same.
    const double a = 4, b = 5, c = 3;
    Fixture ortho, oblique;
    const std::vector<std::array<double, 5>> atoms = {{29, 0.1, 0.2, 0.3, 0.5}, {8, 0.6, 0.45, 0.8, 0.3}};
    MakeCell(ortho, a, b, c, atoms);
    std::vector<std::array<double, 5>> moved;
    for (auto at : atoms) {
        // The first atom moves from z = 0.3 to 0.3 - 0.1 - 0.2 = 0 and the second from 0.8 to 0.8
        // - 0.6 - 0.45 = -0.25, so the calculation must also accept coordinates outside 0 to 1.
        at[3] = at[3] - at[1] - at[2]; // r = x a' + y b' + (z - x - y) c
        moved.push_back(at);
    }
    // With a = 4, b = 5, c = 3 the new lengths are 5 and about 5.83. The angles follow from dot
    // products: a'.c = b'.c = a'.b' = c^2, giving about 59.0, 53.1 and 72.0 degrees.
    const double la = std::hypot(a, c), lb = std::hypot(b, c);
    MakeCell(oblique, la, lb, c, moved, std::acos(c / lb), std::acos(c / la), std::acos(c * c / (la * lb)));
    EXPECT_NEAR(oblique.model.volume, ortho.model.volume, 1e-9);
    TArray p(64, 64, TArray::kComplex), q(64, 64, TArray::kComplex);
    QString error;
    ASSERT_TRUE(CalculateProjectedPotential(ortho.model, p, Threads(0), error));
    ASSERT_TRUE(CalculateProjectedPotential(oblique.model, q, Threads(0), error));
    EXPECT_LT(MaxAbsDifference(p, q), 1e-3 * MaxReal(p));
}

TEST_F(PotentialTest, SliceWindowsAreHalfOpenAndWrapped)
{
    const std::vector<TPotentialAtom> atoms = {
        {1, 8, 0, 0, 0.5, 0, 1},    {1, 8, 0, 0, 1.2, 0, 1},     {1, 8, 0, 0, -0.1, 0, 1},
        {1, 8, 0, 0, 0.25, 0, 1},   {1, 8, 0, 0, 1 - 1e-6, 0, 1}, {1, 8, 1.5, -0.25, 0.7499999999, 0, 1}};
    const auto slices = DistributeAtomsIntoSlices(atoms, 4.0, 2);
    ASSERT_EQ(slices.size(), 2u);
    // Together the slices hold as many atoms as went in, so none is lost at a boundary or counted
    // twice.
    EXPECT_EQ(slices[0].size() + slices[1].size(), atoms.size());
    // z 1.2 -> 0.2 and 0.25 and the top (within 1e-4 A of c) fall in slice 0.
    EXPECT_EQ(slices[0].size(), 3u);
    // These are z = 0.5 on the boundary, -0.1 wrapped to 0.9, and 0.7499999999. The last atom's x
    // of 1.5 and y of -0.25 wrap to 0.5 and 0.75.
    EXPECT_EQ(slices[1].size(), 3u);
    for (const auto& list : slices)
        for (const auto& atom : list) {
            EXPECT_GE(atom.x, 0.0);
            EXPECT_LT(atom.x, 1.0);
            EXPECT_GE(atom.y, 0.0);
            EXPECT_LT(atom.y, 1.0);
        }
    // A slice's z is measured from its own start, and the atom with z = 0.5 comes first because
    // the slice keeps the input order.
    EXPECT_NEAR(slices[1][0].z, 0.0, 1e-12); // z = 0.5 starts slice 1
}

TEST_F(PotentialTest, SubSlicePotentialStaysInTheSliceThatHoldsTheAtom)
{
    for (int S : {2, 3, 4}) {
        Fixture f;
        // z = 0.5 / S is the middle of slice 0: 0.25 for two slices, 0.125 for four. The other
        // slices may receive only the tails, required below to peak at less than an eighth.
        MakeCell(f, 4, 4, 4, {{79, 0.5, 0.5, 0.5 / S, 0.3}});
        std::vector<double> peaks;
        for (int s = 0; s < S; ++s) {
            TArray p(64, 64, TArray::kComplex);
            QString error;
            ASSERT_TRUE(CalculateSubSlicePotential(f.model, s, S, p, Threads(0), error)) << error.toStdString();
            peaks.push_back(MaxReal(p));
        }
        for (int s = 1; s < S; ++s)
            EXPECT_GT(peaks[0], 8 * peaks[s]) << "S = " << S << " slice " << s;
    }
}

TEST_F(PotentialTest, VolumeAveragedOverDepthIsTheProjectedPotential)
{
    Fixture f;
    MakeCell(f, 6, 5, 2, {{29, 0.1, 0.2, 0.3, 0.5}, {8, 0.6, 0.45, 0.8, 0.3}});
    // Averaging over equally spaced depths cancels the Fourier terms that vary along z; what
    // remains is the projection.
    TArray3D volume(32, 32, 32, TArray3D::kComplex);
    QString error;
    ASSERT_TRUE(Calculate3DPotential(f.model, volume, Threads(0), error)) << error.toStdString();
    TArray mean(32, 32, TArray::kComplex), projected(32, 32, TArray::kComplex);
    for (int z = 0; z < 32; ++z)
        for (int i = 0; i < 2 * 32 * 32; ++i)
            mean.Data()[i] += volume.Section(z)[i] / 32.0f;
    ASSERT_TRUE(CalculateProjectedPotential(f.model, projected, Threads(0), error));
    EXPECT_LT(MaxAbsDifference(mean, projected), 1e-3 * MaxReal(projected));
}

TEST_F(PotentialTest, VolumeLargerThanMemoryIsRefusedWithItsSize)
{
    // With 64 MB set, 128 x 128 x 64 voxels of 8 bytes take 8 MB and fit, while 512 x 512 x 64
    // take 128 MB and do not.
    SetPhysicalMemoryOverride(64ull << 20);
    QString error;
    EXPECT_TRUE(CheckVolumeFits(128, 128, 64, error));
    EXPECT_FALSE(CheckVolumeFits(512, 512, 64, error));
    EXPECT_TRUE(error.contains("512 x 512 x 64")) << error.toStdString();
    EXPECT_TRUE(error.contains("128 MB")) << error.toStdString();
    EXPECT_FALSE(CheckVolumeFits(0, 512, 64, error));
    // The override is global, so it is taken back before other tests ask for the memory size.
    SetPhysicalMemoryOverride(0);
}
