// Iso-surfaces by marching cubes against geometry made here: a distance-field
// sphere's enclosed volume and area against 4/3 pi r^3 and 4 pi r^2 with
// every edge shared by two triangles, at sizes that are and are not powers
// of two, every plane sampled once, the one-triangle case of a single low
// voxel, the case tables, the sampler's complex components and log values,
// and volumes without a surface (empty, constant, not-a-number, a value
// outside the data, too many triangles), each with its reason.
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "tomography/IsoSurface.h"
#include "tomography/MarchingCubesTables.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace isosurface_test {

std::unique_ptr<TImage3D> Volume(int nx, int ny, int nz, const std::function<float(int, int, int)>& value)
{
    auto v = std::make_unique<TImage3D>(nx, ny, nz, TArray3D::kReal);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                *v->GetData()->At(x, y, z) = value(x, y, z);
    return v;
}

std::vector<TIsoTriangle> Extract(const TImage3D& v, float iso, int step, QString* message = nullptr)
{
    TIsoSurfaceParameters p;
    p.isoValue = iso;
    p.samplingStep = step;
    TIsoTriangleList list;
    EXPECT_TRUE(ExtractIsoSurface(v, p, list, message));
    return list.triangles;
}

TEST(IsoSurface, CaseTablesFollowTheCornerAndEdgeNumbering)
{
    const int crossed[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (int c = 0; c < 256; ++c) {
        int bits = 0;
        for (int e = 0; e < 12; ++e)
            if (((c >> crossed[e][0]) & 1) != ((c >> crossed[e][1]) & 1))
                bits |= 1 << e;
        EXPECT_EQ(kMarchingCubesEdgeTable[c], bits) << c;
        for (int n = 0; n < 16 && kMarchingCubesTriangleTable[c][n] >= 0; ++n)
            EXPECT_TRUE(bits & (1 << kMarchingCubesTriangleTable[c][n])) << c;
    }
    const std::int8_t one[4] = {0, 8, 3, -1}, three[7] = {1, 8, 3, 9, 8, 1, -1};
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(kMarchingCubesTriangleTable[1][n], one[n]);
    for (int n = 0; n < 7; ++n)
        EXPECT_EQ(kMarchingCubesTriangleTable[3][n], three[n]);
}

TEST(IsoSurface, OneLowVoxelGivesOneTriangleOnItsThreeEdges)
{
    // 2 x 2 x 2, step 1: N = 2, h = 0.5; corners at 0.5 and 1.0 both sample
    // index 1, so only cell (0, 0, 0) has an inside corner.
    const auto v = Volume(2, 2, 2, [](int x, int y, int z) { return x + y + z == 0 ? 0.0f : 4.0f; });
    const auto triangles = Extract(*v, 1.0f, 1);
    ASSERT_EQ(triangles.size(), 1u);
    // Edges 0 (+x), 8 (+z) and 3 (from corner 3 down -y) at a quarter of the cell.
    const float expected[3][3] = {{0.125f, 0, 0}, {0, 0, 0.125f}, {0, 0.125f, 0}};
    for (int k = 0; k < 3; ++k)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(triangles[0].vertex[k].position[a], expected[k][a], 1e-6) << k << "," << a;
    // Normals point from higher to lower values: towards the low voxel.
    for (int k = 0; k < 3; ++k)
        EXPECT_LE(triangles[0].vertex[k].normal[0] + triangles[0].vertex[k].normal[1]
                      + triangles[0].vertex[k].normal[2],
                  0.0f);
    // A corner equal to the iso value counts as inside.
    EXPECT_EQ(Extract(*v, 0.0f, 1).size(), 1u);
}

TEST(IsoSurface, DistanceFieldSphereEnclosesItsVolumeAndArea)
{
    const int n = 128;
    const double r = 40.0, c = 63.7;
    const auto v = Volume(n, n, n, [&](int x, int y, int z) {
        return float(std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c)));
    });
    const auto triangles = Extract(*v, float(r), 1);
    ASSERT_GT(triangles.size(), 1000u);
    double volume = 0, area = 0, worstRadius = 0;
    // Each cell computes its vertices itself: a vertex is named by the grid
    // edge it lies on (two coordinates on the grid, the third between).
    std::map<std::tuple<long, long, long, int>, int> ids;
    auto id = [&](const TIsoVertex& p) {
        long g[3];
        int along = 3;
        for (int a = 0; a < 3; ++a) {
            const double q = double(p.position[a]) * n;
            if (std::fabs(q - std::round(q)) < 1e-3) {
                g[a] = std::lround(q);
            } else {
                g[a] = long(std::floor(q));
                along = a;
            }
        }
        return ids.emplace(std::make_tuple(g[0], g[1], g[2], along), int(ids.size())).first->second;
    };
    std::map<std::pair<int, int>, int> edges;
    for (const TIsoTriangle& t : triangles) {
        double p[3][3];
        for (int k = 0; k < 3; ++k) {
            for (int a = 0; a < 3; ++a)
                p[k][a] = t.vertex[k].position[a] * n - c; // voxels from the centre
            worstRadius = std::max(worstRadius, std::fabs(std::hypot(p[k][0], p[k][1], p[k][2]) - r));
        }
        const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const double w[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const double cross[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        area += 0.5 * std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
        volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0])
                   + p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]))
            / 6.0;
        const int a = id(t.vertex[0]), b = id(t.vertex[1]), d = id(t.vertex[2]);
        for (auto [x, y] : {std::pair{a, b}, std::pair{b, d}, std::pair{d, a}})
            ++edges[{std::min(x, y), std::max(x, y)}];
    }
    // The table's triangles all turn the same way: one sign for the whole surface.
    EXPECT_NEAR(std::fabs(volume), 4.0 / 3.0 * M_PI * r * r * r, 0.01 * 4.0 / 3.0 * M_PI * r * r * r);
    EXPECT_NEAR(area, 4 * M_PI * r * r, 0.01 * 4 * M_PI * r * r);
    EXPECT_LT(worstRadius, 1.0); // within one cell of the sphere
    int open = 0;
    for (const auto& [edge, count] : edges)
        if (count != 2)
            ++open;
    EXPECT_EQ(open, 0) << "of " << edges.size() << " edges";

    // A coarser step: N = 128 / 4 cells, the same sphere within a few percent.
    const auto coarse = Extract(*v, float(r), 4);
    EXPECT_LT(coarse.size(), triangles.size() / 8);
    EXPECT_GT(coarse.size(), triangles.size() / 32);
}

