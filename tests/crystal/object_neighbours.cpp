#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "crystal/model/NeighbourGrid.h"

namespace {

struct Cell {
    double lattice[3][3];
    std::vector<double> frac;
};

Cell Cubic(double a, const std::vector<std::array<double, 3>>& sites)
{
    Cell c{{{a, 0, 0}, {0, a, 0}, {0, 0, a}}, {}};
    for (auto& s : sites)
        c.frac.insert(c.frac.end(), s.begin(), s.end());
    return c;
}

std::vector<std::array<double, 3>> Fcc(double ox, double oy, double oz)
{
    std::vector<std::array<double, 3>> out;
    const double t[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
    for (auto& v : t)
        out.push_back({std::fmod(v[0] + ox, 1.0), std::fmod(v[1] + oy, 1.0), std::fmod(v[2] + oz, 1.0)});
    return out;
}

Cell Silicon()
{
    auto s = Fcc(0, 0, 0);
    auto t = Fcc(0.25, 0.25, 0.25);
    s.insert(s.end(), t.begin(), t.end());
    return Cubic(5.431, s);
}

Cell RockSalt()
{
    auto s = Fcc(0, 0, 0);
    auto t = Fcc(0.5, 0, 0);
    s.insert(s.end(), t.begin(), t.end());
    return Cubic(5.64, s);
}

std::vector<double> NeighbourDistances(const TNeighbourGrid& g, int i)
{
    std::vector<double> d;
    g.ForEachNeighbour(i, [&](int, double r, double, double, double) { d.push_back(r); });
    std::sort(d.begin(), d.end());
    return d;
}

} // namespace

TEST(ObjectNeighbourGrid, KnownCoordinationAcrossCellFaces)
{
    struct Case { const char* name; Cell cell; double cutoff; size_t n; double d; };
    const Case cases[] = {
        {"Si", Silicon(), 2.6, 4, 5.431 * std::sqrt(3.0) / 4.0},
        {"NaCl", RockSalt(), 3.0, 6, 2.82},
    };
    for (const auto& c : cases) {
        const int n = int(c.cell.frac.size() / 3);
        TNeighbourGrid g(c.cell.lattice, c.cell.frac.data(), n, c.cutoff);
        ASSERT_TRUE(g.IsValid()) << c.name;
        for (int i = 0; i < n; ++i) {
            auto d = NeighbourDistances(g, i);
            ASSERT_EQ(d.size(), c.n) << c.name << " atom " << i;
            for (double r : d)
                EXPECT_NEAR(r, c.d, 1e-3) << c.name;
        }
        EXPECT_NEAR(g.ShortestDistance(), c.d, 1e-3) << c.name;
        EXPECT_NEAR(ShortestInteratomicDistance(c.cell.lattice, c.cell.frac.data(), n), c.d, 1e-3);
    }
    // Without images the conventional rock-salt cell gives each atom only 3 partners.
    Cell nacl = RockSalt();
    TNeighbourGrid open(nacl.lattice, nacl.frac.data(), 8, 3.0, false);
    EXPECT_EQ(NeighbourDistances(open, 0).size(), 3u);
}

TEST(ObjectNeighbourGrid, MatchesBruteForceInObliqueCell)
{
    // Triclinic cell, random atoms, coordinates partly outside [0, 1).
    const double lat[3][3] = {{4.1, 0, 0}, {1.3, 3.7, 0}, {-0.9, 1.1, 5.2}};
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-0.5, 1.5);
    const int n = 40;
    std::vector<double> f(3 * n);
    for (double& v : f)
        v = u(rng);
    for (double cutoff : {1.0, 2.5, 6.0, 11.0}) {
        TNeighbourGrid g(lat, f.data(), n, cutoff);
        ASSERT_TRUE(g.IsValid());
        for (int i = 0; i < n; ++i) {
            std::vector<double> brute;
            const int R = int(std::ceil(cutoff / 2.0)) + 2;
            for (int j = 0; j < n; ++j)
                for (int a = -R; a <= R; ++a)
                    for (int b = -R; b <= R; ++b)
                        for (int c = -R; c <= R; ++c) {
                            if (j == i && a == 0 && b == 0 && c == 0)
                                continue;
                            double df[3] = {f[3 * j] - f[3 * i] + a, f[3 * j + 1] - f[3 * i + 1] + b,
                                            f[3 * j + 2] - f[3 * i + 2] + c};
                            double r[3] = {0, 0, 0};
                            for (int k = 0; k < 3; ++k)
                                for (int m = 0; m < 3; ++m)
                                    r[m] += df[k] * lat[k][m];
                            double d = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
                            if (d < cutoff)
                                brute.push_back(d);
                        }
            std::sort(brute.begin(), brute.end());
            auto got = NeighbourDistances(g, i);
            ASSERT_EQ(got.size(), brute.size()) << "cutoff " << cutoff << " atom " << i;
            for (size_t k = 0; k < got.size(); ++k)
                EXPECT_NEAR(got[k], brute[k], 1e-9);
        }
    }
}

