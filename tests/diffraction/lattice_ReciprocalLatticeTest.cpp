// The reciprocal lattice: its table against d-spacings, interplanar angles and
// structure factors worked out here from the cell and the scattering-factor
// coefficients; orientation by zone axis; searches over the table.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QRegularExpression>

#include <array>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "crystal/model/ScatteringFactors.h"
#include "core/TObjectInfo.h"
#include "crystal/model/TCrystal.h"
#include "diffraction/StructureFactorBox.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/LatticeFixtures.h"
#include "microscope/TMicroscope.h"

namespace recip_lattice_test {

using lattice_fixtures::MakeCrystal;

double Dot3(const double* p, const double* q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; }

// Electron f(g) in A from the four Gaussians, B = 0: sum a_i exp(-b_i g^2 / 4).
double ElectronF(int Z, double g2)
{
    TElectronScatteringParameters p;
    EXPECT_TRUE(ReadElectronScatteringParameters(Z, p));
    double f = 0;
    for (int i = 0; i < 4; ++i)
        f += p.a[i] * std::exp(-p.b[i] * g2 / 4.0);
    return f;
}

// 47.874 / V |sum f exp(-2 pi i g.r)| over the given sites.
double IndependentVg(int Z, double a, const std::vector<std::array<double, 3>>& sites, int h, int k, int l)
{
    const double g2 = (h * h + k * k + l * l) / (a * a);
    const double f = ElectronF(Z, g2);
    std::complex<double> F = 0;
    for (const auto& p : sites)
        F += f * std::exp(std::complex<double>(0, -2 * std::numbers::pi * (h * p[0] + k * p[1] + l * p[2])));
    return 47.874 / (a * a * a) * std::abs(F);
}

std::vector<std::array<double, 3>> FccSites() { return {{0, 0, 0}, {0, .5, .5}, {.5, 0, .5}, {.5, .5, 0}}; }

} // namespace recip_lattice_test

using namespace recip_lattice_test;

// |g| of the table and angles between reflections in the pattern frame against the
// textbook formulas of cubic, hexagonal and monoclinic cells, after a turn to a zone.
TEST(ReciprocalLattice, SpacingsAndAnglesMatchTheCellFormulas)
{
    struct Cell {
        const char* name;
        double a, b, c, alpha, beta, gamma;
        double zone[4];
    };
    const Cell cells[] = {
        {"cubic", 4.05, 4.05, 4.05, 90, 90, 90, {1, 1, 1, 0}},
        {"hexagonal", 3.21, 3.21, 5.21, 90, 90, 120, {0, 0, 1, 0}},
        {"monoclinic", 5.0, 6.0, 7.0, 90, 105, 90, {0, 1, 0, 0}},
    };
    const int pairs[][6] = {{1, 0, 0, 0, 1, 0}, {1, 1, 1, 1, 0, 0}, {1, 1, 0, 0, 0, 1},
                            {2, -1, 1, 1, 2, -3}, {1, 0, 1, -1, 0, 1}, {3, 1, 2, 0, 2, 1}};
    for (const Cell& cell : cells) {
        auto holder = MakeCrystal(cell.a, cell.b, cell.c, cell.alpha, cell.beta, cell.gamma, 1,
                                  {"1 Cu 0.1 0.2 0.3 0.0 1.0"});
        ASSERT_TRUE(holder.crystal) << cell.name;
        TRecipLattice lattice(holder.crystal.get(), TRecipLattice::kSAD);
        ASSERT_TRUE(lattice.SetMaxGVector(2.0f, nullptr));
        lattice.SetZoneAxis(cell.zone);
        const double beta = cell.beta * std::numbers::pi / 180;
        // 1/d^2 and the dot product of two reflections (the same quadratic form).
        auto form = [&](const int* p, const int* q) {
            const double a = cell.a, b = cell.b, c = cell.c;
            if (cell.gamma == 120)
                return 4.0 / 3.0 * (p[0] * q[0] + p[1] * q[1] + 0.5 * (p[0] * q[1] + p[1] * q[0])) / (a * a) +
                       p[2] * q[2] / (c * c);
            const double s2 = std::sin(beta) * std::sin(beta);
            return (p[0] * q[0] / (a * a) + p[1] * q[1] * s2 / (b * b) + p[2] * q[2] / (c * c) -
                    (p[0] * q[2] + p[2] * q[0]) * std::cos(beta) / (a * c)) /
                   s2;
        };
        for (const auto& pr : pairs) {
            const int* p = pr;
            const int* q = pr + 3;
            const double gp = std::sqrt(form(p, p)), gq = std::sqrt(form(q, q));
            const TReflection* rp = lattice.FindReflection(p[0], p[1], p[2]);
            ASSERT_NE(rp, nullptr);
            EXPECT_NEAR(rp->g, gp, 1e-5 * gp) << cell.name << " " << p[0] << p[1] << p[2];
            double sp[3], sq[3];
            lattice.ReflectionToScreen(p[0], p[1], p[2], sp);
            lattice.ReflectionToScreen(q[0], q[1], q[2], sq);
            // The turns are single precision.
            EXPECT_NEAR(std::sqrt(Dot3(sp, sp)), gp, 1e-6 * gp);
            const double expected = std::acos(form(p, q) / (gp * gq)) * 180 / std::numbers::pi;
            const double got = std::acos(Dot3(sp, sq) / std::sqrt(Dot3(sp, sp) * Dot3(sq, sq))) * 180 / std::numbers::pi;
            EXPECT_NEAR(got, expected, 1e-4) << cell.name << " " << p[0] << p[1] << p[2] << " " << q[0] << q[1] << q[2];
        }
    }
}