// The volume a surface encloses, in voxels (positions are fractions of the
// largest side m).
double EnclosedVoxels(const std::vector<TIsoTriangle>& triangles, int m)
{
    double volume = 0;
    for (const TIsoTriangle& t : triangles) {
        double p[3][3];
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 3; ++a)
                p[k][a] = t.vertex[k].position[a] * m;
        volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0])
                   + p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]))
            / 6.0;
    }
    return std::fabs(volume);
}

// A window starts at step 4 only where that leaves 64 cells or more along
// the longest side; a small volume gets a step it can carry, so that a
// sphere 6 voxels in radius in a 20^3 volume comes out whole (step 4 gives
// 5 cells: a fraction of it).
TEST(IsoSurface, DefaultStepFitsTheVolume)
{
    const struct {
        int nx, ny, nz, step;
    } sizes[] = {{20, 20, 20, 1}, {64, 64, 64, 1}, {127, 127, 127, 1}, {128, 128, 32, 2},
                 {200, 10, 10, 3}, {256, 256, 256, 4}, {16, 16, 1024, 4}};
    for (const auto& c : sizes) {
        TImage3D v(c.nx, c.ny, c.nz, TArray3D::kReal);
        EXPECT_EQ(DefaultIsoSurfaceSamplingStep(v), c.step) << c.nx << " x " << c.ny << " x " << c.nz;
        const std::array<int, 3> cells = IsoSurfaceCellsPerAxis(v, c.step);
        EXPECT_GE(*std::max_element(cells.begin(), cells.end()), std::min(64, std::max({c.nx, c.ny, c.nz})))
            << c.nx << " x " << c.ny << " x " << c.nz;
    }
    const double r = 6.0, c = 9.5, sphere = 4.0 / 3.0 * M_PI * r * r * r;
    const auto v = Volume(20, 20, 20, [&](int x, int y, int z) {
        return float(std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c)));
    });
    EXPECT_NEAR(EnclosedVoxels(Extract(*v, float(r), DefaultIsoSurfaceSamplingStep(*v)), 20), sphere, 0.05 * sphere);
    EXPECT_LT(EnclosedVoxels(Extract(*v, float(r), 4), 20), 0.8 * sphere);
}

