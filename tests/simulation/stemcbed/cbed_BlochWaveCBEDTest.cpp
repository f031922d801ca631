// Bloch-wave CBED of copper [001]: the beam set, refusals that name their
// field, intensity conservation without absorption, the kinematical limit of
// a thin crystal and the 4mm symmetry of the untilted pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "core/platform/PhysicalMemory.h"
#include "crystal/model/ScatteringFactors.h"
#include "CbedFixtures.h"
#include "simulation/stemcbed/BlochWaveCBED.h"

namespace {

TCBEDCrystal CbedCopper() { return cbedfix::Copper(); }

TCBEDParameters CbedCopperSettings()
{
    TCBEDParameters p = cbedfix::CopperSettings(3, 0.2f, 1.6f);
    p.specimenThickness = 300;
    return p;
}

int CbedBeamIndex(const TCBEDBeamSet& set, int h, int k, int l)
{
    for (int i = 0; i < set.n(); ++i)
        if (set.beams[i].h == h && set.beams[i].k == k && set.beams[i].l == l)
            return i;
    return -1;
}

} // namespace

TEST(CbedBeamSet, CopperKeepsAllowedReflectionsWithinGMax)
{
    TCBEDBeamSet set;
    QString log, message;
    const TCBEDParameters p = CbedCopperSettings();
    ASSERT_TRUE(BuildCBEDBeamSet(CbedCopper(), p, {}, set, log, message)) << message.toStdString();
    EXPECT_EQ(CbedBeamIndex(set, 0, 0, 0), 0);
    EXPECT_EQ(CbedBeamIndex(set, 1, 0, 0), -1); // forbidden in fcc
    EXPECT_EQ(CbedBeamIndex(set, 1, 1, 0), -1);
    EXPECT_GT(CbedBeamIndex(set, 2, 0, 0), 0);
    EXPECT_GT(CbedBeamIndex(set, 2, 2, 0), 0);
    EXPECT_EQ(CbedBeamIndex(set, 6, 0, 0), -1); // |g| = 1.66 > g-max
    for (const TCBEDBeam& b : set.beams) {
        EXPECT_LE(std::sqrt(double(b.h * b.h + b.k * b.k + b.l * b.l)) / 3.615, 1.6 + 1e-6);
        EXPECT_TRUE((b.h + b.k) % 2 == 0 && (b.k + b.l) % 2 == 0) << b.h << b.k << b.l;
    }
    EXPECT_TRUE(log.contains(QStringLiteral("F-Squared")));
    // zero-order beams come first, by length
    EXPECT_EQ(set.beams[1].l, 0);
    EXPECT_EQ(std::abs(set.beams[1].h) + std::abs(set.beams[1].k), 2);
}

TEST(CbedBeamSet, RefusalsNameTheirField)
{
    struct TCase {
        const char* field;
        void (*edit)(TCBEDParameters&);
    };
    const TCase cases[] = {
        {"Radius of disk in pixels", [](TCBEDParameters& p) { p.diskRadius = 0; }},
        {"Disk radius", [](TCBEDParameters& p) { p.diskRadiusInverseAngstrom = -1; }},
        {"g-max for calculation", [](TCBEDParameters& p) { p.gMaxCalculation = 0; }},
        {"g-max for display", [](TCBEDParameters& p) { p.gMaxDisplay = -0.25f; }},
        {"Zone Axis", [](TCBEDParameters& p) { p.zoneAxis[0] = p.zoneAxis[1] = p.zoneAxis[2] = 0; }},
        {"X-axis reflection", [](TCBEDParameters& p) { p.xAxisReflection[0] = 0; }},
        {"along the zone axis", [](TCBEDParameters& p) { p.xAxisReflection[0] = 0, p.xAxisReflection[2] = 2; }},
        {"must lie in the zone", [](TCBEDParameters& p) { p.xAxisReflection[2] = 2; }},
        {"Surface Normal", [](TCBEDParameters& p) { p.surfaceNormal[2] = 0; }},
    };
    for (const TCase& c : cases) {
        TCBEDParameters p = CbedCopperSettings();
        c.edit(p);
        TCBEDBeamSet set;
        QString log, message;
        EXPECT_FALSE(BuildCBEDBeamSet(CbedCopper(), p, {}, set, log, message)) << c.field;
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.field))) << c.field << ": " << message.toStdString();
    }
    // more than 20 element types
    TCBEDCrystal many = CbedCopper();
    many.atoms.clear();
    for (int Z = 3; Z < 3 + 21; ++Z)
        many.atoms.push_back({Z, 0.04 * Z, 0.1, 0.2, 1.0});
    TCBEDBeamSet set;
    QString log, message;
    EXPECT_FALSE(BuildCBEDBeamSet(many, CbedCopperSettings(), {}, set, log, message));
    EXPECT_TRUE(message.contains(QStringLiteral("element types"))) << message.toStdString();
    // more than 1000 beams
    TCBEDParameters wide = CbedCopperSettings();
    wide.gMaxCalculation = 6;
    wide.excitationErrorLimit = 1e6f;
    EXPECT_FALSE(BuildCBEDBeamSet(CbedCopper(), wide, {}, set, log, message));
    EXPECT_TRUE(message.contains(QStringLiteral("beams"))) << message.toStdString();
    // a machine with little memory refuses before the large allocations
    SetPhysicalMemoryOverride(400000);
    const bool built = BuildCBEDBeamSet(CbedCopper(), CbedCopperSettings(), {}, set, log, message);
    SetPhysicalMemoryOverride(0);
    EXPECT_FALSE(built);
    EXPECT_EQ(message, QStringLiteral("Too much RAM required"));
}

