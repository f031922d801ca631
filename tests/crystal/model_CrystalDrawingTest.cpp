// Painting a crystal: where the drawn atoms of a known cell land along [001]
// and [110], and what a QPainter on an image shows there (element colours,
// depth order, cell outline).
#include "crystal/model/AtomTypes.h"
#include "crystal/model/BondList.h"
#include "crystal/model/TCoordinationShape.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <utility>

namespace {

// Element colours and radii come from the covalent-radius list the program reads at start-up.
class CrystalDrawing : public ::testing::Test {
protected:
    void SetUp() override { LoadCovalentRadii(); }
    void TearDown() override { ResetElementTables(); }
};

// Cubic 4 A P1 cell: Sr at the origin, Ti in the body centre, O at (0, 0, 1/2).
std::unique_ptr<TCrystal> SrTiOCell()
{
    const QByteArray t = "Quorel Structure File\n1\n4 4 4 90 90 90\n2.0 0\n0 0 1\n1 1 0 0 0\n3 3\n"
                         "1 Sr 0.000000 0.000000 0.000000 0.5 1\n"
                         "2 Ti 0.500000 0.500000 0.500000 0.5 1\n"
                         "3 O 0.000000 0.000000 0.500000 0.5 1\n"
                         "CM300 0.6 20 0.2 0 0 0 0 0 0 0 0 0 0.01 0 0 0.01\n300\n0 0\n100\nNO\n-600\n2 0\n 0 0 0 0\n"
                         "x,y,z\n";
    TStructureFileRecord rec(t, 0);
    EXPECT_TRUE(rec.readOk);
    return std::make_unique<TCrystal>(&rec);
}

void ViewAlong(TCrystal& x, double u, double v, double w, const QRect& rect)
{
    x.SetDisplayRect(rect);
    x.SetMagnification(1.0f);
    const double zone[4] = {u, v, w, 0};
    x.SetZoneAxis(zone);
    x.FitDisplayRect(rect);
}

// The drawn record of unit-cell position (fx, fy, fz), or null.
const TProjectedAtom* Drawn(const TCrystal& x, double fx, double fy, double fz)
{
    for (int i = 0; i < x.projectedAtomCount; ++i) {
        const TProjectedAtom& p = x.projectedAtoms[i];
        if (std::fabs(p.atom.x - fx) < 1e-6 && std::fabs(p.atom.y - fy) < 1e-6 && std::fabs(p.atom.z - fz) < 1e-6)
            return &p;
    }
    return nullptr;
}

double ScreenDistance(const TProjectedAtom* a, const TProjectedAtom* b)
{
    return std::hypot(a->screenX - b->screenX, a->screenY - b->screenY);
}

// The colour the structure file gave the element's atoms.
QColor ElementColour(const TCrystal& x, int Z)
{
    for (int i = 0; i < x.atomCount; ++i)
        if (x.atoms[i].atomicNumber == Z) {
            const TRGB16Color c = x.atoms[i].color;
            return QColor::fromRgbF(c.red / 65535.0f, c.green / 65535.0f, c.blue / 65535.0f);
        }
    ADD_FAILURE() << "no atom of Z = " << Z;
    return QColor();
}

bool Near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

QImage Paint(TCrystal& x, const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setBackground(Qt::white);
    x.Draw(&painter);
    painter.end();
    return image;
}

} // namespace

TEST_F(CrystalDrawing, ProjectionAlong001FitsTheCellIntoTheRectangle)
{
    auto x = SrTiOCell();
    ViewAlong(*x, 0, 0, 1, QRect(0, 0, 400, 300));
    // 4 A edges plus 2 A: min(400, 300) / 6 pixels per A.
    EXPECT_FLOAT_EQ(x->scale, 50.0f);
    struct Row {
        double f[3];
        double sx, sy;
    };
    // a to the right, b up the screen (screen y grows downwards).
    const Row rows[] = {
        {{0.5, 0.5, 0.5}, 200, 150}, {{0, 0, 0}, 100, 250}, {{1, 0, 0}, 300, 250},
        {{0, 1, 0}, 100, 50},        {{1, 1, 1}, 300, 50},  {{0, 0, 0.5}, 100, 250},
    };
    for (const Row& r : rows) {
        const TProjectedAtom* p = Drawn(*x, r.f[0], r.f[1], r.f[2]);
        ASSERT_TRUE(p) << r.f[0] << r.f[1] << r.f[2];
        EXPECT_NEAR(p->screenX, r.sx, 0.5) << r.f[0] << r.f[1] << r.f[2];
        EXPECT_NEAR(p->screenY, r.sy, 0.5) << r.f[0] << r.f[1] << r.f[2];
    }
    // The 8 Sr corners, 4 O edge atoms (two per c edge pair) and one Ti.
    EXPECT_EQ(x->projectedAtomCount, 8 + 4 + 1);
}