TEST(ReciprocalLattice, TableCoversTheIndexBoxAndStopsAtTheLargestG)
{
    auto holder = MakeCrystal(4, 4, 4, 90, 90, 90, 1, {"1 Cu 0 0 0 0.0 1.0"});
    ASSERT_TRUE(holder.crystal);
    TRecipLattice lattice(holder.crystal.get(), TRecipLattice::kSAD);
    EXPECT_EQ(lattice.maxGVector, 2.0f);
    EXPECT_EQ(lattice.hMax, 9);
    EXPECT_EQ(lattice.kMax, 9);
    EXPECT_EQ(lattice.lMax, 9);
    ASSERT_EQ(lattice.reflections.size(), 6859u);
    int inside = 0;
    for (const TReflection& r : lattice.reflections) {
        ASSERT_EQ(&r, lattice.FindReflection(r.h, r.k, r.l));
        if (r.g > 2.0f) {
            EXPECT_EQ(r.vg, 0.0f) << r.h << r.k << r.l;
        } else {
            // One atom per cell: |Vg| = 47.874/V f(g) everywhere inside.
            EXPECT_NEAR(r.vg, 47.874 / 64 * ElectronF(29, r.g2), 2e-5 * (1 + r.vg)) << r.h << r.k << r.l;
            ++inside;
        }
    }
    EXPECT_GT(inside, 4 * 3.14159 / 3 * 8 * 64 * 0.9);
    EXPECT_NEAR(lattice.maxStructureFactor, 47.874 / 64 * ElectronF(29, 0), 1e-4);
}

// Systematic absences and |Vg| against sums over the sites written out here.
TEST(ReciprocalLattice, ExtinctionRulesAndStructureFactorsOfCubicCrystals)
{
    struct Case {
        const char* name;
        int group, Z;
        double a;
        const char* atom;
        std::vector<std::array<double, 3>> sites;
        bool (*forbidden)(int h, int k, int l);
    };
    auto diamond = FccSites();
    for (const auto& p : FccSites())
        diamond.push_back({p[0] + .25, p[1] + .25, p[2] + .25});
    const Case cases[] = {
        {"Si diamond", 227, 14, 5.4307, "1 Si 0 0 0 0.0 1.0", diamond,
         [](int h, int k, int l) {
             const bool allEven = h % 2 == 0 && k % 2 == 0 && l % 2 == 0;
             const bool allOdd = h % 2 != 0 && k % 2 != 0 && l % 2 != 0;
             return !(allOdd || (allEven && (h + k + l) % 4 == 0));
         }},
        {"Cu fcc", 225, 29, 3.615, "1 Cu 0 0 0 0.0 1.0", FccSites(),
         [](int h, int k, int l) {
             const int odd = (h & 1) + (k & 1) + (l & 1);
             return odd == 1 || odd == 2;
         }},
        {"Fe bcc", 229, 26, 2.8665, "1 Fe 0 0 0 0.0 1.0", {{0, 0, 0}, {.5, .5, .5}},
         [](int h, int k, int l) { return ((h + k + l) & 1) != 0; }},
    };
    for (const Case& c : cases) {
        auto holder = MakeCrystal(c.a, c.a, c.a, 90, 90, 90, c.group, {c.atom});
        ASSERT_TRUE(holder.crystal) << c.name;
        ASSERT_EQ(holder.crystal->atomCount, int(c.sites.size())) << c.name;
        TRecipLattice lattice(holder.crystal.get(), TRecipLattice::kSAD);
        int allowed = 0, absent = 0;
        for (const TReflection& r : lattice.reflections) {
            if (r.g > lattice.maxGVector || (r.h == 0 && r.k == 0 && r.l == 0))
                continue;
            if (c.forbidden(r.h, r.k, r.l)) {
                EXPECT_LT(r.vg, 1e-4) << c.name << " " << r.h << r.k << r.l;
                EXPECT_LT(r.vg, lattice.minStructureFactor);
                ++absent;
            } else {
                const double expected = IndependentVg(c.Z, c.a, c.sites, r.h, r.k, r.l);
                EXPECT_NEAR(r.vg, expected, 1e-4 * (1 + expected)) << c.name << " " << r.h << r.k << r.l;
                EXPECT_GT(r.vg, lattice.minStructureFactor) << c.name << " " << r.h << r.k << r.l;
                ++allowed;
            }
        }
        EXPECT_GT(allowed, 10) << c.name;
        EXPECT_GT(absent, 10) << c.name;
    }
}

