// Kinematical patterns painted into an image: where spots and rings land, which
// reflections are drawn, and what the pointer finds there.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <array>
#include <cmath>
#include <memory>
#include <set>

#include "crystal/model/TCrystal.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/LatticeFixtures.h"

namespace pattern_drawing_test {

using lattice_fixtures::CubicCrystal;
using lattice_fixtures::PaintPattern;

} // namespace pattern_drawing_test

using namespace pattern_drawing_test;

// Si along [110]: the allowed zone reflections are spots at |g| x camera length from
// the centre, (002) and (1-10)-type mixed reflections are absent, and a click on a
// spot finds a reflection whose d = 1/|g| is a/sqrt(h^2+k^2+l^2).
TEST(PatternDrawing, SiliconSADPatternAlong110)
{
    const double a = 5.4307;
    auto holder = CubicCrystal(a, 227, "1 Si 0 0 0 0.0 1.0");
    ASSERT_TRUE(holder.crystal);
    TRecipLattice lattice(holder.crystal.get(), TRecipLattice::kSAD, false);
    const double zone[4] = {1, 1, 0, 0};
    lattice.SetZoneAxis(zone);
    lattice.drawKikuchiLines = false;  // spots only, to read their pixels
    const QImage image = PaintPattern(lattice);
    EXPECT_EQ(lattice.GetCenter(), QPoint(256, 256));

    std::set<std::array<int, 3>> drawn;
    for (const TReflection& r : lattice.reflections) {
        if (!r.drawn)
            continue;
        drawn.insert({r.h, r.k, r.l});
        // Spots in the zero-order zone at their scaled distance.
        EXPECT_EQ(r.h + r.k, 0) << r.h << r.k << r.l;
        const double distance = std::hypot(r.x - 256.0, r.y - 256.0);
        EXPECT_NEAR(distance, r.g * lattice.cameraLength, 1.5) << r.h << r.k << r.l;
        if (r.radius >= 2)
            EXPECT_EQ(image.pixelColor(r.x, r.y), QColor(Qt::black)) << r.h << r.k << r.l;
    }
    for (const auto& g : {std::array<int, 3>{0, 0, 0}, {1, -1, 1}, {-1, 1, 1}, {0, 0, 4}, {2, -2, 0}, {1, -1, 3}})
        EXPECT_TRUE(drawn.count(g)) << g[0] << g[1] << g[2];
    for (const auto& g : {std::array<int, 3>{0, 0, 2}, {1, -1, 0}, {0, 0, 1}, {2, -2, 2}})
        EXPECT_FALSE(drawn.count(g)) << g[0] << g[1] << g[2];

    const TReflection* r111 = lattice.FindReflection(1, -1, 1);
    ASSERT_NE(r111, nullptr);
    const TReflection* hit = lattice.FindReflectionAt(QPoint(r111->x, r111->y));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(std::abs(hit->h) + std::abs(hit->k) + std::abs(hit->l), 3);
    EXPECT_NEAR(1.0 / hit->g, a / std::sqrt(double(hit->h * hit->h + hit->k * hit->k + hit->l * hit->l)), 1e-5);
    // Background between spots stays white.
    EXPECT_EQ(image.pixelColor(256 + (r111->x - 256) / 2, 256 + (r111->y - 256) / 2), QColor(Qt::white));
}

// Copper (fcc, a = 3.615 A) along several zones: every drawn spot has h, k, l all
// even or all odd; the mixed ones of the zone are never drawn.
TEST(PatternDrawing, FaceCentredCopperDrawsOnlyUnmixedReflections)
{
    auto holder = CubicCrystal(3.615, 225, "1 Cu 0 0 0 0.0 1.0");
    ASSERT_TRUE(holder.crystal);
    for (const auto& z : {std::array<int, 3>{0, 0, 1}, {0, 1, 1}, {1, 1, 2}, {1, 1, 1}}) {
        TRecipLattice lattice(holder.crystal.get(), TRecipLattice::kSAD, false);
        const double zone[4] = {double(z[0]), double(z[1]), double(z[2]), 0};
        lattice.SetZoneAxis(zone);
        PaintPattern(lattice);
        int unmixed = 0, mixedInZone = 0;
        for (const TReflection& r : lattice.reflections) {
            const int odd = (r.h & 1) + (r.k & 1) + (r.l & 1);
            const bool mixed = odd == 1 || odd == 2;
            if (mixed && r.h * z[0] + r.k * z[1] + r.l * z[2] == 0 && r.g < lattice.maxGVector)
                ++mixedInZone;
            if (!r.drawn)
                continue;
            EXPECT_FALSE(mixed) << z[0] << z[1] << z[2] << ": " << r.h << r.k << r.l;
            unmixed += r.g > 0;
        }
        EXPECT_GT(unmixed, 4) << z[0] << z[1] << z[2];
        EXPECT_GT(mixedInZone, 4) << z[0] << z[1] << z[2];
    }
}