TEST_F(CrystalDrawing, AtomsWithinRoundingOfAFaceAreCopiedToTheFarFace)
{
    const QByteArray t = "Quorel Structure File\n1\n4 4 4 90 90 90\n2.0 0\n0 0 1\n1 1 0 0 0\n1 1\n"
                         "1 Cu 0.000001 0.500000 0.500000 0.5 1\n"
                         "CM300 0.6 20 0.2 0 0 0 0 0 0 0 0 0 0.01 0 0 0.01\n300\n0 0\n100\nNO\n-600\n2 0\n"
                         " 0 0 0 0\nx,y,z\n";
    TStructureFileRecord rec(t, 0);
    ASSERT_TRUE(rec.readOk);
    TCrystal x(&rec);
    ViewAlong(x, 0, 0, 1, QRect(0, 0, 400, 300));
    ASSERT_EQ(x.projectedAtomCount, 2);
    EXPECT_TRUE(Drawn(x, 0, 0.5, 0.5)) << "snapped onto the face";
    EXPECT_TRUE(Drawn(x, 1, 0.5, 0.5)) << "and drawn again on the far face";
}

TEST_F(CrystalDrawing, ProjectionAlong110)
{
    auto x = SrTiOCell();
    ViewAlong(*x, 1, 1, 0, QRect(0, 0, 500, 500));
    const double s = x->scale;
    const TProjectedAtom* o = Drawn(*x, 0, 0, 0);
    const TProjectedAtom* ab = Drawn(*x, 1, 1, 0);
    const TProjectedAtom* a = Drawn(*x, 1, 0, 0);
    const TProjectedAtom* b = Drawn(*x, 0, 1, 0);
    const TProjectedAtom* c = Drawn(*x, 0, 0, 1);
    const TProjectedAtom* ti = Drawn(*x, 0.5, 0.5, 0.5);
    ASSERT_TRUE(o && ab && a && b && c && ti);
    // [110] itself points at the viewer: its two ends fall on one pixel, 4 sqrt(2) A apart in depth.
    EXPECT_NEAR(ScreenDistance(o, ab), 0.0, 1.0);
    EXPECT_NEAR(std::fabs(o->viewZ - ab->viewZ), 4.0 * std::sqrt(2.0), 1e-6);
    // [1-10] and [001] lie in the picture: 4 sqrt(2) A and 4 A on the screen, at right angles.
    EXPECT_NEAR(ScreenDistance(a, b), 4.0 * std::sqrt(2.0) * s, 1.5);
    EXPECT_NEAR(ScreenDistance(o, c), 4.0 * s, 1.5);
    const double dot = (a->screenX - b->screenX) * (c->screenX - o->screenX) +
                       (a->screenY - b->screenY) * (c->screenY - o->screenY);
    EXPECT_NEAR(dot / (ScreenDistance(a, b) * ScreenDistance(o, c)), 0.0, 0.01);
    // The body centre projects half way up the c edge.
    EXPECT_NEAR(ti->screenX, 0.5 * (o->screenX + c->screenX), 1.0);
    EXPECT_NEAR(ti->screenY, 0.5 * (o->screenY + c->screenY), 1.0);
}

TEST_F(CrystalDrawing, FlatDiscsInElementColoursNearestOnTop)
{
    auto x = SrTiOCell();
    const QSize size(400, 300);
    ViewAlong(*x, 0, 0, 1, QRect(QPoint(0, 0), size));
    x->shadedAtoms = false;
    x->drawUnitCellOutline = false;
    ASSERT_FALSE(Near(ElementColour(*x, 22), ElementColour(*x, 38)));
    const QImage image = Paint(*x, size);
    // Body centre: Ti alone.
    EXPECT_TRUE(Near(image.pixelColor(200, 150), ElementColour(*x, 22))) << image.pixelColor(200, 150).name().toStdString();
    // At the corner Sr (z = 0, 1) and O (z = 1/2) overlap; the one nearest the viewer is painted last.
    const TProjectedAtom* top = nullptr;
    for (int i = 0; i < x->projectedAtomCount; ++i) {
        const TProjectedAtom& p = x->projectedAtoms[i];
        if (std::fabs(p.screenX - 100) < 0.5 && std::fabs(p.screenY - 250) < 0.5 && (!top || p.viewZ > top->viewZ))
            top = &p;
    }
    ASSERT_TRUE(top);
    EXPECT_TRUE(Near(image.pixelColor(102, 248), ElementColour(*x, top->atom.atomicNumber)));
    // Between the atoms the background stays, and nothing outlines the cell unless asked.
    EXPECT_EQ(image.pixelColor(150, 150), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(200, 250), QColor(Qt::white));

    x->drawUnitCellOutline = true;
    const QImage outlined = Paint(*x, size);
    EXPECT_LT(outlined.pixelColor(200, 250).lightness(), 100) << "bottom edge of the cell";
    EXPECT_LT(outlined.pixelColor(100, 150).lightness(), 100) << "left edge of the cell";
    EXPECT_EQ(outlined.pixelColor(150, 150), QColor(Qt::white));
}

