// The phase relations of the plane groups against structure factors computed
// here from atoms placed by each group's own operators (International Tables
// coordinates, origin on the highest symmetry), and the lists quoted by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "analysis/symmetry/PlaneGroups.h"
#include "analysis/symmetry/SymmetryRelations.h"

namespace relations_test {

using TXY = std::pair<double, double>;
using TOp = std::function<TXY(TXY)>;

// Operators act on fractional coordinates of real space. Each list built in Groups includes the
// identity, since Build places an atom only through its operators. The centring copy is not in
// ops: the flag makes Build add it, so a centred group reuses the list of its primitive
// counterpart.
struct TGroup {
    const char* symbol;
    std::vector<TOp> ops;
    bool centred = false;
};

// Conjugates each operator with the exchange of x and y, which turns a group into its other axis
// setting. For mx and the point (0.1, 0.2), the inner call gets (0.2, 0.1) and gives (-0.2, 0.1),
// and swapping back yields (0.1, -0.2), which is my; so pm becomes p11m. The lambda holds its own
// copy of op, so the result outlives the argument.
std::vector<TOp> Swap(const std::vector<TOp>& ops)
{
    std::vector<TOp> out;
    for (const TOp& op : ops)
        out.push_back([op](TXY p) {
            const TXY q = op({p.second, p.first});
            return TXY{q.second, q.first};
        });
    return out;
}

std::vector<TGroup> Groups()
{
    const TOp e = [](TXY p) { return p; };
    const TOp two = [](TXY p) { return TXY{-p.first, -p.second}; };
    const TOp mx = [](TXY p) { return TXY{-p.first, p.second}; };
    const TOp my = [](TXY p) { return TXY{p.first, -p.second}; };
    const std::vector<TOp> pm{e, mx};
    // The half step along y makes the two images cancel in F(0, k) for odd k, because their sum
    // carries the factor 1 + (-1)^k.
    const std::vector<TOp> pg{e, [](TXY p) { return TXY{-p.first, p.second + 0.5}; }};
    const std::vector<TOp> p2mm{e, two, mx, my};
    // The mirror lies at x = 1/4 so that the two-fold axis can stay at the origin. Its shift gives
    // F(-h, k) = (-1)^h F(h, k), a sign change for odd h.
    const std::vector<TOp> p2mg{e, two, [](TXY p) { return TXY{-p.first + 0.5, p.second}; },
                                [](TXY p) { return TXY{p.first + 0.5, -p.second}; }};
    const std::vector<TOp> p2gg{e, two, [](TXY p) { return TXY{-p.first + 0.5, p.second + 0.5}; },
                                [](TXY p) { return TXY{p.first + 0.5, -p.second + 0.5}; }};
    const TOp four = [](TXY p) { return TXY{-p.second, p.first}; };
    const TOp fourInv = [](TXY p) { return TXY{p.second, -p.first}; };
    const std::vector<TOp> p4{e, two, four, fourInv};
    std::vector<TOp> p4mm = p4;
    // Lambdas have distinct types, so they are wrapped in TOp to let the braced list deduce a
    // single element type.
    for (TOp op : {mx, my, TOp([](TXY p) { return TXY{p.second, p.first}; }),
                   TOp([](TXY p) { return TXY{-p.second, -p.first}; })})
        p4mm.push_back(op);
    // The four operators added here are those added for p4mm, each followed by a shift of (1/2,
    // 1/2); the rotations stay unshifted about the origin.
    std::vector<TOp> p4gm = p4;
    for (TOp op : {TOp([](TXY p) { return TXY{-p.first + 0.5, p.second + 0.5}; }),
                   TOp([](TXY p) { return TXY{p.first + 0.5, -p.second + 0.5}; }),
                   TOp([](TXY p) { return TXY{p.second + 0.5, p.first + 0.5}; }),
                   TOp([](TXY p) { return TXY{-p.second + 0.5, -p.first + 0.5}; })})
        p4gm.push_back(op);
    // Hexagonal axes: three applied twice is threeInv, and three times is the identity. (0.1, 0.3)
    // goes to (-0.3, -0.2), then (0.2, -0.1), then back to (0.1, 0.3).
    const TOp three = [](TXY p) { return TXY{-p.second, p.first - p.second}; };
    const TOp threeInv = [](TXY p) { return TXY{-p.first + p.second, -p.first}; };
    const std::vector<TOp> p3{e, three, threeInv};
    // The copies keep the three rotations at indices 0 to 2 and the mirrors from index 3 on; the
    // p6mm loops below rely on this layout.
    std::vector<TOp> p3m1 = p3, p31m = p3, p6 = p3;
    for (TOp op : {TOp([](TXY p) { return TXY{-p.second, -p.first}; }),
                   TOp([](TXY p) { return TXY{-p.first + p.second, p.second}; }),
                   TOp([](TXY p) { return TXY{p.first, p.first - p.second}; })})
        p3m1.push_back(op);
    for (TOp op : {TOp([](TXY p) { return TXY{p.second, p.first}; }),
                   TOp([](TXY p) { return TXY{p.first - p.second, -p.second}; }),
                   TOp([](TXY p) { return TXY{-p.first, -p.first + p.second}; })})
        p31m.push_back(op);
    for (TOp op : {two, TOp([](TXY p) { return TXY{p.second, -p.first + p.second}; }),
                   TOp([](TXY p) { return TXY{p.first - p.second, p.first}; })})
        p6.push_back(op);
    std::vector<TOp> p6mm = p6;
    // Starting at 3 skips the rotations p6 already holds. Adding them again would weight some
    // images more than others and leave only three-fold symmetry. The result has 6 + 3 + 3 = 12
    // operators.
    for (std::size_t i = 3; i < p3m1.size(); ++i)
        p6mm.push_back(p3m1[i]);
    for (std::size_t i = 3; i < p31m.size(); ++i)
        p6mm.push_back(p31m[i]);
    // Symbols are padded with blanks to four characters. Some settings share one operator list
    // under two symbols: p1g1 with pg, and p4mg with p4gm.
    return {
        {"p1  ", {e}},          {"p2  ", {e, two}},     {"pm  ", pm},        {"p11m", Swap(pm)},
        {"p1g1", pg},           {"pg  ", pg},           {"p11g", Swap(pg)},  {"c1m1", pm, true},
        {"c11m", Swap(pm), true}, {"p2mm", p2mm},      {"p2mg", p2mg},      {"p2gm", Swap(p2mg)},
        {"p2gg", p2gg},         {"c2mm", p2mm, true},   {"p4  ", p4},        {"p4mm", p4mm},
        {"p4mg", p4gm},         {"p4gm", p4gm},         {"p3  ", p3},        {"p3m1", p3m1},
        {"p31m", p31m},         {"p6  ", p6},           {"p6mm", p6mm},
    };
}

using TComplex = std::complex<double>;

// F(h, k) = sum of w exp(2 pi i (h x + k y)) over the atoms and their images.
struct TStructure {
    std::vector<TXY> sites;
    std::vector<double> weights;
    // Sites need not be reduced to the unit cell, since whole steps in x or y leave the
    // exponential unchanged for integer h and k. The weights are real, so F(-h, -k) is the
    // conjugate of F(h, k) for any group.
    TComplex F(int h, int k) const
    {
        TComplex f = 0.0;
        for (std::size_t i = 0; i < sites.size(); ++i)
            f += weights[i] * std::polar(1.0, 2.0 * M_PI * (h * sites[i].first + k * sites[i].second));
        return f;
    }
};

// Three atoms at random positions, with weights from 0.5 up to 1.5, are repeated by all operators.
// All images of an atom must carry the same weight, or the structure would lose the group's
// symmetry. The generator is passed by reference, so successive calls build different structures.
TStructure Build(const TGroup& g, std::mt19937& random)
{
    std::uniform_real_distribution<double> u(0.0, 1.0);
    TStructure s;
    for (int atom = 0; atom < 3; ++atom) {
        const TXY p{u(random), u(random)};
        const double w = 0.5 + u(random);
        for (const TOp& op : g.ops)
            for (int c = 0; c < (g.centred ? 2 : 1); ++c) {
                const TXY q = op(p);
                // The second copy, at (1/2, 1/2), multiplies F by 1 + (-1)^(h + k), so reflections
                // with h + k odd vanish.
                s.sites.push_back({q.first + 0.5 * c, q.second + 0.5 * c});
                s.weights.push_back(w);
            }
    }
    return s;
}

// Only the first n entries are meaningful; the arrays are not initialised.
struct TList {
    int h[kMaxRelatedReflections], k[kMaxRelatedReflections], code[kMaxRelatedReflections];
    int n = 0;
};

TList Relations(int h, int k, const char* symbol)
{
    TList l;
    GetSymmetryRelatedReflections(l.h, l.k, l.code, h, k, &l.n, symbol);
    return l;
}

} // namespace relations_test

