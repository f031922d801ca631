// The CBED dialog's spot pane drawn by a reciprocal lattice: spot places against
// |g| from the cell, the x-axis and disk radius it derives, the beams its aperture
// collects (partial beams by the disk's reach), snapping onto spots and the aperture
// corners it hands to the calculation.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <set>
#include <tuple>

#include "core/TObjectInfo.h"
#include "diffraction/TRecipLattice.h"
#include "LatticeFixtures.h"
#include "simulation/stemcbed/TCBEDParameters.h"

namespace cbed_spot_pane_test {

struct TPane {
    lattice_fixtures::TCrystalHolder holder;
    TCBEDParameters record;
    std::unique_ptr<TRecipLattice> pattern;
    TPane(double a, double c, float gMaxDisplay, float diskRadius, const char* atom = "1 Cu 0 0 0 0.0 1.0")
        : holder(lattice_fixtures::MakeCrystal(a, a, c, 90, 90, 90, 1, {atom}))
    {
        record.zoneAxis[0] = 0, record.zoneAxis[1] = 0, record.zoneAxis[2] = 1;
        record.xAxisReflection[0] = 1, record.xAxisReflection[1] = 0, record.xAxisReflection[2] = 0;
        record.microscopeVoltage = 200;
        record.gMaxDisplay = gMaxDisplay;
        record.diskRadiusInverseAngstrom = diskRadius;
        pattern = std::make_unique<TRecipLattice>(*holder.crystal, record, QRect(0, 0, 512, 512));
    }
    void Paint()
    {
        QImage image(512, 512, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        pattern->DrawCBEDSpotPattern(&painter, QRect(0, 0, 512, 512));
    }
    const TReflection& At(int h, int k, int l) { return *pattern->FindReflection(h, k, l); }
};

std::set<std::tuple<int, int, int>> Beams(const TRecipLattice& p)
{
    std::set<std::tuple<int, int, int>> out;
    for (const TCBEDBeam& b : p.SelectedBeams)
        out.insert({b.h, b.k, b.l});
    return out;
}

} // namespace cbed_spot_pane_test

using namespace cbed_spot_pane_test;

TEST(CBEDSpotPane, SpotsSitAtTheirReciprocalDistanceAndTheZoneGivesAxisAndDiskRadius)
{
    TPane pane(5, 5, 1.0f, 0.125f);
    TRecipLattice& p = *pane.pattern;
    ASSERT_NE(p.GetInfo(), nullptr);
    EXPECT_STREQ(p.GetInfo()->GetName(), "CBED Spot Pattern");
    EXPECT_TRUE(p.patternTitle.isEmpty());
    // Half the width from the left (256 of 0..511) and 2 g-max over the full 512 pixels.
    EXPECT_EQ(p.GetCenter(), QPoint(256, 256));
    EXPECT_FLOAT_EQ(p.reciprocalPerPixel, 2.0f / 512);
    pane.Paint();
    // The origin is drawn, dark and in the middle; it is never the x-axis.
    EXPECT_TRUE(pane.At(0, 0, 0).drawn);
    EXPECT_EQ(pane.At(0, 0, 0).x, 256);
    EXPECT_EQ(pane.At(0, 0, 0).y, 256);
    // Every drawn zero-order spot lies |g| / (1/A per pixel) from the centre, |g| = sqrt(h^2 + k^2)/5.
    int drawn = 0;
    for (int h = -4; h <= 4; ++h)
        for (int k = -4; k <= 4; ++k) {
            const TReflection& r = pane.At(h, k, 0);
            if (!r.drawn)
                continue;
            ++drawn;
            const double px = std::hypot(r.x - 256.0, r.y - 256.0);
            EXPECT_NEAR(px, std::hypot(h, k) / 5 * 256, 0.75) << h << " " << k;
        }
    EXPECT_GE(drawn, 21);
    // The x-axis: a {100} reflection drawn to the right of the centre on its row.
    const TReflection& x = pane.At(int(p.xaxisH), int(p.xaxisK), int(p.xaxisL));
    EXPECT_EQ(std::abs(p.xaxisH) + std::abs(p.xaxisK) + std::abs(p.xaxisL), 1);
    EXPECT_EQ(p.xaxisL, 0);
    EXPECT_GT(x.x, 256);
    EXPECT_NEAR(x.y, 256, 2);
    // Half of 1/5 A^-1 makes neighbouring disks touch.
    p.SetDiskRadiusFromZone();
    EXPECT_NEAR(p.cbedDiskRadius, 0.1, 1e-6);
    EXPECT_EQ(p.InfoMessage(), QStringLiteral("Rad = 0.10"));
    EXPECT_EQ(p.PaneDiskRadius(), 26);
}

TEST(CBEDSpotPane, FirstOrderZoneSpotsAreBeamsButNeverAxisOrRadius)
{
    // a = 2, c = 20 A: the first-order zone lies 1/20 A^-1 above the plane and meets the
    // Ewald sphere near q = sqrt(2 z / lambda) = 2.0 A^-1, at (4 0 1) among others.
    TPane pane(2, 20, 2.3f, 0.1f);
    TRecipLattice& p = *pane.pattern;
    pane.Paint();
    // The first-order layer on the sphere's side of the pattern plane: its spot on the x-axis row.
    double up[3];
    p.ReflectionToScreen(0, 0, 1, up);
    const int layer = up[2] > 0 ? 1 : -1;
    const int along = int(p.xaxisH) * 4, alongK = int(p.xaxisK) * 4;
    const TReflection& folz = pane.At(along, alongK, layer);
    ASSERT_TRUE(folz.drawn) << "layer " << layer;
    EXPECT_FALSE(pane.At(along, alongK, -layer).drawn) << "the other layer is far from the sphere";
    EXPECT_FALSE(pane.At(int(p.xaxisH), int(p.xaxisK), layer).drawn) << "far from the Bragg condition";
    EXPECT_FALSE(pane.At(along, alongK, 0).drawn) << "the zero-order spot below it is 0.045 A^-1 off";
    EXPECT_TRUE(pane.At(int(p.xaxisH), int(p.xaxisK), 0).drawn);
    EXPECT_EQ(p.xaxisL, 0);
    p.SetDiskRadiusFromZone();
    EXPECT_NEAR(p.cbedDiskRadius, 0.25, 1e-6) << "half of 1/2, not of a first-order spot";
    // An aperture around (7 0 1) alone collects it.
    p.apertureRect = QRectF(folz.x - 3, folz.y - 3, 6, 6);
    p.CollectBeamsInRectangle(false);
    EXPECT_EQ(Beams(p), (std::set<std::tuple<int, int, int>>{{along, alongK, layer}}));
}

TEST(CBEDSpotPane, ApertureCollectsBeamsPartialOnesByTheDiskReach)
{
    TPane pane(5, 5, 1.0f, 0.05f);
    TRecipLattice& p = *pane.pattern;
    p.apertureRect = QRectF(200, 200, 20, 20);
    p.CollectBeamsInRectangle(true);
    EXPECT_TRUE(p.SelectedBeams.empty()) << "nothing painted yet: nothing collected, no fault";
    pane.Paint();
    const int R = p.PaneDiskRadius();
    ASSERT_EQ(R, 13);
    const TReflection& x = pane.At(int(p.xaxisH), int(p.xaxisK), int(p.xaxisL));
    // Centre and the x-axis spot inside (edges count); the x-axis spot R - 1 pixels outside.
    p.apertureRect = QRectF(QPointF(256, 250), QPointF(x.x, 262));
    p.CollectBeamsInRectangle(false);
    EXPECT_EQ(Beams(p), (std::set<std::tuple<int, int, int>>{{0, 0, 0}, {int(p.xaxisH), int(p.xaxisK), 0}}));
    p.apertureRect = QRectF(QPointF(256, 250), QPointF(x.x - R + 1, 262));
    p.CollectBeamsInRectangle(false);
    EXPECT_EQ(Beams(p).size(), 1u);
    p.CollectBeamsInRectangle(true);
    EXPECT_EQ(Beams(p).size(), 2u) << "a partial beam is reached by the disk";
    // A second collection replaces the first; the hand-over empties the list.
    std::vector<TCBEDBeam> taken = std::move(p.SelectedBeams);
    EXPECT_EQ(taken.size(), 2u);
    p.CollectBeamsInRectangle(false);
    EXPECT_EQ(p.SelectedBeams.size(), 1u);
}

TEST(CBEDSpotPane, RectangleSnapsOntoASpotOrBetweenTheTwoNearest)
{
    TPane pane(5, 5, 1.0f, 0.03f);
    TRecipLattice& p = *pane.pattern;
    pane.Paint();
    const TReflection& x = pane.At(int(p.xaxisH), int(p.xaxisK), int(p.xaxisL));
    // Centre on the spot (inside its disk): centred on it.
    QRectF r(x.x - 20 + 3, x.y - 10 - 2, 40, 20);
    p.SnapApertureToSpots(r);
    EXPECT_EQ(r, QRectF(x.x - 20, x.y - 10, 40, 20));
    EXPECT_EQ(p.apertureRect, r);
    // Between the origin and the x-axis spot, nearer the origin: their midpoint, origin named first.
    const int gap = x.x - 256;
    r = QRectF(256 + gap / 3 - 10, 256 - 10, 20, 20);
    p.SnapApertureToSpots(r);
    EXPECT_EQ(r, QRectF((256 + x.x) / 2 - 10, 256 - 10, 20, 20));
    EXPECT_EQ(p.InfoMessage(), QStringLiteral("Between [0,0,0] & [%1,%2,%3]")
                                   .arg(int(p.xaxisH)).arg(int(p.xaxisK)).arg(int(p.xaxisL)));
}

TEST(CBEDSpotPane, ApertureCornersComeBackAsTheRecordGaveThem)
{
    TPane pane(5, 5, 0.75f, 0.1f);
    const double area[8] = {-0.3, 0.2, 0.4, 0.2, -0.3, -0.5, 0.4, -0.5};
    pane.record.gMaxDisplay = 0.75f;
    std::copy(area, area + 8, pane.record.imageArea);
    TRecipLattice p(*pane.holder.crystal, pane.record, QRect(0, 0, 512, 512));
    double corners[8];
    p.GetApertureCorners(corners);
    const double pixel = 1.5 / 512;
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(corners[i], area[i], pixel) << i;
    // A click on a spot makes it the x-axis.
    QImage image(512, 512, QImage::Format_RGB32);
    QPainter painter(&image);
    p.DrawCBEDSpotPattern(&painter, QRect(0, 0, 512, 512));
    const TReflection* other = nullptr;
    for (const TReflection& r : p.reflections)
        if (r.drawn && r.l == 0 && r.h == 1 && r.k == 1)
            other = &r;
    ASSERT_NE(other, nullptr);
    p.SetXAxisAtPoint(other->x, other->y);
    EXPECT_EQ(p.xaxisH, 1);
    EXPECT_EQ(p.xaxisK, 1);
    double s[3];
    p.ReflectionToScreen(1, 1, 0, s);
    EXPECT_NEAR(s[1], 0, 1e-6);
    EXPECT_GT(s[0], 0);
}

// Atoms of occupancy 0 scatter nothing: every |Vg| is 0, the grey scale has no
// range, and only the origin is drawn.
TEST(CBEDSpotPane, ACrystalThatScattersNothingShowsOnlyTheOrigin)
{
    TPane pane(5, 5, 1.0f, 0.05f, "1 Cu 0 0 0 0.0 0.0");
    ASSERT_TRUE(pane.holder.crystal);
    TRecipLattice& p = *pane.pattern;
    EXPECT_EQ(p.maxStructureFactor, 0.0f);
    pane.Paint();
    int drawn = 0;
    for (const TReflection& r : p.reflections)
        if (r.drawn) {
            ++drawn;
            EXPECT_EQ(std::make_tuple(r.h, r.k, r.l), std::make_tuple(0, 0, 0));
        }
    EXPECT_EQ(drawn, 1);
    p.apertureRect = QRectF(0, 0, 512, 512);
    p.CollectBeamsInRectangle(true);
    EXPECT_EQ(Beams(p), (std::set<std::tuple<int, int, int>>{{0, 0, 0}}));
}