TEST(IsoSurface, SamplerReadsComponentsLogValuesAndClampsToTheVolume)
{
    auto v = std::make_unique<TImage3D>(2, 1, 1, TArray3D::kComplex);
    float* d = v->GetData()->Data();
    d[0] = 3.0f, d[1] = 4.0f, d[2] = -1.0f, d[3] = 0.0f;
    const struct {
        int code;
        float first, second;
    } cases[] = {{0, 5.0f, 1.0f}, {1, std::atan2(4.0f, 3.0f), float(M_PI)}, {2, 25.0f, 1.0f},
                 {3, 3.0f, -1.0f}, {4, 4.0f, 0.0f}, {7, 4.0f, 0.0f}};
    for (const auto& c : cases) {
        const TIsoSurfaceSampler s(*v, c.code, false);
        EXPECT_FLOAT_EQ(s.Sample(0.2f, 0.0f, 0.0f), c.first) << c.code;
        EXPECT_FLOAT_EQ(s.Sample(0.7f, 0.5f, 0.5f), c.second) << c.code;
        // Outside the unit cube the nearest voxel inside is read.
        EXPECT_FLOAT_EQ(s.Sample(-3.0f, 2.0f, 9.0f), c.first) << c.code;
        EXPECT_FLOAT_EQ(s.Sample(1.0f, 0.0f, 0.0f), c.second) << c.code;
    }
    const TIsoSurfaceSampler log(*v, 3, true);
    EXPECT_FLOAT_EQ(log.Sample(0.0f, 0.0f, 0.0f), std::log(4.0f));
    EXPECT_FLOAT_EQ(log.Sample(0.9f, 0.0f, 0.0f), 0.0f); // negative values sample as 0

    EXPECT_FLOAT_EQ(EdgeCrossingFraction(1.0f, 3.0f, 1.5f), 0.25f);
    EXPECT_FLOAT_EQ(EdgeCrossingFraction(2.0f, 2.0f, 1.5f), 0.5f);
    const float diagonal[3] = {float(1 / std::sqrt(3.0)), float(1 / std::sqrt(3.0)), float(1 / std::sqrt(3.0))};
    const float zero[3] = {0, 0, 0}, down[3] = {0, -1, 0}, grey[3] = {0.5f, 0.5f, 0.5f};
    float rgb[3];
    ShadedSolidColor(diagonal, grey, rgb);
    EXPECT_NEAR(rgb[0], 0.5f * 0.65f, 1e-6);
    ShadedSolidColor(zero, grey, rgb);
    EXPECT_NEAR(rgb[1], 0.5f * 0.2f, 1e-6);
    NormalSpectrumColor(down, rgb);
    EXPECT_FLOAT_EQ(rgb[0], 0.5f);
    EXPECT_FLOAT_EQ(rgb[1], 0.0f);
    EXPECT_FLOAT_EQ(rgb[2], 0.5f);
    NormalSpectrumColor(zero, rgb);
    EXPECT_FLOAT_EQ(rgb[0] + rgb[1] + rgb[2], 0.0f);
}