using namespace relations_test;

TEST(PlaneGroupRelations, PhasesOfStructureFactorsObeyEveryListedRelation)
{
    std::mt19937 random(20240611);
    for (const TGroup& g : Groups()) {
        for (int trial = 0; trial < 3; ++trial) {
            const TStructure s = Build(g, random);
            // Rounding errors grow with the number of summed terms, so the tolerance scales with
            // the number of sites.
            const double scale = double(s.sites.size());
            for (int h = -6; h <= 6; ++h)
                for (int k = -6; k <= 6; ++k) {
                    if (h == 0 && k == 0)
                        continue;
                    const TList l = Relations(h, k, g.symbol);
                    // Fatal, because code[0], h[0] and k[0] are read after the loop.
                    ASSERT_GE(l.n, 1);
                    const TComplex f = s.F(h, k);
                    // (h, k) itself is listed (first unless duplicates moved it).
                    bool self = false;
                    // The whole list is searched because the position of (h, k) varies: for p4gm,
                    // (3, 0) comes last of its four entries.
                    for (int i = 0; i < l.n; ++i)
                        self = self || (l.h[i] == h && l.k[i] == k);
                    EXPECT_TRUE(self) << g.symbol << " " << h << "," << k;
                    for (int i = 0; i < l.n; ++i) {
                        const TComplex fe = s.F(l.h[i], l.k[i]);
                        const double tol = 1e-9 * scale;
                        SCOPED_TRACE(::testing::Message() << g.symbol << " (" << h << "," << k << ") entry (" << l.h[i]
                                                          << "," << l.k[i] << ") code " << l.code[i]);
                        // Random atoms make F vanish only where the group forbids it.
                        EXPECT_EQ(std::abs(fe) < tol, l.code[i] == kRelationAbsent);
                        // Each code fixes how fe follows from f. For f = 2 + i, Equal demands 2 +
                        // i, Friedel 2 - i, Glide -2 - i and FriedelGlide -2 + i. The centric
                        // codes compare with f or -f without conjugation.
                        switch (l.code[i]) {
                        case kRelationAbsent: EXPECT_LT(std::abs(fe), tol); break;
                        case kRelationEqual: EXPECT_LT(std::abs(fe - f), tol); break;
                        case kRelationFriedel: EXPECT_LT(std::abs(fe - std::conj(f)), tol); break;
                        case kRelationCentric: EXPECT_LT(std::abs(fe - f), tol); break;
                        case kRelationGlide:
                        case kRelationCentricGlide: EXPECT_LT(std::abs(fe + f), tol); break;
                        case kRelationFriedelGlide: EXPECT_LT(std::abs(fe + std::conj(f)), tol); break;
                        default: ADD_FAILURE() << "unknown code";
                        }
                    }
                    // A centric first entry: the phase is 0 or pi.
                    if (l.code[0] == kRelationCentric && l.h[0] == h && l.k[0] == k)
                        EXPECT_LT(std::abs(f.imag()), 1e-9 * scale) << g.symbol << " " << h << "," << k;
                }
        }
    }
}