TEST_F(CrystalDrawing, HiddenAndEmptyAtomsAreNotPainted)
{
    auto x = SrTiOCell();
    const QSize size(400, 300);
    ViewAlong(*x, 0, 0, 1, QRect(QPoint(0, 0), size));
    x->shadedAtoms = false;
    for (int i = 0; i < x->atomCount; ++i)
        if (x->atoms[i].atomicNumber == 22)
            x->atoms[i].occupancy = 0.0;
    for (int i = 0; i < x->projectedAtomCount; ++i)
        if (x->projectedAtoms[i].atom.atomicNumber == 22)
            x->projectedAtoms[i].atom.occupancy = 0.0;
    EXPECT_EQ(Paint(*x, size).pixelColor(200, 150), QColor(Qt::white)) << "zero occupancy";
    // Display state 5 hides an atom.
    auto y = SrTiOCell();
    ViewAlong(*y, 0, 0, 1, QRect(QPoint(0, 0), size));
    y->shadedAtoms = false;
    for (int i = 0; i < y->atomCount; ++i)
        if (y->atoms[i].atomicNumber == 22)
            y->atoms[i].state = 5;
    EXPECT_EQ(Paint(*y, size).pixelColor(200, 150), QColor(Qt::white)) << "hidden";
    // Shaded spheres still cover the disc with the element's hue.
    auto z = SrTiOCell();
    ViewAlong(*z, 0, 0, 1, QRect(QPoint(0, 0), size));
    EXPECT_NE(Paint(*z, size).pixelColor(200, 160), QColor(Qt::white));
}

namespace {

// A coordination polyhedron that counts how often it is drawn.
class CountingShape : public TCoordinationShape {
public:
    explicit CountingShape(TCrystal* crystal) : TCoordinationShape(crystal) {}
    void Draw(QPainter*) override { ++draws; }
    int draws = 0;
};

} // namespace

// With polyhedra shown, an atom's polyhedron is drawn whenever the atom is
// drawn, hidden (state 5) included, and not for an atom without marker or in a
// state of no meaning; such a state still gets its label. Wireframe shows the
// polyhedron instead of the atom.
TEST_F(CrystalDrawing, PolyhedronAndLabelFollowTheAtomsStateAndMarker)
{
    const QSize size(400, 300);
    const struct {
        const char* what;
        int state;
        float marker;
        int style;
        int draws;
        bool labelled;
    } cases[] = {
        {"plain", 0, 1.0f, 0, 1, true},          {"hidden", 5, 1.0f, 0, 1, false},
        {"no marker", 0, 0.0f, 0, 0, false},     {"state of no meaning", 7, 1.0f, 0, 0, true},
        {"outline only", 0, 0.5f, 0, 1, true},   {"wireframe", 0, 1.0f, 1, 1, false},
    };
    for (const auto& c : cases) {
        auto x = SrTiOCell();
        ViewAlong(*x, 0, 0, 1, QRect(QPoint(0, 0), size));
        x->shadedAtoms = false;
        x->drawUnitCellOutline = false;
        x->showPolyhedra = true;
        x->modelStyle = c.style;
        int ti = -1;
        for (int i = 0; i < x->atomCount; ++i)
            if (x->atoms[i].atomicNumber == 22)
                ti = i;
        ASSERT_GE(ti, 0);
        CountingShape shape(x.get());
        x->atoms[ti].shape = &shape;
        x->atoms[ti].state = c.state;
        int drawn = 0;
        for (int i = 0; i < x->projectedAtomCount; ++i)
            if (x->projectedAtoms[i].index == ti) {
                x->projectedAtoms[i].state = c.state;
                x->projectedAtoms[i].atom.state = c.state;
                x->projectedAtoms[i].atom.inclusion = c.marker;
                ++drawn;
            }
        ASSERT_EQ(drawn, 1) << c.what;
        x->drawLabels = false;
        const QImage plain = Paint(*x, size);
        EXPECT_EQ(shape.draws, c.draws) << c.what;
        x->drawLabels = true;
        const QImage labelled = Paint(*x, size);
        // Only the titanium atom's label can tell the two pictures apart near it.
        const QRect around(170, 110, 110, 80);
        const QImage near = plain.copy(around), nearLabelled = labelled.copy(around);
        EXPECT_EQ(near != nearLabelled, c.labelled) << c.what;
        x->atoms[ti].shape = nullptr;
    }
}

