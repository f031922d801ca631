// Bloch-wave CBED of copper [001]: the beam set, refusals that name their
// field, intensity conservation without absorption, the kinematical limit of
// a thin crystal and the 4mm symmetry of the untilted pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include <QRegularExpression>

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

// Copper [001], disks of 0.12 1/A on 4 points, the transmitted beam picked,
// on a square area that holds a whole number of samples (so the centre is a
// pixel): the pattern and its log.
bool CbedUntiltedPattern(TCBEDPattern& pattern, QString& log, QString& message)
{
    TCBEDParameters p = CbedCopperSettings();
    p.diskRadius = 4;
    p.diskRadiusInverseAngstrom = 0.12f;
    p.displayScale = 0.01f;
    cbedfix::SetSquareArea(p, 0.69);
    if (!MakeCBEDPatternTransform(CbedCopper().cell, p, message))
        return false;
    SetCBEDPaneFromPattern(p, 300);
    return CalculateBlochWaveCBEDPattern(CbedCopper(), p, {{0, 0, 0}}, pattern, log, message);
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

// The propagation of the incident wave by the exponential of the reduced
// matrix against the eigenvectors and excitations: the same amplitudes to
// 1e-7 (absolute, of amplitudes of at most 1), with absorption and without,
// across the disk, from 20 A to 5000 A; without absorption the intensity
// stays 1. The pattern takes the cheaper of the two per point: the series
// for thin specimens, the eigensystem for thick ones, with the same values.
TEST(CbedBlochWave, PropagationByTheExponentialGivesTheEigensystemsAmplitudes)
{
    for (const bool absorbing : {false, true})
        for (const float thickness : {20.0f, 150.0f, 700.0f, 2000.0f, 5000.0f}) {
            TCBEDParameters p = CbedCopperSettings();
            p.specimenThickness = thickness;
            p.absorptionFraction = absorbing ? 0.1f : 0.0f;
            TCBEDBeamSet set;
            QString log, message;
            ASSERT_TRUE(BuildCBEDBeamSet(CbedCopper(), p, {}, set, log, message)) << message.toStdString();
            if (!absorbing)
                for (auto& a : set.A)
                    a = a.real();
            std::vector<int> all(set.n());
            for (int i = 0; i < set.n(); ++i)
                all[i] = i;
            for (const double kt : {0.0, 0.07, -0.13}) {
                const double dir[3] = {kt, -0.4 * kt, 0};
                std::vector<std::complex<double>> eigen, propagated;
                ASSERT_TRUE(BlochWaveAmplitudes(set, p, dir, all, eigen, message)) << message.toStdString();
                ASSERT_TRUE(BlochWaveAmplitudesByPropagation(set, p, dir, all, propagated, message));
                ASSERT_EQ(eigen.size(), propagated.size());
                // The pattern's choice: the series while thin, the eigensystem when thick.
                std::vector<std::complex<double>> chosen;
                bool byEigensystem = false;
                ASSERT_TRUE(BlochWaveAmplitudesFastest(set, p, dir, all, chosen, message, &byEigensystem));
                if (thickness <= 150.0f)
                    EXPECT_FALSE(byEigensystem) << thickness;
                if (thickness >= 2000.0f)
                    EXPECT_TRUE(byEigensystem) << thickness;
                ASSERT_EQ(chosen.size(), eigen.size());
                for (size_t b = 0; b < eigen.size(); ++b)
                    EXPECT_LT(std::abs(eigen[b] - chosen[b]), 1e-7) << "beam " << b << ", " << thickness << " A";
                double sum = 0;
                for (size_t b = 0; b < eigen.size(); ++b) {
                    EXPECT_LT(std::abs(eigen[b] - propagated[b]), 1e-7)
                        << "beam " << b << " at " << kt << ", " << thickness << " A";
                    sum += std::norm(propagated[b]);
                }
                // The weak beams carry a little intensity of their own, left out of both.
                if (!absorbing)
                    EXPECT_NEAR(sum, 1.0, 0.02) << kt;
                else
                    EXPECT_LT(sum, 1.0);
            }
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
    QString message, log;
    TCBEDPattern pattern;
    ASSERT_TRUE(CbedUntiltedPattern(pattern, log, message)) << message.toStdString();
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

TEST(CbedBlochWave, LogKeepsItsFixedLinesInOrder)
{
    QString message, log;
    TCBEDPattern pattern;
    ASSERT_TRUE(CbedUntiltedPattern(pattern, log, message)) << message.toStdString();
    auto numberAfter = [&log](const QString& text) {
        const int at = log.indexOf(text);
        EXPECT_GE(at, 0) << text.toStdString();
        return log.mid(at + text.size()).section(QRegularExpression(QStringLiteral("[ \n]")), 0, 0).toDouble();
    };

    // Geometry: 200 kV (lambda from hc and the electron's rest energy), the
    // [001] zone, no tilt, x along (200), a disk of 0.12 / |g200| = 0.2169.
    const QString head = QStringLiteral("Incident Electron Beam Voltage 200.00 kV \n\t\t Wavelength ");
    ASSERT_TRUE(log.startsWith(head)) << log.left(80).toStdString();
    const double eV = 200000.0;
    EXPECT_NEAR(numberAfter(head), 12398.4198 / std::sqrt(eV * (2 * 510998.95 + eV)), 2e-6);
    EXPECT_TRUE(log.contains(QStringLiteral("  \u00c5\n\t\t Nearest Zone Axis: 0, 0, 1 \n\t\t Surface Normal: 0, 0, 1 \n"
                                            "\nBeam Direction at the Center of Zero Disk\n"
                                            "\t\t KT 0.000000 0.000000 0.000000\n"
                                            "\t\t The X-axis 2.000000 0.000000 0.000000\n"
                                            "\t\t Disk radius ")));
    EXPECT_NEAR(numberAfter(QStringLiteral("\t\t Disk radius ")), 0.12 * 3.615 / 2, 1e-5);
    EXPECT_TRUE(log.contains(QStringLiteral("\t\t Number of sampling points across radius 4\n"
                                            "Calculating initial # beams...\n\n 0   hkl = [  0,   0,   0]")));

    // The beam list, then the allowed beams with |F|^2; (100) is never allowed in fcc.
    const int eliminating = log.indexOf(QStringLiteral("\nEliminating forbidden reflections..."));
    ASSERT_GT(eliminating, 0);
    const QRegularExpression listed(QStringLiteral("\n (\\d+)   hkl = \\[([ -]*\\d+), ([ -]*\\d+), ([ -]*\\d+)\\]"));
    int number = 0;
    for (auto m = listed.globalMatch(log.left(eliminating)); m.hasNext(); ++number)
        EXPECT_EQ(m.next().captured(1).toInt(), number);
    EXPECT_GT(number, 10);
    const int allowed = int(log.count(QStringLiteral(", F-Squared = ")));
    EXPECT_FALSE(log.contains(QStringLiteral("[  1,   0,   0], F-Squared")));
    EXPECT_TRUE(log.contains(QStringLiteral("[  2,   0,   0], F-Squared")));

    // One table row per allowed beam against the transmitted one. Copper is
    // centrosymmetric with every atom scattering in phase at (200): U_g is
    // real and positive (phase 0); the absorptive U'_g too, which the log's
    // convention (cos signed as -Re) shows as 180.
    const QString table = QStringLiteral("\n\nStructure factors and absorption coefficients in Ugh Matrix\n"
                                         "i\tj\t  h\t  k\t  l\t|Ugh|\t\tPHASE\t\tU'gh\t\tPHASE\n");
    const int tableAt = log.indexOf(table);
    ASSERT_GT(tableAt, eliminating);
    const int outputsAt = log.indexOf(QStringLiteral("\nNumber of output beams: "));
    ASSERT_GT(outputsAt, tableAt);
    const QStringList rows = log.mid(tableAt + table.size(), outputsAt - tableAt - table.size()).split(
        QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(rows.size(), allowed);
    bool sawTwoHundred = false;
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList f = rows[i].split(QLatin1Char('\t'));
        ASSERT_EQ(f.size(), 9) << rows[i].toStdString();
        EXPECT_EQ(f[0].toInt(), i + 2);
        EXPECT_EQ(f[1], QStringLiteral("1"));
        EXPECT_GT(f[5].toDouble(), 0.0);
        if (f[2] == QLatin1String("  2") && f[3] == QLatin1String("  0") && f[4] == QLatin1String("  0")) {
            sawTwoHundred = true;
            EXPECT_EQ(f[6], QStringLiteral("0.000000"));
            EXPECT_EQ(f[8], QStringLiteral("180.000000"));
        }
    }
    EXPECT_TRUE(sawTwoHundred);

    // Output beams five to a line, the counts, each beam in brackets, and last the pattern.
    const int outputs = int(numberAfter(QStringLiteral("\nNumber of output beams: ")));
    ASSERT_GT(outputs, 5);
    const QString countLine = QStringLiteral("Number of points across the image = 4\n");
    const int countAt = log.indexOf(countLine, outputsAt);
    ASSERT_GT(countAt, outputsAt);
    const QStringList lines = log.mid(outputsAt + 1, countAt - outputsAt - 1).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2 + (outputs + 4) / 5) << "heading, the rows, the closing line end";
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("  0,  0,  0\t"))) << "the transmitted beam was picked";
    for (int r = 1; r + 1 < lines.size(); ++r)
        EXPECT_EQ(int(lines[r].count(QLatin1Char('\t'))), std::min(5, outputs - 5 * (r - 1))) << lines[r].toStdString();
    EXPECT_TRUE(lines.last().isEmpty());
    QString tail = QStringLiteral("Number of output beams = %1\n").arg(outputs);
    EXPECT_TRUE(log.mid(countAt + countLine.size()).startsWith(tail));
    const QString rest = log.mid(countAt + countLine.size() + tail.size());
    EXPECT_EQ(int(rest.count(QRegularExpression(QStringLiteral("^\\[-?\\d+,-?\\d+,-?\\d+\\]$"),
                                                QRegularExpression::MultilineOption))),
              outputs);
    EXPECT_TRUE(rest.startsWith(QStringLiteral("[0,0,0]\n")));
    EXPECT_TRUE(log.endsWith(QStringLiteral("]\nCalculating Pattern...\n")));
}