// Unlike the structure-factor test, this one also pins the order of the entries and the numeric
// values of the codes.
TEST(PlaneGroupRelations, ListsQuotedByHand)
{
    struct TEntry {
        int h, k, code;
    };
    struct TCase {
        const char* symbol;
        int h, k;
        std::vector<TEntry> expected;
        // Selects the lookup with exchanged axes, which takes the same arguments.
        bool swapped = false;
    };
    // Code 0 marks forbidden reflections, as for c2mm (-2, 1), where h + k is odd. Code 1000 marks
    // a sign change: p2gm maps (x, y) to (-x, y + 1/2), so F(-h, k) = (-1)^k F(h, k). Hence (-1,
    // 2) keeps code 3 beside (1, 2), while (-1, 3) gets 1000 beside (1, 3).
    const TCase cases[] = {
        {"p1g1", 0, 3, {{0, 3, 0}, {0, -3, 0}}},
        {"p1g1", 2, 0, {{2, 0, 3}, {-2, 0, 3}}},
        {"p11g", -3, 0, {{-3, 0, 0}, {3, 0, 0}}},
        {"c2mm", -2, 1, {{-2, 1, 0}, {2, -1, 0}, {-2, -1, 0}, {2, 1, 0}}},
        {"c11m", 1, 2, {{1, 2, 0}, {-1, -2, 0}, {1, -2, 0}, {-1, 2, 0}}},
        {"c1m1", 1, 2, {{1, 2, 0}, {-1, -2, 0}, {-1, 2, 0}, {1, -2, 0}}},
        {"p2gm", 1, 2, {{1, 2, 3}, {-1, -2, 3}, {-1, 2, 3}, {1, -2, 3}}},
        {"p2gm", 1, 3, {{1, 3, 3}, {-1, -3, 3}, {-1, 3, 1000}, {1, -3, 1000}}},
        {"p2gm", 0, 3, {{0, 3, 0}, {0, -3, 0}}},
        {"p2gm", 3, 0, {{3, 0, 3}, {-3, 0, 3}}},
        {"p2mg", 3, 1, {{3, 1, 3}, {-3, -1, 3}, {3, -1, 1000}, {-3, 1, 1000}}},
        {"p4mm", 2, 2, {{2, 2, 3}, {-2, -2, 3}, {-2, 2, 3}, {2, -2, 3}}},
        // The glide lines of p4gm forbid h0 with h odd (the listed mates agree).
        {"p4gm", 3, 0, {{0, 3, 0}, {-3, 0, 0}, {0, -3, 0}, {3, 0, 0}}},
        {"p4gm", 2, 0, {{0, 2, 3}, {-2, 0, 3}, {0, -2, 3}, {2, 0, 3}}},
        {"p6  ", 1, 0, {{1, 0, 3}, {0, -1, 3}, {-1, 1, 3}, {-1, 0, 3}, {0, 1, 3}, {1, -1, 3}}},
        {"p3m1", 1, 1, {{1, 1, 3}, {1, -2, 3}, {-2, 1, 3}, {-1, -1, 3}, {-1, 2, 3}, {2, -1, 3}}},
        {"p31m", 2, 0, {{2, 0, 3}, {0, -2, 3}, {-2, 2, 3}, {-2, 0, 3}, {0, 2, 3}, {2, -2, 3}}},
        {"p1  ", 0, 0, {{0, 0, 1}}},
        {"p6mm", 0, 0, {{0, 0, 1}}},
        // Swapped setting of pm: the mirror of p11m.
        {"pm  ", 2, 1, {{2, 1, 1}, {-2, -1, -1}, {2, -1, 1}, {-2, 1, -1}}, true},
    };
    for (const TCase& c : cases) {
        TList l;
        if (c.swapped)
            GetSwappedSymmetryRelatedReflections(l.h, l.k, l.code, c.h, c.k, &l.n, c.symbol);
        else
            GetSymmetryRelatedReflections(l.h, l.k, l.code, c.h, c.k, &l.n, c.symbol);
        // Fatal, because the loop indexes expected by l.n and a longer list would read past its
        // end.
        ASSERT_EQ(l.n, int(c.expected.size())) << c.symbol << " " << c.h << "," << c.k;
        for (int i = 0; i < l.n; ++i) {
            EXPECT_EQ(l.h[i], c.expected[std::size_t(i)].h) << c.symbol << " entry " << i;
            EXPECT_EQ(l.k[i], c.expected[std::size_t(i)].k) << c.symbol << " entry " << i;
            EXPECT_EQ(l.code[i], c.expected[std::size_t(i)].code) << c.symbol << " entry " << i;
        }
    }
    // Twelve entries for general hexagonal reflections, the seventh quoted.
    TList l = Relations(2, 1, "p3m1");
    // The seventh entry tells the two mirror orientations apart. In p3m1 (3, -1) has the same F as
    // (2, 1); in p31m that holds for (1, 2), while (3, -1) is only a Friedel mate.
    ASSERT_EQ(l.n, 12);
    EXPECT_EQ(l.h[6], 3);
    EXPECT_EQ(l.k[6], -1);
    EXPECT_EQ(l.code[6], 1);
    l = Relations(2, 1, "p31m");
    ASSERT_EQ(l.n, 12);
    EXPECT_EQ(l.h[6], 1);
    EXPECT_EQ(l.k[6], 2);
    EXPECT_EQ(l.code[6], 1);
}