TEST_F(CrystalDrawing, BondsJoinAtomsInBothColours)
{
    auto x = SrTiOCell();
    const QSize size(400, 300);
    ViewAlong(*x, 1, 1, 0, QRect(QPoint(0, 0), size));
    x->shadedAtoms = false;
    x->drawUnitCellOutline = false;
    x->atomRadiusFactor = 0.1f;  // small discs leave the bond visible
    x->UpdateAtomPixelRadii();
    // Sr (0 0 0) to O (0 0 1/2) is 2 A.
    CreateBondList(x->bonds);
    auto* bond = new TBondData;
    bond->element1 = 38;
    bond->element2 = 8;
    bond->minDistance = 1.5f;
    bond->maxDistance = 2.5f;
    AddBond(x->bonds, bond);
    x->bondsComputed = true;
    x->showBonds = true;
    const TProjectedAtom* sr = Drawn(*x, 0, 0, 0);
    const TProjectedAtom* o = Drawn(*x, 0, 0, 0.5);
    ASSERT_TRUE(sr && o);
    const QImage image = Paint(*x, size);
    // A quarter of the way from Sr lies the Sr half; three quarters the O half.
    auto at = [&](double t) {
        return image.pixelColor(int(std::lround(sr->screenX + t * (o->screenX - sr->screenX))),
                                int(std::lround(sr->screenY + t * (o->screenY - sr->screenY))));
    };
    EXPECT_NE(at(0.3), QColor(Qt::white));
    EXPECT_NE(at(0.7), QColor(Qt::white));
    EXPECT_NE(at(0.3), at(0.7)) << "each half in its own atom's colour";
    x->showBonds = false;
    const QImage plain = Paint(*x, size);
    EXPECT_EQ(plain.pixelColor(int(std::lround(sr->screenX + 0.5 * (o->screenX - sr->screenX))),
                               int(std::lround(sr->screenY + 0.5 * (o->screenY - sr->screenY)))),
              QColor(Qt::white));
}

// A bond entry reaches half a percent past its longest length, not further.
TEST_F(CrystalDrawing, BondsReachHalfAPercentPastTheirLongestLength)
{
    const QSize size(400, 300);
    // Sr (0 0 0) to O (0 0 1/2) is 2 A.
    const struct {
        float stretch;  // 2 A over the entry's longest length
        bool drawn;
    } cases[] = {{1.0f, true}, {1.0045f, true}, {1.006f, false}};
    for (const auto& c : cases) {
        auto x = SrTiOCell();
        ViewAlong(*x, 1, 1, 0, QRect(QPoint(0, 0), size));
        x->shadedAtoms = false;
        x->drawUnitCellOutline = false;
        x->atomRadiusFactor = 0.1f;
        x->UpdateAtomPixelRadii();
        CreateBondList(x->bonds);
        auto* bond = new TBondData;
        bond->element1 = 38;
        bond->element2 = 8;
        bond->minDistance = 1.5f;
        bond->maxDistance = 2.0f / c.stretch;
        AddBond(x->bonds, bond);
        x->bondsComputed = true;
        x->showBonds = true;
        const TProjectedAtom* sr = Drawn(*x, 0, 0, 0);
        const TProjectedAtom* o = Drawn(*x, 0, 0, 0.5);
        ASSERT_TRUE(sr && o);
        const QImage image = Paint(*x, size);
        const QColor between = image.pixelColor(int(std::lround(sr->screenX + 0.3 * (o->screenX - sr->screenX))),
                                                int(std::lround(sr->screenY + 0.3 * (o->screenY - sr->screenY))));
        EXPECT_EQ(between != QColor(Qt::white), c.drawn) << c.stretch;
    }
}