TEST(IsoSurface, VolumesWithoutASurfaceAreToldWhy)
{
    const auto ramp = Volume(16, 8, 4, [](int x, int, int) { return float(x); });
    const auto flat = Volume(8, 8, 8, [](int, int, int) { return 2.0f; });
    const auto nothing = Volume(4, 4, 4, [](int, int, int) { return NAN; });
    // One low voxel that a step of 4 (nodes on voxels 0, 4, 8, 12) never samples.
    const auto dot = Volume(16, 16, 16, [](int x, int y, int z) { return x == 5 && y == 5 && z == 5 ? 0.0f : 1.0f; });
    const struct {
        const TImage3D* volume;
        float iso;
        int step;
        const char* message;
    } cases[] = {
        {ramp.get(), -1.0f, 1, "Every voxel lies above the iso value -1"},
        {ramp.get(), 100.0f, 1, "Every voxel lies at or below the iso value 100"},
        {ramp.get(), 15.0f, 1, "at or below"}, // equal to the largest value: every corner inside
        {ramp.get(), NAN, 1, "The iso value is not a number"},
        {flat.get(), 2.0f, 1, "has the value 2 everywhere"},
        {nothing.get(), 3.5f, 1, "no voxels that are numbers"},
        {dot.get(), 0.5f, 4, "smaller sampling step"},
    };
    for (const auto& c : cases) {
        TIsoSurfaceParameters p;
        p.isoValue = c.iso;
        p.samplingStep = c.step;
        TIsoTriangleList list;
        QString message;
        EXPECT_FALSE(ExtractIsoSurface(*c.volume, p, list, &message)) << c.message;
        EXPECT_TRUE(message.contains(QLatin1String(c.message))) << message.toStdString();
        EXPECT_TRUE(list.triangles.empty()) << c.message;
    }
    // The same low voxel on a grid that reaches it.
    EXPECT_FALSE(Extract(*dot, 0.5f, 1).empty());
    // The values the message names are the volume's own.
    TIsoSurfaceParameters p;
    p.isoValue = 20.0f;
    p.samplingStep = 1;
    TIsoTriangleList list;
    QString message;
    EXPECT_FALSE(ExtractIsoSurface(*ramp, p, list, &message));
    EXPECT_TRUE(message.contains(QLatin1String("from 0 to 15"))) << message.toStdString();

    // A step that gives no cells extracts nothing and is no error.
    for (int step : {0, -3, 17})
        EXPECT_TRUE(Extract(*ramp, 7.5f, step).empty()) << step;
    // 16 x 8 x 4 with step 4: 4 voxels per cell along every axis; an axis
    // shorter than the step still gets one cell.
    EXPECT_EQ(IsoSurfaceCellsPerAxis(*ramp, 4), (std::array<int, 3>{4, 2, 1}));
    EXPECT_EQ(IsoSurfaceCellsPerAxis(*ramp, 6), (std::array<int, 3>{2, 1, 1}));
    const auto a = Extract(*ramp, 7.5f, 1), b = Extract(*ramp, 7.5f, 1);
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(TIsoTriangle)), 0);

    p.isoValue = 7.5f;
    p.maxTriangles = 10;
    EXPECT_FALSE(ExtractIsoSurface(*ramp, p, list, &message));
    EXPECT_TRUE(message.contains(QLatin1String("larger sampling step"))) << message.toStdString();
    EXPECT_TRUE(list.triangles.empty());
}