// The same index can mean different lattices: 13 is rectangular among the 22 settings but
// hexagonal among the 17 groups. Indices outside the numbering, such as 0, 18 of 17 or 23 of 22,
// give None.
TEST(PlaneGroupRelations, LatticeClassesOfBothNumberings)
{
    struct TCase {
        int index, numbering;
        TPlaneLattice lattice;
    };
    const TCase cases[] = {
        {2, 22, TPlaneLattice::Oblique},     {13, 22, TPlaneLattice::Rectangular}, {14, 22, TPlaneLattice::Square},
        {17, 22, TPlaneLattice::Square},     {18, 22, TPlaneLattice::Hexagonal},   {23, 22, TPlaneLattice::None},
        {9, 17, TPlaneLattice::Rectangular}, {10, 17, TPlaneLattice::Square},      {13, 17, TPlaneLattice::Hexagonal},
        {18, 17, TPlaneLattice::None},       {0, 17, TPlaneLattice::None},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PlaneGroupLattice(c.index, c.numbering), c.lattice) << c.index << " of " << c.numbering;
    EXPECT_STREQ(PlaneGroupShortNames[11], "p4g");
    // Number 12 of the 17 yields the p4mg spelling here, not p4gm; the operators in Groups are the
    // same for both.
    EXPECT_STREQ(PlaneGroupSymbolIn(12, kNumbering17), "p4mg");
    EXPECT_EQ(PlaneGroupSymbolIn(18, kNumbering17), nullptr);
}