// A SAD spot of |Vg| on the Ewald sphere is sqrt(4 divergence |Vg| / minimum)
// pixels in radius, times the display scale unless its size is locked; off the
// sphere by s it shrinks by 1 / (3 s^2 / s_max^2 + 1). A spot under half a pixel,
// and every spot without a positive minimum, is not drawn.
TEST(PatternDrawing, SADSpotSizesFollowTheStructureFactorOverTheMinimum)
{
    auto holder = CubicCrystal(4.0, 1, "1 Cu 0 0 0 0.0 1.0");
    ASSERT_TRUE(holder.crystal);
    TRecipLattice lattice(holder.crystal.get(), TRecipLattice::kSAD, false);
    const double zone[4] = {0, 0, 1, 0};
    lattice.SetZoneAxis(zone);
    lattice.diskRadius = 0.2f;
    lattice.minStructureFactor = 0.1f;
    lattice.cameraLength = 100;
    PaintPattern(lattice);
    const TReflection& r100 = *lattice.FindReflection(1, 0, 0);
    const TReflection& r000 = *lattice.FindReflection(0, 0, 0);
    ASSERT_TRUE(r100.drawn && r000.drawn);
    double p[3];
    lattice.ReflectionToScreen(1, 0, 0, p);
    const double s = std::abs((p[0] * p[0] + p[1] * p[1]) * lattice.wavelength / 2 - p[2]);
    EXPECT_NEAR(s, 1 / 16.0 * lattice.wavelength / 2, 1e-9);  // (1 0 0) in the zero layer: g^2 lambda / 2
    const double k3 = 3 / (double(lattice.maxExcitationError) * lattice.maxExcitationError);
    const double rho0 = std::sqrt(4 * 0.2 * r100.vg / 0.1);
    EXPECT_NEAR(r100.radius, rho0 / (s * s * k3 + 1), 1e-4);
    EXPECT_NEAR(r000.radius, std::sqrt(4 * 0.2 * r000.vg / 0.1), 1e-4);
    EXPECT_NEAR(lattice.cbedDiskRadius, r000.radius, 1e-4) << "the central spot's radius is kept";
    // The camera length spreads the spots, not their size.
    lattice.cameraLength = 200;
    PaintPattern(lattice);
    EXPECT_NEAR(lattice.FindReflection(1, 0, 0)->radius, r100.radius, 1e-5);
    lattice.cameraLength = 100;

    const float plain = r100.radius;
    lattice.Zoom(2.0f);
    PaintPattern(lattice);
    EXPECT_NEAR(lattice.FindReflection(1, 0, 0)->radius, 2 * plain, 1e-4);
    lattice.lockDiskRadius = true;
    PaintPattern(lattice);
    EXPECT_NEAR(lattice.FindReflection(1, 0, 0)->radius, plain, 1e-4);
    lattice.Zoom(0.5f);
    lattice.lockDiskRadius = false;

    // Under half a pixel: gone; a minimum of 0 sizes nothing.
    lattice.diskRadius = float(0.2 * 0.2 / (4 * 0.2 * r100.vg / 0.1) * 0.9);  // rho0 = sqrt(0.18), under half a pixel
    PaintPattern(lattice);
    EXPECT_FALSE(lattice.FindReflection(1, 0, 0)->drawn);
    lattice.diskRadius = 0.2f;
    lattice.minStructureFactor = 0.0f;
    PaintPattern(lattice);
    for (const TReflection& r : lattice.reflections)
        EXPECT_FALSE(r.drawn) << r.h << r.k << r.l;

    const std::pair<double, int> sizes[] = {{2.0, 18}, {2.2, 24}, {0.5, 9}, {1.0, 9}, {1.5, 14}};
    for (const auto& [scale, size] : sizes)
        EXPECT_EQ(TRecipLattice::LabelSize(scale), size) << scale;
}

// The zone-axis text at the top left is written for every kind that asks for
// it, rings included.
TEST(PatternDrawing, ZoneAxisTextIsDrawnForEveryKindThatAsks)
{
    auto holder = CubicCrystal(4.0, 1, "1 Cu 0 0 0 0.0 1.0");
    ASSERT_TRUE(holder.crystal);
    auto inkNearTopLeft = [](const QImage& image) {
        int dark = 0;
        for (int y = 25; y <= 42; ++y)
            for (int x = 8; x <= 120; ++x)
                dark += qGray(image.pixel(x, y)) < 128;
        return dark;
    };
    for (int kind : {int(TRecipLattice::kRing), int(TRecipLattice::kSAD), int(TRecipLattice::kKinematicalCBED)}) {
        TRecipLattice lattice(holder.crystal.get(), kind, false);
        lattice.center = QPoint(400, 400);  // the pattern away from the text
        lattice.maxGVector = 0.2f;
        lattice.showZoneAxisText = false;
        EXPECT_EQ(inkNearTopLeft(PaintPattern(lattice)), 0) << kind;
        lattice.showZoneAxisText = true;
        EXPECT_GT(inkNearTopLeft(PaintPattern(lattice)), 10) << kind;
    }
}