// The box kernel groups atoms by kind; atoms of one element with different B keep
// their own temperature factors, as the crystal's own sum does.
TEST(ReciprocalLattice, BoxStructureFactorsAgreeWithTheCrystalSumForMixedTemperatureFactors)
{
    auto holder = MakeCrystal(5.1, 6.3, 4.7, 84, 97, 103, 1,
                              {"1 Sr 0.1 0.2 0.3 0.4 1.0", "2 Ti 0.5 0.55 0.45 0.3 0.7", "3 O 0.2 0.7 0.9 0.9 1.0",
                               "4 O 0.8 0.1 0.6 2.5 1.0", "5 Sr 0.6 0.65 0.05 1.7 0.5"});
    ASSERT_TRUE(holder.crystal);
    TCrystal& crystal = *holder.crystal;
    TStructureFactorBox box;
    ComputeStructureFactorBox(crystal, 3, 3, 3, 10.0, box);
    for (int l = -3; l <= 3; ++l)
        for (int k = -3; k <= 3; ++k)
            for (int h = -3; h <= 3; ++h) {
                const double expected = crystal.StructureFactorAmplitude(h, k, l);
                EXPECT_NEAR(box.amplitude[box.Index(h, k, l)], expected, 1e-5 * (1 + expected)) << h << k << l;
            }
}

TEST(ReciprocalLattice, ZoneAxisPutsTheZoneAlongTheBeamAndTheShortestReflectionOnX)
{
    auto holder = MakeCrystal(4, 4, 4, 90, 90, 90, 1, {"1 Cu 0 0 0 0.0 1.0"});
    ASSERT_TRUE(holder.crystal);
    TRecipLattice lattice(holder.crystal.get(), TRecipLattice::kSAD);

    const double z001[4] = {0, 0, 1, 0};
    lattice.SetZoneAxis(z001);
    EXPECT_EQ(lattice.InfoMessage(), QStringLiteral("Zone Axis [0,0,1]"));
    // First of the four shortest in l, k, h order: (0 -1 0), along +x.
    EXPECT_EQ(lattice.xaxisH, 0);
    EXPECT_EQ(lattice.xaxisK, -1);
    EXPECT_EQ(lattice.xaxisL, 0);
    double s[3];
    lattice.ReflectionToScreen(0, -1, 0, s);
    EXPECT_NEAR(s[0], 0.25, 1e-6);
    EXPECT_NEAR(s[1], 0, 1e-6);

    const double z110[4] = {1, 1, 0, 0};
    lattice.SetZoneAxis(z110);
    double idx[4];
    lattice.GetZoneAxisIndices(idx);
    EXPECT_EQ(idx[0], 1);
    EXPECT_EQ(idx[1], 1);
    EXPECT_EQ(idx[2], 0);
    lattice.GetBeamDirection(idx);
    EXPECT_NEAR(idx[0], 1, 1e-6);
    EXPECT_NEAR(idx[1], 1, 1e-6);
    EXPECT_NEAR(idx[2], 0, 1e-6);
    // Reflections of the zone lie in the pattern plane, (110) along the beam.
    for (const auto& g : {std::array<int, 3>{1, -1, 0}, {0, 0, 1}, {2, -2, 3}}) {
        lattice.ReflectionToScreen(g[0], g[1], g[2], s);
        EXPECT_NEAR(s[2], 0, 1e-6) << g[0] << g[1] << g[2];
    }
    lattice.ReflectionToScreen(1, 1, 0, s);
    EXPECT_NEAR(s[0], 0, 1e-6);
    EXPECT_NEAR(s[1], 0, 1e-6);
    EXPECT_NEAR(std::abs(s[2]), std::sqrt(2.0) / 4, 1e-6);
    // The crystal's own views follow.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(holder.crystal->orientation[r][c], lattice.orientation[r][c]);

    const double z112[4] = {1, 1, 2, 0};
    lattice.SetZoneAxis(z112);
    lattice.GetBeamDirection(idx);
    EXPECT_NEAR(idx[0], 1, 1e-6);
    EXPECT_NEAR(idx[1], 1, 1e-6);
    EXPECT_NEAR(idx[2], 2, 1e-6);
    lattice.GetZoneAxisIndices(idx);
    EXPECT_EQ(idx[2], 2);
}