// A voxel that is not a number counts as outside: the cells around it change,
// every other cell keeps its surface, and nothing placed is not a number.
TEST(IsoSurface, VoxelsThatAreNotNumbersCountAsOutside)
{
    const auto ramp = Volume(8, 8, 8, [](int x, int, int) { return float(x); });
    const auto holed = Volume(8, 8, 8, [](int x, int y, int z) { return x == 3 && y == 4 && z == 5 ? NAN : float(x); });
    const auto clean = Extract(*ramp, 3.5f, 1);
    QString message;
    const auto withHole = Extract(*holed, 3.5f, 1, &message);
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    // The hole's node is (3, 4, 5) / 8; the cells sharing it lie within one cell of it.
    const auto nearHole = [](const TIsoTriangle& t) {
        for (const TIsoVertex& v : t.vertex)
            if (std::fabs(v.position[1] - 0.5f) < 0.126f && std::fabs(v.position[2] - 0.625f) < 0.126f)
                return true;
        return false;
    };
    std::vector<std::array<float, 9>> far[2];
    int near[2] = {0, 0};
    const std::vector<TIsoTriangle>* lists[2] = {&clean, &withHole};
    for (int l = 0; l < 2; ++l)
        for (const TIsoTriangle& t : *lists[l]) {
            for (const TIsoVertex& v : t.vertex)
                for (int q = 0; q < 3; ++q) {
                    ASSERT_TRUE(std::isfinite(v.position[q]));
                    ASSERT_TRUE(std::isfinite(v.normal[q]));
                }
            if (nearHole(t)) {
                ++near[l];
                continue;
            }
            far[l].push_back({t.vertex[0].position[0], t.vertex[0].position[1], t.vertex[0].position[2],
                              t.vertex[1].position[0], t.vertex[1].position[1], t.vertex[1].position[2],
                              t.vertex[2].position[0], t.vertex[2].position[1], t.vertex[2].position[2]});
        }
    ASSERT_FALSE(far[0].empty());
    EXPECT_EQ(far[0], far[1]);
    // The inside corner turned outside bends the plane around it.
    EXPECT_GT(near[1], near[0]);
}

// A distance-field sphere of radius 0.3 n, off the voxel grid, at the step a
// window starts with: its area against 4 pi r^2 at sizes that are not
// powers of two as at those that are.
TEST(IsoSurface, SpheresKeepTheirAreaAtEverySize)
{
    for (int n : {100, 127, 128, 200}) {
        const double r = 0.3 * n, c = (n - 1) / 2.0 + 0.27;
        const auto v = Volume(n, n, n, [&](int x, int y, int z) {
            return float(std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c)));
        });
        const int step = DefaultIsoSurfaceSamplingStep(*v);
        const auto triangles = Extract(*v, float(r), step);
        ASSERT_GT(triangles.size(), 1000u) << n;
        double area = 0, worstRadius = 0;
        for (const TIsoTriangle& t : triangles) {
            double p[3][3];
            for (int k = 0; k < 3; ++k) {
                for (int a = 0; a < 3; ++a)
                    p[k][a] = double(t.vertex[k].position[a]) * n - c;
                worstRadius = std::max(worstRadius, std::fabs(std::hypot(p[k][0], p[k][1], p[k][2]) - r));
            }
            const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
            const double w[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
            area += 0.5 * std::hypot(u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]);
        }
        EXPECT_NEAR(area / (4 * M_PI * r * r), 1.0, 0.01) << n << " at step " << step;
        // The sampler reads the voxel a node falls in: up to one voxel short of
        // the node, and the vertex within one cell of the sphere.
        EXPECT_LT(worstRadius, step + 1.0) << n;
    }
}