// A primitive cube: one ring per distinct radius, the first member of a family in
// descending order is the one drawn; the pointer finds a ring within 3.5 pixels.
TEST(PatternDrawing, RingPatternDrawsEachRadiusOnce)
{
    auto holder = CubicCrystal(4.0, 1, "1 Cu 0 0 0 0.0 1.0");
    ASSERT_TRUE(holder.crystal);
    TRecipLattice lattice(holder.crystal.get(), TRecipLattice::kRing, false);
    lattice.cameraLength = 150;
    PaintPattern(lattice);
    std::set<int> radii;
    int rings = 0;
    for (const TReflection& r : lattice.reflections)
        if (r.drawn && r.g2 > 0) {
            ++rings;
            EXPECT_TRUE(radii.insert(int(r.radius)).second) << r.radius;
        }
    EXPECT_EQ(rings, int(radii.size()));
    const TReflection* first = lattice.FindReflection(0, 0, 1);
    EXPECT_TRUE(first->drawn);
    EXPECT_FALSE(lattice.FindReflection(1, 0, 0)->drawn);
    EXPECT_NEAR(first->radius, 0.25 * 150, 0.5);
    // Radii of N = h^2+k^2+l^2 = 1, 2, 3, 4, 5, 6, 8 (7 is no sum of three squares).
    for (int n : {1, 2, 3, 4, 5, 6, 8})
        EXPECT_TRUE(radii.count(int(std::lround(0.25 * std::sqrt(double(n)) * 150)))) << n;
    EXPECT_FALSE(radii.count(int(std::lround(0.25 * std::sqrt(7.0) * 150))));
}

// Grey-scale rings on a light background: every drawn ring shows (darker than
// the white behind it), and a stronger ring is darker than a weaker one.
TEST(PatternDrawing, GreyRingsStandOutOnALightBackground)
{
    auto holder = CubicCrystal(4.0, 1, "1 Cu 0 0 0 0.0 1.0");
    ASSERT_TRUE(holder.crystal);
    TRecipLattice lattice(holder.crystal.get(), TRecipLattice::kRing, false);
    lattice.cameraLength = 150;
    lattice.grayScale = true;
    lattice.indexDiffractionSpots = false;
    lattice.showSpotValues = false;
    const QImage image = PaintPattern(lattice);
    struct RingShade {
        float vg;
        int grey;
    };
    std::vector<RingShade> shades;
    for (const TReflection& r : lattice.reflections)
        if (r.drawn && r.g2 > 0) {
            // The darkest pixel across the pen, left of the centre on the ring's row.
            int darkest = 255;
            const int x = 256 - int(std::lround(r.radius));
            for (int dx = -5; dx <= 5; ++dx)
                darkest = std::min(darkest, qRed(image.pixel(x + dx, 256)));
            shades.push_back({r.vg, darkest});
        }
    ASSERT_GE(shades.size(), 3u);
    for (const RingShade& a : shades) {
        EXPECT_LT(a.grey, 250) << "a ring of |Vg| " << a.vg << " is lost in the background";
        for (const RingShade& b : shades)
            if (a.vg > 1.2f * b.vg)
                EXPECT_LE(a.grey, b.grey) << a.vg << " vs " << b.vg;
    }
}

// Kikuchi lines are the perpendicular bisectors of their reflections, clipped to the
// circle of the largest |g|; along [001] of a cube the four of {100} sit at half the
// reflection distance.
TEST(PatternDrawing, KikuchiLinesBisectTheirReflections)
{
    auto holder = CubicCrystal(4.0, 1, "1 Cu 0 0 0 0.0 1.0");
    ASSERT_TRUE(holder.crystal);
    TRecipLattice lattice(holder.crystal.get(), TRecipLattice::kSAD, false);
    lattice.includeHOLZLines = false;
    const double zone[4] = {0, 0, 1, 0};
    lattice.SetZoneAxis(zone);
    PaintPattern(lattice);
    ASSERT_FALSE(lattice.kikuchiLines.isEmpty());
    const double s = lattice.cameraLength, G = lattice.maxGVector;
    int first = 0;
    for (const TPatternLine& line : lattice.kikuchiLines) {
        EXPECT_EQ(line.l, 0);
        double g[3];
        lattice.ReflectionToScreen(line.h, line.k, line.l, g);
        const double gx = g[0] * s, gy = -g[1] * s;  // pixels, y down
        const double gl = std::hypot(gx, gy);
        for (const auto& [px, py] : {std::pair{line.x1, line.y1}, std::pair{line.x2, line.y2}}) {
            const double dx = px - 256, dy = py - 256;
            // On the bisector: projection on g is half of g.
            EXPECT_NEAR((dx * gx + dy * gy) / gl, gl / 2, 1.5) << line.h << line.k;
            // On the clipping circle.
            EXPECT_NEAR(std::hypot(dx, dy), G * s, 1.5) << line.h << line.k;
        }
        if (std::abs(line.h) + std::abs(line.k) == 1)
            ++first;
    }
    EXPECT_EQ(first, 4);
}

