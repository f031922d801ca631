// The reflections of a re-cut cell carry the source crystal's indices of the
// coefficient they hold. Wurtzite projections are not centrosymmetric, so a
// reflection labelled with its Friedel opposite shows as the wrong sign of the
// imaginary part. The expected coefficients are structure-factor sums computed
// here from the X-ray table file (Mott-Bethe), the ideal wurtzite positions
// and the physical constants.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <complex>
#include <map>
#include <string>

#include "image/FFTPlans.h"
#include "image/TArray.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "SpecimenFixtures.h"

namespace zone_reflection_labels_test {

constexpr double kPi = 3.14159265358979323846;

struct TXRayFit {
    int electrons = 0;
    double a[5] = {}, b[5] = {};
};

// Rows of the published five-Gaussian table by upper-case key.
std::map<std::string, TXRayFit> ReadXRayFits()
{
    std::map<std::string, TXRayFit> fits;
    QFile f(QStringLiteral(QUOREL_SOURCE_DIR "/tests/simulation/engine/data/XRayScatteringCoefficients_WK1995.txt"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return fits;
    while (!f.atEnd()) {
        const QList<QByteArray> w = f.readLine().simplified().split(' ');
        if (w.size() < 12 || w[0].startsWith('#'))
            continue;
        TXRayFit fit;
        fit.electrons = w[1].toInt();
        for (int i = 0; i < 5; ++i) {
            fit.a[i] = w[2 + i].toDouble();
            fit.b[i] = w[7 + i].toDouble();
        }
        fits[w[0].toStdString()] = fit;
    }
    return fits;
}

// Electron scattering amplitude (A) at s = g/2 from the X-ray fit: Mott-Bethe,
// with the fit's constant making f_x(0) the electron count.
double MottBethe(const TXRayFit& fit, double g)
{
    const double s2 = g * g / 4;
    double fx = fit.electrons;
    for (int i = 0; i < 5; ++i)
        fx += fit.a[i] * (std::exp(-fit.b[i] * s2) - 1.0);
    // m0 e^2 / (8 pi eps0 h^2), from 1/m to 1/A.
    const double h = 6.62607015e-34, m0 = 9.1093837015e-31, e = 1.602176634e-19, eps0 = 8.8541878128e-12;
    const double k = m0 * e * e / (8 * kPi * eps0 * h * h) * 1e-10;
    return k * (fit.electrons - fx) / s2;
}

struct TWurtzite {
    const char* fixture;
    std::string cation, anion;
    double a, c, u;
};

// V(HKL) in volts: h^2 / (2 pi m0 e Omega) sum f_j exp(-2 pi i g.r_j) over the
// four atoms of the ideal cell.
std::complex<double> CoefficientZoneReflectionLabels(const TWurtzite& w, const std::map<std::string, TXRayFit>& fits, int H, int K, int L)
{
    const double g = std::sqrt(4.0 / 3.0 * (H * H + H * K + K * K) / (w.a * w.a) + double(L * L) / (w.c * w.c));
    const double h = 6.62607015e-34, m0 = 9.1093837015e-31, e = 1.602176634e-19;
    const double prefactor = h * h / (2 * kPi * m0 * e) * 1e20;  // V A^2
    const double volume = std::sqrt(3.0) / 2 * w.a * w.a * w.c;
    const struct {
        const std::string& element;
        double x, y, z;
    } atoms[] = {{w.cation, 1.0 / 3, 2.0 / 3, 0}, {w.cation, 2.0 / 3, 1.0 / 3, 0.5},
                 {w.anion, 1.0 / 3, 2.0 / 3, w.u}, {w.anion, 2.0 / 3, 1.0 / 3, 0.5 + w.u}};
    std::complex<double> F = 0;
    for (const auto& atom : atoms) {
        const double f = MottBethe(fits.at(atom.element), g);
        F += f * std::polar(1.0, -2 * kPi * (H * atom.x + K * atom.y + L * atom.z));
    }
    return prefactor / volume * F;
}

std::unique_ptr<TSpecimen> Recut(specimen_fixtures::TLoadedCrystal& source, const TVector& zone)
{
    if (!source.crystal)
        return nullptr;
    for (int i = 0; i < 3; ++i)
        source.record->zoneAxis[i] = (&zone.x)[i];
    return std::make_unique<TSpecimen>(source.crystal.get(), *source.record);
}

} // namespace zone_reflection_labels_test

TEST(ZoneReflectionLabels, WurtzitePotentialCoefficientsAreTheStructureFactorsOfTheirLabels)
{
    using namespace zone_reflection_labels_test;
    SetFFTPlanningRigor(FFTRigor::Estimate);
    const auto fits = ReadXRayFits();
    ASSERT_TRUE(fits.count("ZN") && fits.count("O") && fits.count("GA") && fits.count("N"));
    struct Case {
        TWurtzite crystal;
        TVector zone;
        int polar[3];  // a reflection along c, strongly non-centrosymmetric
    } cases[] = {
        {{"ZnO.at", "ZN", "O", 3.2496, 5.2042, 0.3819}, {1, 0, 0, 0}, {0, 0, 2}},
        {{"GaN.at", "GA", "N", 3.189, 5.185, 0.377}, {1, 1, 0, 0}, {0, 0, 2}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.crystal.fixture);
        QByteArray text = specimen_fixtures::ReadEngineFixture(t.crystal.fixture);
        // Static lattice: the sums above carry no temperature factor.
        text.replace(" 0.300000 1.000000", " 0.000000 1.000000").replace(" 0.400000 1.000000", " 0.000000 1.000000");
        auto source = specimen_fixtures::LoadCrystal(text);
        auto specimen = Recut(source, t.zone);
        ASSERT_TRUE(specimen);
        // The re-cut cell keeps c along the zone, and holds whole source cells.
        EXPECT_GT(specimen->latticeTransform[2][0] * t.zone.x + specimen->latticeTransform[2][1] * t.zone.y +
                      specimen->latticeTransform[2][2] * t.zone.z,
                  0.0);
        TArray potential(64, 64, TArray::kComplex);
        ASSERT_TRUE(specimen->CalculateProjectedPotential(&potential, false));
        ASSERT_GT(specimen->reflectionTable.size(), 10u);
        int compared = 0, polar = 0;
        for (const TReflectionRow& row : specimen->reflectionTable) {
            // The mean potential has no phase to get wrong (and Mott-Bethe its limit there).
            if (row.g > 2.0f || row.elastic < 0.5f || (row.h == 0 && row.k == 0))
                continue;
            SCOPED_TRACE(::testing::Message() << "cell (" << row.h << "," << row.k << ") labelled (" << row.H << ","
                                              << row.K << "," << row.L << ")");
            // Zero-order Laue zone of the zone axis.
            EXPECT_EQ(row.H * t.zone.x + row.K * t.zone.y + row.L * t.zone.z, 0.0);
            const std::complex<double> expected = CoefficientZoneReflectionLabels(t.crystal, fits, row.H, row.K, row.L);
            const double tolerance = 2e-3 + 2e-3 * std::abs(expected);
            EXPECT_NEAR(row.re, expected.real(), tolerance);
            EXPECT_NEAR(row.im, expected.imag(), tolerance);
            ++compared;
            if (row.H == t.polar[0] && row.K == t.polar[1] && std::abs(row.L) == t.polar[2]) {
                // The test has teeth: this pair differs only in the sign of a large imaginary part.
                EXPECT_GT(std::abs(expected.imag()), 1.0);
                ++polar;
            }
        }
        EXPECT_GE(compared, 10);
        EXPECT_EQ(polar, 2);
    }
}

// The Pendellösung record of a stored beam is the beam it names. After one
// thin slice (weak phase: the wave's beam g is i sigma dz V(g) times the
// propagator, the same for -g) the beams g and -g differ in phase by twice
// the phase of V(g); under swapped labels the difference changes sign.
TEST(ZoneReflectionLabels, StoredBeamsOfWurtziteAreRecordedUnderTheirOwnIndices)
{
    using namespace zone_reflection_labels_test;
    SetFFTPlanningRigor(FFTRigor::Estimate);
    const auto fits = ReadXRayFits();
    ASSERT_TRUE(fits.count("ZN") && fits.count("O"));
    const TWurtzite zno{"ZnO.at", "ZN", "O", 3.2496, 5.2042, 0.3819};
    QByteArray text = specimen_fixtures::ReadEngineFixture(zno.fixture);
    // The zone line gives U, V and W of [U V -(U+V) W]: [2 -1 -1 0] is [1 0 0].
    ASSERT_TRUE(text.contains("\n1 0 0 0\n"));
    text.replace("\n1 0 0 0\n", "\n2 -1 0 0\n");
    QTemporaryDir dir;
    QString error;
    auto doc = specimen_fixtures::OpenDocument(dir, "ZnO.at", text, error);
    ASSERT_TRUE(doc) << error.toStdString();
    TSimulation& sim = *doc->Simulation();
    ASSERT_EQ(sim.mSpecimen->absorption.type, 1);
    ASSERT_EQ(sim.mSpecimen->zoneAxis.x, 1.0);
    ASSERT_EQ(sim.mSpecimen->zoneAxis.y, 0.0);
    sim.SetThicknessRange(zno.a, zno.a, 0);  // one cell along [100], one slice
    sim.mStoreAmplitudes = true;
    const int beams[][3] = {{0, 0, 2}, {0, 0, -2}, {0, 1, 1}, {0, -1, -1}, {0, 1, -1}, {0, -1, 1}};
    sim.mReflections.clear();
    for (const auto& g : beams)
        sim.mReflections.push_back({double(g[0]), double(g[1]), double(g[2]), 0.0});
    bool handled = false;
    ASSERT_TRUE(sim.RunCommand('clpp', &handled, error)) << error.toStdString();
    ASSERT_TRUE(sim.RunCommand('clxw', &handled, error)) << error.toStdString();
    TAmplitudeFile amplitudes;
    ASSERT_TRUE(sim.ReadBeamAmplitudes(amplitudes, error)) << error.toStdString();
    ASSERT_GE(amplitudes.slices, 1);
    for (int pair = 0; pair < 3; ++pair) {
        const int* g = beams[2 * pair];
        SCOPED_TRACE(::testing::Message() << "(" << g[0] << "," << g[1] << "," << g[2] << ")");
        const std::complex<double> plus = amplitudes.Value(0, 2 * pair), minus = amplitudes.Value(0, 2 * pair + 1);
        ASSERT_GT(std::abs(plus), 1e-3);
        const double measured = std::arg(plus / minus);
        const double expected = std::arg(std::pow(CoefficientZoneReflectionLabels(zno, fits, g[0], g[1], g[2]), 2));
        EXPECT_GT(std::abs(expected), 0.3);  // far from a centrosymmetric pair
        EXPECT_NEAR(std::remainder(measured - expected, 2 * kPi), 0.0, 0.1)
            << "measured " << measured << ", expected " << expected;
    }
}