// The shortest distance, and which atom each neighbour is, against every pair
// and image written out: random triclinic cells of a few to a few hundred
// atoms, some dense enough that many bins hold several atoms.
TEST(ObjectNeighbourGrid, ShortestDistanceAndNeighbourIdentityMatchBruteForce)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-0.5, 1.5);
    struct Case {
        double lat[3][3];
        int n;
    };
    const Case cases[] = {{{{4.1, 0, 0}, {1.3, 3.7, 0}, {-0.9, 1.1, 5.2}}, 3},
                          {{{9.0, 0, 0}, {-2.5, 8.1, 0}, {1.7, -1.2, 7.3}}, 60},
                          {{{12.0, 0, 0}, {0, 11.0, 0}, {0, 0, 13.0}}, 300}};
    for (const Case& c : cases) {
        std::vector<double> f(3 * std::size_t(c.n));
        for (double& v : f)
            v = u(rng);
        auto imageDistance = [&](int i, int j, int a, int b, int k) {
            const double df[3] = {f[3 * j] - f[3 * i] + a, f[3 * j + 1] - f[3 * i + 1] + b,
                                  f[3 * j + 2] - f[3 * i + 2] + k};
            double r[3] = {0, 0, 0};
            for (int p = 0; p < 3; ++p)
                for (int m = 0; m < 3; ++m)
                    r[m] += df[p] * c.lat[p][m];
            return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
        };
        constexpr int R = 3;
        double brute = std::numeric_limits<double>::infinity();
        for (int i = 0; i < c.n; ++i)
            for (int j = 0; j < c.n; ++j)
                for (int a = -R; a <= R; ++a)
                    for (int b = -R; b <= R; ++b)
                        for (int k = -R; k <= R; ++k)
                            if (j != i || a != 0 || b != 0 || k != 0)
                                brute = std::min(brute, imageDistance(i, j, a, b, k));
        EXPECT_NEAR(ShortestInteratomicDistance(c.lat, f.data(), c.n), brute, 1e-9) << c.n << " atoms";

        // Each neighbour reported as j lies at the reported distance from some image of j.
        TNeighbourGrid g(c.lat, f.data(), c.n, 3.0);
        ASSERT_TRUE(g.IsValid());
        for (int i = 0; i < c.n; ++i)
            g.ForEachNeighbour(i, [&](int j, double d, double, double, double) {
                double nearest = std::numeric_limits<double>::infinity();
                for (int a = -R; a <= R; ++a)
                    for (int b = -R; b <= R; ++b)
                        for (int k = -R; k <= R; ++k)
                            nearest = std::min(nearest, std::fabs(imageDistance(i, j, a, b, k) - d));
                EXPECT_LT(nearest, 1e-9) << "atom " << i << " neighbour " << j;
            });
    }
}