// HOLZ lines of a kinematical CBED pattern lie inside the central disk on the Bragg
// condition q.g = z/lambda - g^2/2 (no tilt).
TEST(PatternDrawing, HolzLinesLieOnTheBraggConditionInsideTheCentralDisk)
{
    auto holder = CubicCrystal(5.4307, 227, "1 Si 0 0 0 0.0 1.0");
    ASSERT_TRUE(holder.crystal);
    TRecipLattice lattice(holder.crystal.get(), TRecipLattice::kKinematicalCBED, false);
    const double zone[4] = {1, 1, 1, 0};
    lattice.SetZoneAxis(zone);
    lattice.cbedDiskRadius = 0.15f;
    lattice.cameraLength = 600;
    PaintPattern(lattice);
    ASSERT_FALSE(lattice.holzLines.isEmpty());
    const double s = lattice.cameraLength, r = lattice.cbedDiskRadius, lambda = lattice.wavelength;
    for (const TPatternLine& line : lattice.holzLines) {
        double g[3];
        lattice.ReflectionToScreen(line.h, line.k, line.l, g);
        EXPECT_GT(std::abs(g[2]), 1e-3) << "a HOLZ reflection lies outside the zero layer";
        const double g2 = g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
        for (const auto& [px, py] : {std::pair{line.x1, line.y1}, std::pair{line.x2, line.y2}}) {
            const double qx = (px - 256) / s, qy = -(py - 256) / s;
            EXPECT_NEAR(std::hypot(qx, qy), r, 2.0 / s);
            const double gl = std::hypot(g[0], g[1]);
            EXPECT_NEAR((qx * g[0] + qy * g[1]) / gl, (g[2] / lambda - g2 / 2) / gl, 2.0 / s)
                << line.h << line.k << line.l;
        }
    }
}

// The Ewald-sphere attenuation of SAD spots: along [001] the (100) spot has the
// excitation error s = g^2 lambda / 2; with the largest excitation error s sqrt(3) it
// keeps half its intensity and radius, the origin (s = 0) all of it, and with the
// largest error s itself it is not drawn.
TEST(PatternDrawing, SADSpotsAreAttenuatedByTheirExcitationError)
{
    auto holder = CubicCrystal(4.0, 1, "1 Cu 0 0 0 0.0 1.0");
    ASSERT_TRUE(holder.crystal);
    TRecipLattice lattice(holder.crystal.get(), TRecipLattice::kSAD, false);
    lattice.drawKikuchiLines = false;
    const double zone[4] = {0, 0, 1, 0};
    lattice.SetZoneAxis(zone);
    const double s = 0.0625 * lattice.wavelength / 2;
    lattice.maxExcitationError = float(s * std::sqrt(3.0));
    PaintPattern(lattice);
    const TReflection* r = lattice.FindReflection(1, 0, 0);
    const TReflection* o = lattice.FindReflection(0, 0, 0);
    ASSERT_TRUE(r->drawn && o->drawn);
    // Spot areas follow |Vg|: the origin's radius scaled by sqrt(|V100| / |V0|).
    auto fullRadius = [&](const TReflection* q) { return o->radius * std::sqrt(q->vg / o->vg); };
    EXPECT_NEAR(r->intensity, r->vg / 2, 1e-3 * r->vg);
    EXPECT_NEAR(r->radius, fullRadius(r) / 2, 1e-3 * fullRadius(r));
    EXPECT_NEAR(o->intensity, o->vg, 1e-6 * o->vg);
    EXPECT_NEAR(lattice.cbedDiskRadius, o->radius, 1e-4 * o->radius);
    lattice.maxExcitationError = float(s * 0.999);
    PaintPattern(lattice);
    EXPECT_FALSE(lattice.FindReflection(1, 0, 0)->drawn);
    EXPECT_TRUE(lattice.FindReflection(0, 0, 0)->drawn);
}
