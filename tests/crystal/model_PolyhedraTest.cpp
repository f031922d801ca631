// Coordination polyhedra and planes: the faces of a tetrahedron and an
// octahedron against faces worked out here, the corner order of a section
// polygon, and which atoms of real structures get polyhedra.
#include "crystal/model/AtFile.h"
#include "crystal/model/AtomTypes.h"
#include "crystal/model/BondList.h"
#include "crystal/model/TCoordinationShape.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TPlane.h"
#include "crystal/model/TStructureFileRecord.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace polyhedra_test {

using Triple = std::set<int>;

int VertexIndex(const TCoordinationShape& s, const FPoint3D& p)
{
    for (std::size_t i = 0; i < s.vertices.size(); ++i) {
        const TVertex& v = s.vertices[i];
        if (std::fabs(v.x - p.x) < 1e-9 && std::fabs(v.y - p.y) < 1e-9 && std::fabs(v.z - p.z) < 1e-9)
            return int(i);
    }
    return -1;
}

std::set<Triple> FaceSets(const TCoordinationShape& s)
{
    std::set<Triple> out;
    for (const auto& f : s.faces) {
        Triple t;
        for (const FPoint3D& c : f->corners)
            t.insert(VertexIndex(s, c));
        out.insert(t);
    }
    return out;
}

// Every edge of the faces shared by exactly two faces: a closed surface.
void ExpectClosedSurface(const TCoordinationShape& s, std::size_t edges)
{
    std::map<std::pair<int, int>, int> count;
    for (const auto& f : s.faces) {
        const std::size_t n = f->corners.size();
        for (std::size_t i = 0; i < n; ++i) {
            int a = VertexIndex(s, f->corners[i]), b = VertexIndex(s, f->corners[(i + 1) % n]);
            count[{std::min(a, b), std::max(a, b)}]++;
        }
    }
    EXPECT_EQ(count.size(), edges);
    for (const auto& [edge, n] : count)
        EXPECT_EQ(n, 2) << edge.first << "-" << edge.second;
}

// After a paint every face's stored normal is a unit vector pointing away from the shape's centre.
void ExpectOutwardNormals(TCoordinationShape& s)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    QPainter painter(&image);
    s.Draw(&painter);
    FPoint3D centre;
    for (const TVertex& v : s.vertices)
        centre += FPoint3D{v.x, v.y, v.z};
    const double n = double(s.vertices.size());
    centre = {centre.x / n, centre.y / n, centre.z / n};
    for (const auto& f : s.faces) {
        ASSERT_TRUE(f->normalValid);
        FPoint3D m;
        for (const FPoint3D& c : f->corners)
            m += c;
        m = {m.x / 3 - centre.x, m.y / 3 - centre.y, m.z / 3 - centre.z};
        const TVector& u = f->normal;
        EXPECT_NEAR(std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z), 1.0, 1e-9);
        EXPECT_GT(u.x * m.x + u.y * m.y + u.z * m.z, 0.0);
    }
}

TCoordinationShape ShapeOf(std::initializer_list<TVertex> vertices)
{
    TCoordinationShape s(nullptr);
    for (const TVertex& v : vertices)
        s.AddVertex(v);
    s.BuildFaces();
    return s;
}

TEST(CoordinationShape, TetrahedronFacesAreTheFourTriplesInOrder)
{
    TCoordinationShape s = ShapeOf({{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}});
    ASSERT_EQ(s.faces.size(), 4u);
    const int expected[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 2, 3}};
    for (int f = 0; f < 4; ++f)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(VertexIndex(s, s.faces[std::size_t(f)]->corners[std::size_t(c)]), expected[f][c]);
    ExpectClosedSurface(s, 6);
    ExpectOutwardNormals(s);
}

// An octahedron's faces take one vertex from each opposite pair: 2 x 2 x 2 triples.
std::set<Triple> OctahedronFaces()
{
    std::set<Triple> out;
    for (int x : {0, 1})
        for (int y : {2, 3})
            for (int z : {4, 5})
                out.insert({x, y, z});
    return out;
}