TEST(ObjectNeighbourGrid, DegenerateInputs)
{
    const double lat[3][3] = {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}};
    const double one[3] = {0.999999, 0.0, 0.5};
    // A single atom meets its own images one edge away.
    EXPECT_NEAR(ShortestInteratomicDistance(lat, one, 1), 3.0, 1e-9);
    EXPECT_LT(ShortestInteratomicDistance(lat, one, 1, false), 0.0);
    EXPECT_LT(ShortestInteratomicDistance(lat, nullptr, 0), 0.0);
    // Two atoms just either side of a face are close through it.
    const double pair[6] = {0.01, 0.5, 0.5, 0.99, 0.5, 0.5};
    EXPECT_NEAR(ShortestInteratomicDistance(lat, pair, 2), 0.06, 1e-9);
    // Bad cut-off, flat cell or non-finite coordinates give an invalid grid, not a hang.
    EXPECT_FALSE(TNeighbourGrid(lat, pair, 2, 0.0).IsValid());
    EXPECT_FALSE(TNeighbourGrid(lat, pair, 2, std::nan("")).IsValid());
    const double flat[3][3] = {{3, 0, 0}, {0, 3, 0}, {3, 3, 0}};
    EXPECT_FALSE(TNeighbourGrid(flat, pair, 2, 1.0).IsValid());
    const double bad[3] = {std::nan(""), 0, 0};
    EXPECT_FALSE(TNeighbourGrid(lat, bad, 1, 1.0).IsValid());
    EXPECT_FALSE(TNeighbourGrid(lat, pair, 2, 1000.0).IsValid());
    // A cell 0.001 A thin along c would have each atom visit 6000 bins along c times
    // those around it in a and b; 0.03 A thin along b and c (a flat cell) 200 x 200.
    const double thin[3][3] = {{3, 0, 0}, {0, 3, 0}, {0, 0, 0.001}};
    EXPECT_FALSE(TNeighbourGrid(thin, pair, 2, 3.0).IsValid());
    const double flatter[3][3] = {{3, 0, 0}, {0, 0.03, 0}, {0, 0, 0.03}};
    EXPECT_FALSE(TNeighbourGrid(flatter, pair, 2, 3.0).IsValid());
    // Forty atoms in 3 x 3 x 0.5 A: each would meet 37000 atoms and images within 10 A.
    std::vector<double> crowd(120);
    for (int i = 0; i < 40; ++i) {
        crowd[3 * i] = (i % 7) / 7.0;
        crowd[3 * i + 1] = (i % 5) / 5.0;
        crowd[3 * i + 2] = 0.5;
    }
    const double slab[3][3] = {{3, 0, 0}, {0, 3, 0}, {0, 0, 0.5}};
    EXPECT_FALSE(TNeighbourGrid(slab, crowd.data(), 40, 10.0).IsValid());
    EXPECT_TRUE(TNeighbourGrid(slab, crowd.data(), 40, 3.0).IsValid());
    // Thin but not crowded still searches.
    EXPECT_TRUE(TNeighbourGrid(slab, pair, 2, 3.0).IsValid());
}