// Zones of a cubic cell: the beam leaves the cube's c axis by theta = acos(w / |uvw|)
// at the azimuth phi = atan2(v, u) from a, worked out here from the indices; the zone
// comes back whole from the beam direction and as integer indices.
TEST(ReciprocalLattice, ZoneAxisTiltAndAzimuthFollowTheCubicGeometry)
{
    auto holder = MakeCrystal(4, 4, 4, 90, 90, 90, 1, {"1 Cu 0 0 0 0.0 1.0"});
    ASSERT_TRUE(holder.crystal);
    TRecipLattice lattice(holder.crystal.get(), TRecipLattice::kSAD);
    struct Zone {
        int u, v, w;
        double theta, phi;  // degrees
    };
    const double deg = 180 / std::numbers::pi;
    const Zone zones[] = {{1, 1, 0, 90, 45},
                          {1, 1, 2, std::acos(2 / std::sqrt(6.0)) * deg, 45},
                          {1, 0, 1, 45, 0},
                          {0, 1, 1, 45, 90},
                          {-1, 1, 0, 90, 135},
                          {1, 2, 3, std::acos(3 / std::sqrt(14.0)) * deg, std::atan2(2.0, 1.0) * deg}};
    for (const Zone& z : zones) {
        const double zone[4] = {double(z.u), double(z.v), double(z.w), 0};
        lattice.SetZoneAxis(zone);
        // The orientation's third column is the zone in the crystal's axes.
        const double c[3] = {lattice.orientation[0][2], lattice.orientation[1][2], lattice.orientation[2][2]};
        const double n = std::sqrt(Dot3(c, c));
        EXPECT_NEAR(std::acos(c[2] / n) * deg, z.theta, 1e-3) << z.u << z.v << z.w;
        if (z.theta > 1e-3)
            EXPECT_NEAR(std::atan2(c[1], c[0]) * deg, z.phi, 1e-3) << z.u << z.v << z.w;
        double beam[4], indices[4];
        lattice.GetBeamDirection(beam);
        lattice.GetZoneAxisIndices(indices);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(beam[i], zone[i], 1e-5) << z.u << z.v << z.w;
            EXPECT_EQ(indices[i], zone[i]) << z.u << z.v << z.w;
        }
    }
}

// Beam-tilt angles toward a reflection along [001] of a 4 A cube whose x-axis is
// (0 -1 0): theta = asin(|g| lambda), the azimuth from the x-axis toward the
// normal [001] x (0 -1 0) = (1 0 0). A zero tilt clears the mouse turns; a
// lattice without an x-axis still gives finite angles.
TEST(ReciprocalLattice, TiltAnglesTowardAReflection)
{
    auto holder = MakeCrystal(4, 4, 4, 90, 90, 90, 1, {"1 Cu 0 0 0 0.0 1.0"});
    ASSERT_TRUE(holder.crystal);
    TRecipLattice lattice(holder.crystal.get(), TRecipLattice::kSAD);
    const double z001[4] = {0, 0, 1, 0};
    lattice.SetZoneAxis(z001);
    ASSERT_EQ(lattice.xaxisK, -1);
    const double deg = 180 / std::numbers::pi, lambda = lattice.wavelength;
    struct Case {
        double t[4];
        double theta, phi;
    };
    const Case cases[] = {
        {{0, -1, 0, 0}, std::asin(0.25 * lambda) * deg, 0},
        {{1, 0, 0, 0}, std::asin(0.25 * lambda) * deg, 90},
        {{0, 1, 0, 0}, std::asin(0.25 * lambda) * deg, 180},
        {{-1, 0, 0, 0}, std::asin(0.25 * lambda) * deg, 270},
        {{1, -1, 0, 0}, std::asin(std::sqrt(2.0) / 4 * lambda) * deg, 45},
        {{0, -3, 0, 0}, std::asin(0.75 * lambda) * deg, 0},
    };
    for (const Case& c : cases) {
        double theta = -1, phi = -1;
        lattice.ComputeTiltAngles(c.t, &theta, &phi);
        EXPECT_NEAR(theta, c.theta, 1e-6) << c.t[0] << c.t[1];
        EXPECT_NEAR(phi, c.phi, 1e-3) << c.t[0] << c.t[1];
    }
    lattice.RotateByMouse(20, 30, false);
    ASSERT_NE(lattice.rotationY, 0);
    const double none[4] = {0, 0, 0, 0};
    double theta = -1, phi = -1;
    lattice.ComputeTiltAngles(none, &theta, &phi);
    EXPECT_EQ(theta, 0);
    EXPECT_EQ(phi, 0);
    EXPECT_EQ(lattice.rotationX, 0);
    EXPECT_EQ(lattice.rotationY, 0);

    lattice.xaxisH = lattice.xaxisK = lattice.xaxisL = 0;
    lattice.ComputeTiltAngles(cases[1].t, &theta, &phi);
    EXPECT_NEAR(theta, cases[1].theta, 1e-6);
    EXPECT_TRUE(std::isfinite(phi));
}