TEST(CoordinationShape, OctahedraOfDifferentShapesGetTheEightFacesAndTheRightApex)
{
    struct Case {
        const char* name;
        double ax, by, cz; // half-lengths along the three pair axes (+a, -a, +b, -b, +c, -c)
        int apex;
    } cases[] = {
        {"regular", 1.0, 1.0, 1.0, 0},
        {"compressed along c", 1.0, 1.0, 0.8, 4}, // the first of two short bonds
        {"elongated along b", 1.0, 1.3, 1.0, 2},  // the first longest bond
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TCoordinationShape s =
            ShapeOf({{k.ax, 0, 0}, {-k.ax, 0, 0}, {0, k.by, 0}, {0, -k.by, 0}, {0, 0, k.cz}, {0, 0, -k.cz}});
        ASSERT_EQ(s.faces.size(), 8u);
        EXPECT_EQ(FaceSets(s), OctahedronFaces());
        // The first four faces turn about the apex, the last four about its opposite.
        for (int f = 0; f < 8; ++f)
            EXPECT_EQ(VertexIndex(s, s.faces[std::size_t(f)]->corners[0]), f < 4 ? k.apex : (k.apex ^ 1));
        ExpectClosedSurface(s, 12);
        ExpectOutwardNormals(s);
    }
}

TEST(CoordinationShape, OtherCountsHaveNoFacesAndCopiesKeepFaces)
{
    TCoordinationShape five = ShapeOf({{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}});
    EXPECT_TRUE(five.faces.empty());
    EXPECT_TRUE(five.built);
    QImage image(8, 8, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setBrush(Qt::green);
    five.Draw(&painter);
    EXPECT_EQ(painter.brush().color(), QColor(Qt::green));

    TCoordinationShape tetra = ShapeOf({{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}});
    tetra.SetPosition(0.5f, 0.5f, 0.5f);
    tetra.SetCentralAtom(14, "Si1");
    tetra.SetCentralAtom(14, nullptr);
    EXPECT_STREQ(tetra.label, "Si1");
    TCoordinationShape copy(tetra);
    EXPECT_EQ(copy.faces.size(), 4u);
    EXPECT_EQ(copy.position.x, 0.0);
    copy.BuildFaces();
    EXPECT_EQ(copy.faces.size(), 4u);
}

// The six points where (111) through the cube centre cuts the edges, in right-handed order about (1,1,1).
std::vector<FPoint3D> Hexagon111()
{
    return {{1, 0.5, 0}, {0.5, 1, 0}, {0, 1, 0.5}, {0, 0.5, 1}, {0.5, 0, 1}, {1, 0, 0.5}};
}

TEST(Plane, CornersSortRightHandedFromTheFirst)
{
    const std::vector<FPoint3D> sorted = Hexagon111();
    // Right-handed about n: each step turns positively.
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const FPoint3D& a = sorted[i];
        const FPoint3D& b = sorted[(i + 1) % sorted.size()];
        const FPoint3D u{a.x - 0.5, a.y - 0.5, a.z - 0.5}, v{b.x - 0.5, b.y - 0.5, b.z - 0.5};
        ASSERT_GT((u.y * v.z - u.z * v.y) + (u.z * v.x - u.x * v.z) + (u.x * v.y - u.y * v.x), 0.0);
    }
    for (const std::vector<int>& order : {std::vector<int>{0, 3, 5, 1, 4, 2}, std::vector<int>{0, 1, 2, 3, 4, 5},
                                          std::vector<int>{0, 5, 4, 3, 2, 1}}) {
        TPlane plane;
        plane.normal = {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 0};
        for (int i : order)
            plane.AddCorner(sorted[std::size_t(i)]);
        plane.SortCorners();
        ASSERT_EQ(plane.corners.size(), 6u);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_NEAR(plane.corners[i].x, sorted[i].x, 1e-12);
            EXPECT_NEAR(plane.corners[i].y, sorted[i].y, 1e-12);
            EXPECT_NEAR(plane.corners[i].z, sorted[i].z, 1e-12);
        }
        // Foot: the point of the plane x + y + z = 1.5 nearest the origin.
        EXPECT_NEAR(plane.foot.x, 0.5, 1e-6);
        EXPECT_NEAR(PointPlaneDistance3D({1, 1, 1}, plane), 1.5 / std::sqrt(3.0), 1e-6);
        EXPECT_NEAR(PointPlaneDistance3D({0, 0, 0}, plane), -1.5 / std::sqrt(3.0), 1e-6);
        EXPECT_NEAR(PointPlaneDistance3D({1, 0.5, 0}, plane), 0.0, 1e-6);
    }
}