TEST(CbedBlochWave, WithoutAbsorptionAllStrongBeamsConserveIntensity)
{
    TCBEDParameters p = CbedCopperSettings();
    p.strongBeamExcitation = 1e9f; // every beam strong
    TCBEDBeamSet set;
    QString log, message;
    ASSERT_TRUE(BuildCBEDBeamSet(CbedCopper(), p, {}, set, log, message)) << message.toStdString();
    for (auto& a : set.A)
        a = a.real(); // no absorptive potential
    std::vector<int> all(set.n());
    for (int i = 0; i < set.n(); ++i)
        all[i] = i;
    for (const double kt : {0.0, 0.05, -0.11}) {
        const double dir[3] = {kt, 0.3 * kt, 0};
        std::vector<std::complex<double>> amplitudes;
        ASSERT_TRUE(BlochWaveAmplitudes(set, p, dir, all, amplitudes, message)) << message.toStdString();
        double sum = 0;
        for (const auto& a : amplitudes)
            sum += std::norm(a);
        EXPECT_NEAR(sum, 1.0, 1e-4) << kt;
        EXPECT_LT(std::norm(amplitudes[0]), 0.999); // something was diffracted
    }
}

TEST(CbedBlochWave, ThinCrystalFollowsTheKinematicalAmplitude)
{
    // |psi_g|^2 = (pi |U_g| t / K)^2 sinc^2(pi q_g t / 2K) to first order; U_g of
    // (200) computed here: four atoms in phase, Mott-Bethe f with e^(-B s^2).
    TCBEDParameters p = CbedCopperSettings();
    p.specimenThickness = 2;
    TCBEDBeamSet set;
    QString log, message;
    ASSERT_TRUE(BuildCBEDBeamSet(CbedCopper(), p, {}, set, log, message)) << message.toStdString();
    for (auto& a : set.A)
        a = a.real();
    const int g = CbedBeamIndex(set, 2, 0, 0);
    ASSERT_GT(g, 0);
    TXRayScatteringParameters cu;
    ASSERT_TRUE(ReadXRayScatteringParameters(29, cu));
    const double a = 3.615, g2 = 4 / (a * a), V = 200;
    const double f = XRayScatteringFactor(cu, 4, 29, static_cast<float>(g2), 0) * std::exp(-0.25 * g2 / 4);
    const double Ug = (1 + 0.001956934 * V) / (M_PI * a * a * a) * 4 * f;
    const double lambda = 12.263652 / std::sqrt(V * 1000 * (1 + 0.0009785025 * V));
    const double K = std::sqrt(1 / (lambda * lambda) + set.U0);
    const double dir[3] = {0.02, 0.0, 0};
    const double Kz = std::sqrt(K * K - dir[0] * dir[0] / (a * a));
    const double q = -(2 * dir[0] + 2) * 2 / (a * a);
    std::vector<std::complex<double>> amplitudes;
    ASSERT_TRUE(BlochWaveAmplitudes(set, p, dir, {g}, amplitudes, message)) << message.toStdString();
    const double x = M_PI * q * p.specimenThickness / (2 * Kz);
    const double expected = std::pow(M_PI * Ug * p.specimenThickness / Kz, 2) * std::pow(std::sin(x) / x, 2);
    EXPECT_NEAR(std::norm(amplitudes[0]) / expected, 1.0, 0.03);
}

TEST(CbedBlochWave, UntiltedPatternHasFourfoldMirrorSymmetry)
{
    TCBEDParameters p = CbedCopperSettings();
    p.diskRadius = 4;
    p.diskRadiusInverseAngstrom = 0.12f;
    p.displayScale = 0.01f;
    cbedfix::SetSquareArea(p, 0.69); // a whole number of samples, so the centre is a pixel
    QString message, log;
    ASSERT_TRUE(MakeCBEDPatternTransform(CbedCopper().cell, p, message)) << message.toStdString();
    SetCBEDPaneFromPattern(p, 300);
    TCBEDPattern pattern;
    ASSERT_TRUE(CalculateBlochWaveCBEDPattern(CbedCopper(), p, {{0, 0, 0}}, pattern, log, message))
        << message.toStdString();
    ASSERT_EQ(pattern.width, pattern.height);
    const int w = pattern.width;
    auto at = [&](int col, int row) { return pattern.pixels[static_cast<size_t>(row) * w + col]; };
    // the (200) family and the transmitted disk are drawn
    double total = 0, peak = 0;
    for (float v : pattern.pixels) {
        total += v;
        peak = std::max(peak, double(v));
    }
    EXPECT_GT(total, 0.0);
    EXPECT_TRUE(log.contains(QStringLiteral("[2,0,0]")) && log.contains(QStringLiteral("[0,-2,0]")));
    // mirrors about the centre column and row, and the quarter turn
    for (int row = 1; row < w; ++row)
        for (int col = 1; col < w; ++col) {
            EXPECT_NEAR(at(col, row), at(w - col, row), 1e-4 * peak) << col << "," << row;
            EXPECT_NEAR(at(col, row), at(col, w - row), 1e-4 * peak) << col << "," << row;
            EXPECT_NEAR(at(col, row), at(row, col), 1e-4 * peak) << col << "," << row;
        }
}