TEST(ReciprocalLattice, MouseRotationTurnsByATenthDegreePerPixelAndStaysWithinATurn)
{
    auto holder = MakeCrystal(4, 4, 4, 90, 90, 90, 1, {"1 Cu 0 0 0 0.0 1.0"});
    ASSERT_TRUE(holder.crystal);
    TRecipLattice lattice(holder.crystal.get(), TRecipLattice::kSAD);
    const double z001[4] = {0, 0, 1, 0};
    lattice.SetZoneAxis(z001);
    lattice.RotateByMouse(10, 0, false);
    EXPECT_NEAR(lattice.rotationY, 1.0, 1e-6);
    for (int i = 0; i < 50; ++i)
        lattice.RotateByMouse(1000, 0, false);
    EXPECT_GT(lattice.rotationY, -360);
    EXPECT_LT(lattice.rotationY, 360);
    // A turn about y by 1 degree tips the beam away from [001] by 1 degree.
    TRecipLattice fresh(holder.crystal.get(), TRecipLattice::kSAD);
    fresh.SetZoneAxis(z001);
    fresh.RotateByMouse(10, 0, false);
    double b[4];
    fresh.GetBeamDirection(b);
    TMatrix4 inverse;
    InvertMatrix4(fresh.viewMatrix, inverse);
    const double d[3] = {inverse[0][2], inverse[1][2], inverse[2][2]};
    EXPECT_NEAR(std::acos(std::abs(d[2]) / std::sqrt(Dot3(d, d))) * 180 / std::numbers::pi, 1.0, 1e-4);
    // Ring patterns ignore the mouse.
    TRecipLattice ring(holder.crystal.get(), TRecipLattice::kRing);
    ring.RotateByMouse(10, 10, false);
    EXPECT_EQ(ring.rotationY, 0);
}

TEST(ReciprocalLattice, ReflectionUnderThePointer)
{
    auto holder = MakeCrystal(4, 4, 4, 90, 90, 90, 1, {"1 Cu 0 0 0 0.0 1.0"});
    ASSERT_TRUE(holder.crystal);
    TRecipLattice spots(holder.crystal.get(), TRecipLattice::kSAD);
    spots.center = QPoint(100, 100);
    TReflection* r = spots.FindReflection(1, 0, 0);
    r->drawn = 1;
    r->x = 140;
    r->y = 100;
    r->radius = 5;
    EXPECT_EQ(spots.FindReflectionAt(QPoint(143, 102)), r);
    EXPECT_EQ(spots.FindReflectionAt(QPoint(146, 100)), nullptr);
    EXPECT_TRUE(spots.Contains(QPoint(143, 102)));

    TRecipLattice ring(holder.crystal.get(), TRecipLattice::kRing);
    ring.center = QPoint(100, 100);
    TReflection* q = ring.FindReflection(1, 1, 0);
    q->drawn = 1;
    q->radius = 50;
    EXPECT_EQ(ring.FindReflectionAt(QPoint(153, 100)), q);   // 3 px off
    EXPECT_EQ(ring.FindReflectionAt(QPoint(100, 146)), nullptr);  // 4 px off
}

TEST(ReciprocalLattice, TableThatCannotFitIsRefusedWithItsSize)
{
    auto holder = MakeCrystal(20, 20, 20, 90, 90, 90, 1, {"1 Cu 0 0 0 0.0 1.0"});
    ASSERT_TRUE(holder.crystal);
    TRecipLattice lattice(holder.crystal.get(), TRecipLattice::kSAD);
    const std::size_t before = lattice.reflections.size();
    QString message;
    EXPECT_FALSE(lattice.SetMaxGVector(150.0f, &message));
    EXPECT_TRUE(message.contains(QStringLiteral("reflections"))) << message.toStdString();
    // About (2 x 3000 + 1)^3 entries, named in the message.
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("(\\d{10,})")).match(message);
    ASSERT_TRUE(size.hasMatch()) << message.toStdString();
    EXPECT_NEAR(size.captured(1).toDouble(), 6001.0 * 6001.0 * 6001.0, 2e-3 * 6001.0 * 6001.0 * 6001.0);
    EXPECT_EQ(lattice.maxGVector, 2.0f);
    EXPECT_EQ(lattice.reflections.size(), before);
    EXPECT_FALSE(lattice.SetMaxGVector(0.0f, &message));
    EXPECT_FALSE(lattice.SetVoltage(0.0f));
    EXPECT_NEAR(lattice.wavelength, 0.025078041, 1e-8);
    ASSERT_TRUE(lattice.SetVoltage(300.0f));
    EXPECT_NEAR(lattice.wavelength, 0.019687, 1e-5);
}