// Slabs of alternating 0 and 1 along one axis (inside a small patch across
// it, 2 elsewhere): at step 1 the surface at 0.5 crosses between every two
// neighbouring planes, exactly half-way. A grid node that samples the plane
// before its own (the product n i (1/N) truncated in single precision) takes
// away the crossings on both sides of it.
TEST(IsoSurface, EveryPlaneIsSampledOnce)
{
    for (int n : {100, 127, 128, 200})
        for (int axis = 0; axis < 3; ++axis) {
            const auto v = Volume(n, n, n, [&](int x, int y, int z) {
                const int p[3] = {x, y, z};
                const int u = p[(axis + 1) % 3], w = p[(axis + 2) % 3];
                return u >= 10 && u < 13 && w >= 20 && w < 22 ? float(p[axis] % 2) : 2.0f;
            });
            std::vector<int> crossings(static_cast<std::size_t>(n), 0);
            int off = 0;
            for (const TIsoTriangle& t : Extract(*v, 0.5f, 1))
                for (const TIsoVertex& vertex : t.vertex) {
                    const double q = double(vertex.position[axis]) * n;
                    const double half = std::floor(q) + 0.5;
                    if (std::fabs(q - half) < 1e-3)
                        ++crossings[std::size_t(std::floor(q))];
                    else if (std::fabs(q - std::round(q)) > 1e-3)
                        ++off; // neither between two planes nor on one
                }
            EXPECT_EQ(off, 0) << n << " axis " << axis;
            int missing = 0;
            for (int m = 0; m + 1 < n; ++m)
                missing += crossings[std::size_t(m)] == 0;
            EXPECT_EQ(missing, 0) << n << " axis " << axis;
        }
}

// A distance-field sphere of radius 30 voxels in volumes whose sides
// differ: every axis is sampled at its own voxels, so at step 1 the area is
// 4 pi r^2 and the vertices lie on the sphere to a few thousandths of a
// voxel, as in a cube (one count of cells for every axis sampled a shorter
// axis unevenly: +3 to +23 % area, vertices a voxel off), and at the step a
// window starts with the area holds within 1 %.
TEST(IsoSurface, SpheresInVolumesOfUnequalSidesKeepTheirShape)
{
    const double r = 30.0;
    // At the window's step, voxels from the sphere a vertex may lie: a few
    // hundredths where the step divides every side; as in a cube of that
    // side, up to a voxel where the sphere reaches the last cell of a side
    // (its far corner samples the last voxel, one short of where it is
    // placed) or where the step does not divide a side (nodes fall up to a
    // voxel short of their place).
    const struct {
        int n[3];
        double worst;
    } sizes[] = {{{128, 96, 80}, 0.05}, {{100, 128, 128}, 0.05}, {{64, 128, 256}, 1.0}, {{200, 120, 100}, 1.0}};
    for (const auto& size : sizes) {
        const int* n = size.n;
        const double c[3] = {(n[0] - 1) / 2.0 + 0.27, (n[1] - 1) / 2.0 + 0.27, (n[2] - 1) / 2.0 + 0.27};
        const auto v = Volume(n[0], n[1], n[2], [&](int x, int y, int z) {
            return float(std::sqrt((x - c[0]) * (x - c[0]) + (y - c[1]) * (y - c[1]) + (z - c[2]) * (z - c[2])));
        });
        for (const int step : {1, DefaultIsoSurfaceSamplingStep(*v)}) {
            SCOPED_TRACE(testing::Message() << n[0] << " x " << n[1] << " x " << n[2] << " at step " << step);
            const auto triangles = Extract(*v, float(r), step);
            ASSERT_GT(triangles.size(), 500u);
            double area = 0, worstRadius = 0;
            for (const TIsoTriangle& t : triangles) {
                double p[3][3];
                for (int k = 0; k < 3; ++k) {
                    for (int a = 0; a < 3; ++a)
                        p[k][a] = double(t.vertex[k].position[a]) * n[a] - c[a]; // voxels from the centre
                    worstRadius = std::max(worstRadius, std::fabs(std::hypot(p[k][0], p[k][1], p[k][2]) - r));
                }
                const double u[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
                const double w[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
                area += 0.5 * std::hypot(u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]);
            }
            EXPECT_NEAR(area / (4 * M_PI * r * r), 1.0, step == 1 ? 0.002 : 0.01);
            EXPECT_LT(worstRadius, step == 1 ? 0.01 : size.worst);
        }
    }
}

} // namespace isosurface_test