// A cell edge joins two drawn atoms one cell step apart whose earlier end sits
// on whole coordinates; a coordinate counts as whole within a hundredth, which
// the small offsets of snapped or refined positions stay within.
TEST_F(CrystalDrawing, CellEdgesAcceptCoordinatesWithinAHundredthOfWhole)
{
    const QSize size(400, 300);
    const struct {
        double offset;
        bool edge;
    } cases[] = {{0.0, true}, {0.005, true}, {0.02, false}};
    for (const auto& c : cases) {
        auto x = SrTiOCell();
        ViewAlong(*x, 0, 0, 1, QRect(QPoint(0, 0), size));
        TProjectedAtom* a = const_cast<TProjectedAtom*>(Drawn(*x, 0, 0, 0));
        TProjectedAtom* b = const_cast<TProjectedAtom*>(Drawn(*x, 1, 0, 0));
        ASSERT_TRUE(a && b);
        if (a > b)
            std::swap(a, b);
        // Both ends moved alike along y: still one step apart.
        a->atom.y += c.offset;
        b->atom.y += c.offset;
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        x->DrawCellEdges(&painter, int(b - x->projectedAtoms));
        painter.end();
        const QPoint middle(int(std::lround(0.5 * (a->screenX + b->screenX))),
                            int(std::lround(0.5 * (a->screenY + b->screenY))));
        EXPECT_EQ(image.pixelColor(middle) == QColor(Qt::cyan), c.edge) << c.offset;
    }
}

// Neighbour bonds join each drawn atom to the drawn copies of its neighbour-slot
// partners that lie at a neighbour's distance; a copy of a partner elsewhere in
// the block (another face, another corner) gets no line.
TEST_F(CrystalDrawing, NeighbourBondsJoinOnlyCopiesAtANeighboursDistance)
{
    auto x = SrTiOCell();
    const QSize size(400, 300);
    ViewAlong(*x, 1, 0, 0, QRect(QPoint(0, 0), size));
    x->shadedAtoms = false;
    x->drawUnitCellOutline = false;
    x->atomRadiusFactor = 0.1f;
    x->UpdateAtomPixelRadii();
    x->ComputeNeighbourDistances();
    const TProjectedAtom* sr = Drawn(*x, 0, 0, 0);
    const TProjectedAtom* o = Drawn(*x, 0, 0, 0.5);
    const TProjectedAtom* farSr = Drawn(*x, 0, 1, 1);  // 4.47 A from that O: no neighbour
    ASSERT_TRUE(sr && o && farSr);
    auto at = [](const QImage& image, const TProjectedAtom* a, const TProjectedAtom* b, double t) {
        return image.pixelColor(int(std::lround(a->screenX + t * (b->screenX - a->screenX))),
                                int(std::lround(a->screenY + t * (b->screenY - a->screenY))));
    };
    const QImage plain = Paint(*x, size);
    EXPECT_EQ(at(plain, sr, o, 0.5), QColor(Qt::white));
    x->showNeighbourBonds = true;
    const QImage bonded = Paint(*x, size);
    // Sr-O (2 A): the Sr half in the colour of Sr, the O half in that of O.
    EXPECT_TRUE(Near(at(bonded, sr, o, 0.3), ElementColour(*x, 38)));
    EXPECT_TRUE(Near(at(bonded, sr, o, 0.7), ElementColour(*x, 8)));
    EXPECT_EQ(at(bonded, o, farSr, 0.5), QColor(Qt::white));
    // The bond list, when in use, draws instead.
    x->showBonds = true;
    x->bondsComputed = true;
    CreateBondList(x->bonds);
    const QImage listed = Paint(*x, size);
    EXPECT_EQ(at(listed, sr, o, 0.5), QColor(Qt::white));
}

namespace {

// An overlay that answers for a small square only.
class TSquareOverlay : public TObject {
public:
    explicit TSquareOverlay(QRect square) : fSquare(square) {}
    bool Contains(QPoint point) override { return fSquare.contains(point); }

private:
    QRect fSquare;
};

} // namespace

// A point counts as on the crystal when an atom is drawn there or when the
// reciprocal-lattice overlay drawn over it holds the point.
TEST_F(CrystalDrawing, ContainsAnAtomOrThePointOfItsOverlay)
{
    auto x = SrTiOCell();
    ViewAlong(*x, 0, 0, 1, QRect(0, 0, 400, 400));
    const TProjectedAtom* ti = Drawn(*x, 0.5, 0.5, 0.5);
    ASSERT_TRUE(ti);
    const QPoint onAtom(int(std::lround(ti->screenX)), int(std::lround(ti->screenY)));
    const QPoint empty(3, 3);
    EXPECT_TRUE(x->Contains(onAtom));
    EXPECT_FALSE(x->Contains(empty));
    x->reciprocalLattice = new TSquareOverlay(QRect(0, 0, 8, 8)); // the crystal owns it
    EXPECT_TRUE(x->Contains(empty));
    EXPECT_FALSE(x->Contains(QPoint(20, 3)));
    EXPECT_TRUE(x->Contains(onAtom));
}