// The wavelength of the patterns against the relativistic de Broglie wavelength
// h / p from the physical constants, and the two values a microscopist quotes.
TEST(ReciprocalLattice, WavelengthIsTheRelativisticDeBroglieWavelength)
{
    auto holder = MakeCrystal(4, 4, 4, 90, 90, 90, 1, {"1 Cu 0 0 0 0.0 1.0"});
    ASSERT_TRUE(holder.crystal);
    TRecipLattice lattice(holder.crystal.get(), TRecipLattice::kSAD);
    const double h = 6.62607015e-34, m0 = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    struct Case {
        float kilovolts;
        double quoted, digits;  // A and its last quoted digit; 0 where none is quoted
    };
    for (const Case& k : {Case{100, 0, 0}, Case{200, 0.025078041, 5e-9}, Case{300, 0.019686, 1e-6}, Case{400, 0, 0},
                          Case{1000, 0, 0}}) {
        ASSERT_TRUE(lattice.SetVoltage(k.kilovolts)) << k.kilovolts;
        EXPECT_EQ(lattice.voltage, k.kilovolts);
        const double eV = e * k.kilovolts * 1e3;
        const double lambda = h / std::sqrt(2 * m0 * eV * (1 + eV / (2 * m0 * c * c))) * 1e10;
        EXPECT_NEAR(lattice.wavelength / lambda, 1.0, 1e-4) << k.kilovolts;
        if (k.quoted > 0)
            EXPECT_NEAR(lattice.wavelength, k.quoted, k.digits) << k.kilovolts;
    }
    EXPECT_NEAR(lattice.wavelength, 0.0087187, 1e-6);
    // A voltage that names no electron energy keeps the last wavelength.
    for (float bad : {0.0f, -200.0f, std::nanf("")})
        EXPECT_FALSE(lattice.SetVoltage(bad)) << bad;
    EXPECT_NEAR(lattice.wavelength, 0.0087187, 1e-6);

    // The pattern's own coefficient, 0.0009785025, in double and kept as a float;
    // given a microscope it takes the microscope's stored wavelength instead. At
    // 150 kV the two are different floats.
    ASSERT_TRUE(lattice.SetVoltage(150));
    EXPECT_EQ(lattice.wavelength, float(12.263652 / std::sqrt(1000.0 * 150 * (1 + 0.0009785025 * 150))));
    TMicroscope microscope;
    microscope.SetVoltage(150);
    ASSERT_NE(microscope.wavelength, lattice.wavelength);
    lattice.SetVoltage(300);
    lattice.SetMicroscope(&microscope);
    EXPECT_EQ(lattice.voltage, 150.0f);
    EXPECT_EQ(lattice.wavelength, microscope.wavelength);
}