// One lattice in bases of its own that lean far over, as zone-axis cells of
// low-symmetry crystals do: every basis finds each atom's partners, images and
// distances as the plain basis does, brute force confirming the plain one. The
// last basis leans so far (a 3000 A edge over a 3 A thickness) that a search in
// it would cross a thousand cells on each side.
TEST(ObjectNeighbourGrid, ObliqueBasesOfOneLatticeFindWhatThePlainBasisFinds)
{
    struct Case {
        const char* name;
        double lat[3][3];
        int skew[3][3]; // rows: whole-number combinations of the plain rows, determinant +-1
        double cutoff;
    };
    const Case cases[] = {
        {"triclinic", {{4.1, 0, 0}, {1.3, 3.7, 0}, {-0.9, 1.1, 5.2}}, {{1, 0, 0}, {7, 1, 0}, {-5, 3, 1}}, 4.0},
        {"triclinic, left-handed", {{4.1, 0, 0}, {1.3, 3.7, 0}, {-0.9, 1.1, 5.2}}, {{0, 1, 0}, {1, 9, 0}, {13, -4, 1}},
         6.5},
        {"cubic, one edge 3000 A", {{3, 0, 0}, {0, 3, 0}, {0, 0, 3}}, {{1, 0, 0}, {0, 1, 0}, {1000, 0, 1}}, 3.5},
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    constexpr int n = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> plain(3 * n);
        for (double& v : plain)
            v = u(rng);
        // The skewed basis's rows, and each atom's fractional coordinates in it
        // (f' solves f' S = f, S the skew: a linear system per atom).
        double lat[3][3] = {};
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                for (int m = 0; m < 3; ++m)
                    lat[r][m] += c.skew[r][k] * c.lat[k][m];
        const auto& s = c.skew;
        const double det = s[0][0] * (s[1][1] * s[2][2] - s[1][2] * s[2][1]) -
                           s[0][1] * (s[1][0] * s[2][2] - s[1][2] * s[2][0]) +
                           s[0][2] * (s[1][0] * s[2][1] - s[1][1] * s[2][0]);
        ASSERT_EQ(std::fabs(det), 1.0);
        std::vector<double> skewed(3 * n);
        for (int i = 0; i < n; ++i) {
            const double* f = &plain[3 * std::size_t(i)];
            for (int col = 0; col < 3; ++col) {
                // Cramer's rule: column col of S replaced by f (S acts from the right).
                double m[3][3];
                for (int r = 0; r < 3; ++r)
                    for (int k = 0; k < 3; ++k)
                        m[r][k] = r == col ? f[k] : s[r][k];
                skewed[3 * std::size_t(i) + std::size_t(col)] =
                    (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0])) / det;
            }
        }
        const TNeighbourGrid reference(c.lat, plain.data(), n, c.cutoff);
        const TNeighbourGrid oblique(lat, skewed.data(), n, c.cutoff);
        ASSERT_TRUE(reference.IsValid());
        ASSERT_TRUE(oblique.IsValid());
        using Found = std::vector<std::array<double, 4>>; // partner, dx, dy, dz
        const auto found = [&](const TNeighbourGrid& g, int i) {
            Found out;
            g.ForEachNeighbour(i, [&](int j, double, double dx, double dy, double dz) {
                out.push_back({double(j), dx, dy, dz});
            });
            std::sort(out.begin(), out.end());
            return out;
        };
        std::size_t pairs = 0;
        for (int i = 0; i < n; ++i) {
            const Found want = found(reference, i), got = found(oblique, i);
            ASSERT_EQ(got.size(), want.size()) << "atom " << i;
            for (std::size_t k = 0; k < got.size(); ++k)
                for (int m = 0; m < 4; ++m)
                    EXPECT_NEAR(got[k][std::size_t(m)], want[k][std::size_t(m)], 1e-9) << "atom " << i;
            pairs += want.size();
            // The plain basis against every image within three cells.
            std::size_t brute = 0;
            for (int j = 0; j < n; ++j)
                for (int a = -3; a <= 3; ++a)
                    for (int b = -3; b <= 3; ++b)
                        for (int k = -3; k <= 3; ++k) {
                            const double df[3] = {plain[3 * j] - plain[3 * i] + a, plain[3 * j + 1] - plain[3 * i + 1] + b,
                                                  plain[3 * j + 2] - plain[3 * i + 2] + k};
                            double r[3] = {0, 0, 0};
                            for (int p = 0; p < 3; ++p)
                                for (int m = 0; m < 3; ++m)
                                    r[m] += df[p] * c.lat[p][m];
                            const double d = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
                            brute += (d > 0.0 && d < c.cutoff) ? 1 : 0;
                        }
            EXPECT_EQ(want.size(), brute) << "atom " << i;
        }
        EXPECT_GT(pairs, std::size_t(n));
        EXPECT_NEAR(ShortestInteratomicDistance(lat, skewed.data(), n),
                    ShortestInteratomicDistance(c.lat, plain.data(), n), 1e-9);
    }
}