TEST(Plane, RepeatedCornersAreMergedAndDegenerateInputKeepsItsOrder)
{
    // (111) through the corner (1,0,0): three cube edges meet there and each gives the same point.
    std::vector<FPoint3D> pts{{1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {1, 1e-9, 0}};
    SortCornersAboutNormal(pts, {1, 1, 1});
    ASSERT_EQ(pts.size(), 3u);
    for (const FPoint3D& p : pts)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    std::vector<FPoint3D> line{{0, 0, 0}, {1, 0, 0}};
    SortCornersAboutNormal(line, {0, 0, 0});
    EXPECT_EQ(line.size(), 2u);
    EXPECT_EQ(line[1].x, 1.0);
}

class CrystalPolyhedra : public ::testing::Test {
protected:
    void SetUp() override { LoadCovalentRadii(); }
    void TearDown() override { ResetElementTables(); }

    static std::unique_ptr<TCrystal> Open(const char* name)
    {
        TStructureFileRecord record(false);
        EXPECT_TRUE(ReadAtDocumentFile(QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/") + name, record));
        auto crystal = std::make_unique<TCrystal>(&record);
        crystal->SetNumberOfUnitCells(2, 2, 2);
        crystal->BuildModel();
        return crystal;
    }

    // Shown polyhedra by (centre, ligand, vertex count).
    static std::multiset<std::tuple<int, int, int>> Shown(const TCrystal& x)
    {
        std::multiset<std::tuple<int, int, int>> out;
        for (int i = 0; i < x.atomCount; ++i)
            if (const TCoordinationShape* s = x.atoms[i].shape; s && s->shown)
                out.insert({s->centralAtomicNumber, s->ligandAtomicNumber, int(s->vertices.size())});
        return out;
    }
};

TEST_F(CrystalPolyhedra, PerovskiteShowsTiO6OctahedraOnly)
{
    auto x = Open("SrTiO3.at");
    ASSERT_EQ(x->atomCount, 5);
    x->BuildCoordinationShapes();
    EXPECT_EQ(Shown(*x), (std::multiset<std::tuple<int, int, int>>{{22, 8, 6}}));
    // The six oxygens sit at a/2 along the axes.
    for (int i = 0; i < x->atomCount; ++i)
        if (const TCoordinationShape* s = x->atoms[i].shape; s && s->centralAtomicNumber == 22)
            for (const TVertex& v : s->vertices)
                EXPECT_NEAR(std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z), 0.5, 1e-9);
    // Built once: the same shapes after a second call, and the drawn atoms carry copies.
    const TCoordinationShape* first = x->atoms[1].shape;
    x->BuildCoordinationShapes();
    EXPECT_EQ(x->atoms[1].shape, first);
    EXPECT_EQ(x->polyhedraStyles.size(), 1u);
}

TEST_F(CrystalPolyhedra, RockSaltGivesOctahedraAroundBothIons)
{
    auto x = Open("NaCl.at");
    ASSERT_EQ(x->atomCount, 8);
    x->BuildCoordinationShapes();
    std::multiset<std::tuple<int, int, int>> expected;
    for (int i = 0; i < 4; ++i) {
        expected.insert({11, 17, 6});
        expected.insert({17, 11, 6});
    }
    EXPECT_EQ(Shown(*x), expected);
    EXPECT_EQ(x->polyhedraStyles.size(), 2u);
}

TEST_F(CrystalPolyhedra, DrawnPolyhedraChangeThePicture)
{
    auto x = Open("SrTiO3.at");
    const QRect rect(0, 0, 200, 200);
    x->SetDisplayRect(rect);
    x->FitDisplayRect(rect);
    x->BuildModel();
    auto paint = [&] {
        QImage image(rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        x->Draw(&painter);
        return image;
    };
    const QImage plain = paint();
    x->showPolyhedra = true;
    x->BuildCoordinationShapes();
    const QImage withShapes = paint();
    EXPECT_NE(plain, withShapes);
}

// The polyhedra follow the enabled bond rules: with every rule switched off
// no atom has ligands, with them on Ti has its oxygen octahedron.
TEST_F(CrystalPolyhedra, OnlyEnabledBondRulesReachTheLigands)
{
    auto on = Open("SrTiO3.at");
    on->BuildCoordinationShapes();
    EXPECT_EQ(Shown(*on), (std::multiset<std::tuple<int, int, int>>{{22, 8, 6}}));
    auto off = Open("SrTiO3.at");
    off->ComputeBonds();
    ASSERT_GT(CountBonds(off->bonds), 0);
    for (int i = 0; i < CountBonds(off->bonds); ++i)
        GetBond(off->bonds, i)->enabled = false;
    off->BuildCoordinationShapes();
    EXPECT_TRUE(Shown(*off).empty());
}

// On a turned crystal the flat picture shows the faces that look toward the
// viewer (nearer atoms have the larger view depth and are painted last), each
// lit by 0.6 + 0.4 n.L with L = (-1.3, 0.7, 4) and n its outward screen normal.
TEST_F(CrystalPolyhedra, FlatPictureShowsTheNearFacesLitByTheirNormals)
{
    auto x = Open("SrTiO3.at");
    const QRect rect(0, 0, 400, 400);
    x->FitDisplayRect(rect);
    x->RotateAboutAxis(1, 35.0f);
    x->RotateAboutAxis(0, 20.0f);
    x->BuildCoordinationShapes();
    const TCoordinationShape* built = nullptr;
    for (int i = 0; i < x->atomCount; ++i)
        if (x->atoms[i].shape && x->atoms[i].shape->centralAtomicNumber == 22)
            built = x->atoms[i].shape;
    ASSERT_TRUE(built);
    TCoordinationShape shape(*built);
    shape.color = {1.0f, 0.8f, 0.5f, 1.0f};
    shape.opacity = 1.0f;
    shape.SetPosition(0.5f, 0.5f, 0.5f);
    QImage image(rect.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        shape.Draw(&painter);
    }
    auto outward = [&](auto convert, const TPlane& f) {
        FPoint3D centre;
        for (const TVertex& v : shape.vertices)
            centre += convert(FPoint3D{0.5 + v.x, 0.5 + v.y, 0.5 + v.z});
        centre = {centre.x / 6, centre.y / 6, centre.z / 6};
        FPoint3D p[3];
        for (int i = 0; i < 3; ++i) {
            const FPoint3D& c = f.corners[std::size_t(i)];
            p[i] = convert(FPoint3D{0.5 + c.x, 0.5 + c.y, 0.5 + c.z});
        }
        const double u[3] = {p[1].x - p[0].x, p[1].y - p[0].y, p[1].z - p[0].z};
        const double w[3] = {p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
        double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const double away = (p[0].x - centre.x) * n[0] + (p[0].y - centre.y) * n[1] + (p[0].z - centre.z) * n[2];
        for (double& c : n)
            c *= (away < 0 ? -1.0 : 1.0) / length;
        return std::array<double, 3>{n[0], n[1], n[2]};
    };
    auto toView = [&](FPoint3D p) { return x->FractionalToViewPoint(p); };
    auto toScreen = [&](FPoint3D p) { return x->FractionalToScreenPoint(p); };
    const double L[3] = {-1.3 / std::sqrt(18.18), 0.7 / std::sqrt(18.18), 4.0 / std::sqrt(18.18)};
    int front = 0;
    for (const auto& f : shape.faces) {
        const double viewZ = outward(toView, *f)[2];
        ASSERT_GT(std::fabs(viewZ), 1e-3) << "a face seen edge on";
        EXPECT_EQ(f->facing, viewZ > 0.0);
        if (!f->facing)
            continue;
        ++front;
        const std::array<double, 3> n = outward(toScreen, *f);
        const double lit = 0.6 + 0.4 * (n[0] * L[0] + n[1] * L[1] + n[2] * L[2]);
        double cx = 0, cy = 0;
        for (const FPoint3D& c : f->corners) {
            const FPoint3D s = toScreen(FPoint3D{0.5 + c.x, 0.5 + c.y, 0.5 + c.z});
            cx += s.x / 3;
            cy += s.y / 3;
        }
        const QColor seen = image.pixelColor(int(cx), int(cy));
        EXPECT_NEAR(seen.redF(), lit, 0.01);
        EXPECT_NEAR(seen.greenF(), 0.8 * lit, 0.01);
        EXPECT_NEAR(seen.blueF(), 0.5 * lit, 0.01);
    }
    // Opposite faces of an octahedron are parallel: half of them face the viewer.
    EXPECT_EQ(front, 4);
}

// A copy shown in a window of its own turns on its own: every polyhedron's
// centre (the mean of its corners, projected as the copy draws it) sits on
// its atom's drawn place, as it does in the source before the turn.
TEST_F(CrystalPolyhedra, ACopysPolyhedraTurnWithItsAtoms)
{
    auto x = Open("SrTiO3.at");
    const QRect rect(0, 0, 300, 300);
    x->SetDisplayRect(rect);
    x->FitDisplayRect(rect);
    x->showPolyhedra = true;
    x->BuildCoordinationShapes();
    x->BuildModel();
    std::unique_ptr<TCrystal> copy(x->Clone());
    copy->RotateAboutAxis(1, 35.0f);
    copy->RotateAboutAxis(0, 20.0f);
    int checked = 0;
    for (int j = 0; j < copy->projectedAtomCount; ++j) {
        const TProjectedAtom& p = copy->projectedAtoms[j];
        const TCoordinationShape* shape = p.index >= 0 && p.index < copy->atomCount ? copy->atoms[p.index].shape : nullptr;
        if (!shape || !shape->shown || !shape->crystal)
            continue;
        double cx = 0, cy = 0;
        for (const TVertex& v : shape->vertices) {
            const FPoint3D s = shape->crystal->FractionalToScreenPoint({p.atom.x + v.x, p.atom.y + v.y, p.atom.z + v.z});
            cx += s.x / double(shape->vertices.size());
            cy += s.y / double(shape->vertices.size());
        }
        EXPECT_NEAR(cx, p.screenX, 1.0) << "atom " << p.index;
        EXPECT_NEAR(cy, p.screenY, 1.0) << "atom " << p.index;
        ++checked;
    }
    EXPECT_GT(checked, 0) << "the copy draws no polyhedra";
    EXPECT_EQ(copy->polyhedraStyles.size(), x->polyhedraStyles.size());
}

// Ti at the corner of a 4 A cube has six O at 2.0 A (edge midpoints) and four
// N at 1.73 A (tetrahedral sites). The bond rules are taken as groups in list
// order, consecutive rules of one pair joined, each with its own reach; the
// last group that gives a shape decides the one shown.
TEST_F(CrystalPolyhedra, BondGroupsInListOrderDecideTheShape)
{
    const QByteArray text = "cell with two shells\n1\n4 4 4 90 90 90\n2 0\n0 0 1\n1 1 0 0 0\n8 3\n"
                            "1 Ti 0 0 0 0.5 1\n"
                            "2 O 0.5 0 0 0.5 1\n2 O 0 0.5 0 0.5 1\n2 O 0 0 0.5 0.5 1\n"
                            "3 N 0.25 0.25 0.25 0.5 1\n3 N 0.75 0.75 0.25 0.5 1\n"
                            "3 N 0.75 0.25 0.75 0.5 1\n3 N 0.25 0.75 0.75 0.5 1\n"
                            "CM300 0.6 20 0.2\n300\n0 0\n100\nNO\n-600\n2 0\n 0 0 0 0\nx,y,z\n";
    struct Rule {
        short ligand;
        float longest;
    };
    struct Row {
        std::vector<Rule> rules;
        std::tuple<int, int, int> shown;
    };
    const Row rows[] = {
        {{{7, 1.8f}, {8, 2.0f}}, {22, 8, 6}},
        {{{8, 2.0f}, {7, 1.8f}}, {22, 7, 4}},
        // A Ti-O rule too short for the oxygens, then one long enough.
        {{{8, 1.5f}, {7, 1.8f}, {8, 2.0f}}, {22, 8, 6}},
        // Rules of one pair apart in the list are groups of their own.
        {{{8, 2.0f}, {7, 1.8f}, {8, 1.5f}}, {22, 7, 4}},
    };
    for (const Row& row : rows) {
        TStructureFileRecord record(false);
        ASSERT_TRUE(ParseAtText(text, record, TAtReaderKind::Record));
        TCrystal x(&record);
        ASSERT_EQ(x.atomCount, 8);
        ResetBondList(x.bonds);
        for (const Rule& r : row.rules) {
            auto* b = new TBondData;
            b->element1 = 22;
            b->element2 = r.ligand;
            b->minDistance = 0.5f;
            b->maxDistance = r.longest;
            AddBond(x.bonds, b);
        }
        x.bondsComputed = true;
        x.BuildCoordinationShapes();
        EXPECT_EQ(Shown(x), (std::multiset<std::tuple<int, int, int>>{row.shown})) << row.rules.size();
    }
}

} // namespace polyhedra_test