TEST(ReciprocalLattice, CopyOwnsItsCrystalAndKeepsTheTable)
{
    auto holder = MakeCrystal(5.4307, 5.4307, 5.4307, 90, 90, 90, 227, {"1 Si 0 0 0 0.0 1.0"});
    ASSERT_TRUE(holder.crystal);
    auto first = std::make_unique<TRecipLattice>(holder.crystal.get(), TRecipLattice::kSAD);
    const double z110[4] = {1, 1, 0, 0};
    first->SetZoneAxis(z110);
    auto copy = std::unique_ptr<TRecipLattice>(static_cast<TRecipLattice*>(first->Clone()));
    auto copyOfCopy = std::make_unique<TRecipLattice>(*copy);
    EXPECT_TRUE(copyOfCopy->ownsCrystal);
    EXPECT_NE(copyOfCopy->crystal, holder.crystal.get());
    EXPECT_NE(copyOfCopy->crystal, copy->crystal);
    EXPECT_FALSE(first->ownsCrystal);
    first.reset();
    ASSERT_EQ(copyOfCopy->reflections.size(), copy->reflections.size());
    const TReflection* r = copyOfCopy->FindReflection(1, 1, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_GT(r->vg, 0.1f);
    double s[3];
    copyOfCopy->ReflectionToScreen(1, -1, 1, s);
    EXPECT_NEAR(s[2], 0, 1e-6);
    EXPECT_EQ(holder.crystal->atomCount, 8);
    // Titles are cut at 255 characters, and a copy keeps its title.
    copyOfCopy->SetTitle(QString(300, QLatin1Char('x')));
    EXPECT_EQ(copyOfCopy->patternTitle.size(), 255);
    EXPECT_EQ(TRecipLattice(*copyOfCopy).patternTitle, copyOfCopy->patternTitle);
    // Clone carries the name record with it; a plain copy does not.
    copyOfCopy->CreateInfo("Named lattice");
    auto clone = std::unique_ptr<TObject>(copyOfCopy->Clone());
    ASSERT_NE(clone->GetInfo(), nullptr);
    EXPECT_STREQ(clone->GetInfo()->GetName(), "Named lattice");
    EXPECT_EQ(TRecipLattice(*copyOfCopy).GetInfo(), nullptr);
}

namespace recip_lattice_test {

// Relativistic electron wavelength in A from h, m0, e and c.
double WavelengthOf(double kilovolts)
{
    const double h = 6.62607015e-34, m0 = 9.1093837015e-31, e = 1.602176634e-19, c = 299792458.0;
    const double eV = e * kilovolts * 1000.0;
    return h / std::sqrt(2.0 * m0 * eV * (1.0 + eV / (2.0 * m0 * c * c))) * 1e10;
}

QStringList gTableInfos;
std::vector<std::array<int, 3>> gTableProgress; // value, maximum, bar

} // namespace recip_lattice_test

// (lambda/2) sum |F|^2/g^2 outside the zero-order Laue zone, F the potential's
// Fourier coefficient (1 + 0.0019569341 kV)/(pi V) sum f exp(2 pi i g.r) made here.
TEST(ReciprocalLattice, HigherOrderScatteringSumsTheReflectionsOutsideTheZeroLayer)
{
    const double a = 4.05, kV = 300.0;
    const std::vector<std::array<double, 3>> sites = FccSites();
    auto holder = MakeCrystal(a, a, a, 90, 90, 90, 1,
                              {"1 Cu 0 0 0 0.0 1.0", "1 Cu 0 0.5 0.5 0.0 1.0", "1 Cu 0.5 0 0.5 0.0 1.0",
                               "1 Cu 0.5 0.5 0 0.0 1.0"});
    ASSERT_TRUE(holder.crystal);
    TRecipLattice lattice(holder.crystal.get(), TRecipLattice::kKinematicalCBED);
    ASSERT_TRUE(lattice.SetVoltage(float(kV)));
    ASSERT_TRUE(lattice.SetMaxGVector(1.5f, nullptr));
    // The sum is taken with the lattice's own wavelength, which is the
    // relativistic one (to the precision of its constants).
    const double lambda = lattice.wavelength;
    ASSERT_NEAR(lambda, WavelengthOf(kV), 1e-4 * lambda);
    const int n = int(1.5 * a + 1);
    struct Zone {
        double given[3];
        int u, v, w; // rounded, halves away from zero
    };
    for (const Zone& z : {Zone{{0, 0, 1}, 0, 0, 1}, Zone{{1.5, 0.5, 0}, 2, 1, 0}}) {
        double expected = 0.0;
        for (int l = -n; l <= n; ++l)
            for (int k = -n; k <= n; ++k)
                for (int h = -n; h <= n; ++h) {
                    const double g2 = (h * h + k * k + l * l) / (a * a);
                    if (h * z.u + k * z.v + l * z.w == 0 || !(std::sqrt(g2) < 1.5))
                        continue;
                    const double F = IndependentVg(29, a, sites, h, k, l) * (a * a * a) / 47.874 *
                                     (1 + 0.0019569341 * kV) / (std::numbers::pi * a * a * a);
                    expected += F * F / g2;
                }
        expected *= lambda / 2;
        ASSERT_GT(expected, 0.0);
        EXPECT_NEAR(lattice.SumHigherOrderScattering(z.given), expected, 2e-4 * expected)
            << z.u << z.v << z.w;
    }
}

// A small table reports "Calc. Struct. Factors %d Percent" in the info line up to
// 100 and then clears it; a large one shows a bar over the planes of l instead.
TEST(ReciprocalLattice, StructureFactorProgressGoesToTheInfoLineOrABar)
{
    TRecipLattice::sHooks.showInfo = [](TRecipLattice*, const QString& text) { gTableInfos << text; };
    TRecipLattice::sHooks.tableProgress = [](TRecipLattice*, int value, int maximum, bool bar) {
        gTableProgress.push_back({value, maximum, bar ? 1 : 0});
    };
    // 8 hMax kMax lMax N = 8 x 9^3 x 1 = 5832: no bar.
    auto small = MakeCrystal(4, 4, 4, 90, 90, 90, 1, {"1 Cu 0 0 0 0.0 1.0"});
    ASSERT_TRUE(small.crystal);
    TRecipLattice one(small.crystal.get(), TRecipLattice::kSAD);
    gTableInfos.clear();
    gTableProgress.clear();
    ASSERT_TRUE(one.RebuildReflectionTable());
    ASSERT_EQ(one.lMax, 9);
    ASSERT_GE(gTableInfos.size(), 3);
    EXPECT_EQ(gTableInfos.back(), QString());
    EXPECT_EQ(gTableInfos[gTableInfos.size() - 2], QStringLiteral("Calc. Struct. Factors 100 Percent"));
    int last = -1;
    for (int i = 0; i + 1 < gTableInfos.size(); ++i) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^Calc\\. Struct\\. Factors (\\d+) Percent$")).match(gTableInfos[i]);
        ASSERT_TRUE(m.hasMatch()) << gTableInfos[i].toStdString();
        EXPECT_GE(m.captured(1).toInt(), last);
        last = m.captured(1).toInt();
    }
    for (const auto& call : gTableProgress)
        EXPECT_EQ(call[2], 0);

    // 8 x 9^3 x 4 atoms = 23328: a bar of range 0 .. 2 lMax, ending at 2 lMax + 1.
    auto large = MakeCrystal(4, 4, 4, 90, 90, 90, 1,
                             {"1 Cu 0 0 0 0.0 1.0", "1 Cu 0 0.5 0.5 0.0 1.0", "1 Cu 0.5 0 0.5 0.0 1.0",
                              "1 Cu 0.5 0.5 0 0.0 1.0"});
    ASSERT_TRUE(large.crystal);
    TRecipLattice four(large.crystal.get(), TRecipLattice::kSAD);
    gTableInfos.clear();
    gTableProgress.clear();
    ASSERT_TRUE(four.RebuildReflectionTable());
    EXPECT_TRUE(gTableInfos.isEmpty());
    ASSERT_GE(gTableProgress.size(), 2u);
    EXPECT_EQ(gTableProgress.back()[0], -1);
    EXPECT_EQ(gTableProgress[gTableProgress.size() - 2][0], 19);
    last = 0;
    for (std::size_t i = 0; i + 1 < gTableProgress.size(); ++i) {
        EXPECT_EQ(gTableProgress[i][1], 18);
        EXPECT_EQ(gTableProgress[i][2], 1);
        EXPECT_GE(gTableProgress[i][0], last);
        last = gTableProgress[i][0];
    }
    TRecipLattice::sHooks = {};
}

// A crystal turned to view along its zone axis: the reciprocal-lattice view made
// for it keeps an orientation of its own along that zone, with the shortest zone
// reflection to the right; once the crystal's own view turns away, the pattern
// follows the crystal again. A crystal never set to a zone is simply followed.
TEST(ReciprocalLattice, CrystalViewAlongItsZoneKeepsAnOrientationOfItsOwn)
{
    auto holder = MakeCrystal(4, 4, 4, 90, 90, 90, 1, {"1 Cu 0 0 0 0.0 1.0"});
    ASSERT_TRUE(holder.crystal);
    TCrystal& crystal = *holder.crystal;
    EXPECT_EQ(crystal.zoneViewFlag, 0);
    {
        TRecipLattice follows(&crystal, TRecipLattice::kSAD);
        EXPECT_FALSE(follows.useStoredOrientation);
    }
    const double z110[4] = {1, 1, 0, 0};
    crystal.SetZoneAxis(z110);
    ASSERT_EQ(crystal.zoneViewFlag, 1);
    TRecipLattice lattice(&crystal, TRecipLattice::kSAD);
    EXPECT_TRUE(lattice.useStoredOrientation);
    EXPECT_FALSE(lattice.ownsCrystal);
    double zone[4];
    lattice.GetZoneAxisIndices(zone);
    EXPECT_EQ(zone[0], 1);
    EXPECT_EQ(zone[1], 1);
    EXPECT_EQ(zone[2], 0);
    // The zone's shortest reflections of a primitive cube are (0 0 +-1), 1/4 1/A: one lies along +x.
    EXPECT_EQ(std::abs(lattice.xaxisL), 1);
    EXPECT_EQ(lattice.xaxisH, 0);
    EXPECT_EQ(lattice.xaxisK, 0);
    double s[3];
    lattice.ReflectionToScreen(lattice.xaxisH, lattice.xaxisK, lattice.xaxisL, s);
    EXPECT_NEAR(s[0], 0.25, 1e-6);
    EXPECT_NEAR(s[1], 0, 1e-6);
    EXPECT_NEAR(s[2], 0, 1e-6);
    // The drawing uses that orientation: the x-axis spot lies right of the origin, on its row.
    lattice_fixtures::PaintPattern(lattice);
    EXPECT_TRUE(lattice.useStoredOrientation);
    const TReflection* x = lattice.FindReflection(int(lattice.xaxisH), int(lattice.xaxisK), int(lattice.xaxisL));
    ASSERT_TRUE(x && x->drawn);
    EXPECT_NEAR(x->y, lattice.GetCenter().y(), 1);
    EXPECT_NEAR(x->x - lattice.GetCenter().x(), 0.25 * lattice.cameraLength, 1);

    // The crystal's own turn: the pattern follows the crystal's view from the next drawing.
    crystal.RotateAboutAxis(1, 10.0f);
    EXPECT_EQ(crystal.zoneViewFlag, 0);
    lattice_fixtures::PaintPattern(lattice);
    EXPECT_FALSE(lattice.useStoredOrientation);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_DOUBLE_EQ(lattice.viewMatrix[i][j], crystal.viewMatrix[i][j]) << i << j;
}

// The overlay of a crystal view sits where the crystal turns: a new window size puts
// it in the middle of the new rectangle, a pan moves it with the crystal.
TEST(ReciprocalLattice, CrystalOverlayCentreFollowsTheDrawingRectangle)
{
    auto holder = MakeCrystal(4, 4, 4, 90, 90, 90, 1, {"1 Cu 0 0 0 0.0 1.0"});
    ASSERT_TRUE(holder.crystal);
    TCrystal& crystal = *holder.crystal;
    auto* overlay = new TRecipLattice(&crystal, TRecipLattice::kSAD);
    crystal.reciprocalLattice = overlay;   // the crystal owns and deletes it
    crystal.FitDisplayRect(QRect(0, 0, 600, 400));
    EXPECT_EQ(overlay->GetCenter(), QPoint(300, 200));
    crystal.SetDisplayRect(QRect(0, 0, 801, 500));
    EXPECT_EQ(overlay->GetCenter(), QPoint(400, 250));
    // Offset moves the picture right and down; screen y of the crystal counts from the bottom.
    crystal.Offset(10, 20);
    EXPECT_EQ(overlay->GetCenter(), QPoint(410, 270));
}
