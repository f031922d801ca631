// Plane-group symbols and the reflections each group makes equivalent, against lists
// written out by hand; the hexagonal orbits checked for equal |g| in the γ* = 60 metric.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "analysis/symmetry/PlaneGroups.h"

namespace plane_groups_test {
std::vector<TPlaneIndex> Sorted(std::vector<TPlaneIndex> v)
{
    std::sort(v.begin(), v.end());
    return v;
}
} // namespace plane_groups_test

using plane_groups_test::Sorted;

TEST(PlaneGroups, SymbolsByNumber)
{
    EXPECT_STREQ(PlaneGroupSymbol(1), "p1  ");
    EXPECT_STREQ(PlaneGroupSymbol(4), "p11m");
    EXPECT_STREQ(PlaneGroupSymbol(13), "c2mm");
    EXPECT_STREQ(PlaneGroupSymbol(17), "p4gm");
    EXPECT_STREQ(PlaneGroupSymbol(22), "p6mm");
    EXPECT_EQ(PlaneGroupSymbol(0), nullptr);
    EXPECT_EQ(PlaneGroupSymbol(23), nullptr);
    for (int n = 1; n <= kPlaneGroupCount; ++n)
        EXPECT_EQ(std::strlen(PlaneGroupSymbols22[n - 1]), 4u) << n;
    // The 17 groups in their usual order reach their standard settings.
    const char* usual[17] = {"p1  ", "p2  ", "pm  ", "p1g1", "c1m1", "p2mm", "p2mg", "p2gg", "c2mm",
                             "p4  ", "p4mm", "p4gm", "p3  ", "p3m1", "p31m", "p6  ", "p6mm"};
    for (int code = 1; code <= 17; ++code)
        EXPECT_STREQ(PlaneGroupSymbol(PlaneGroupNumberOfCode(code)), usual[code - 1]) << code;
    EXPECT_EQ(PlaneGroupNumberOfCode(0), 0);
    EXPECT_EQ(PlaneGroupNumberOfCode(18), 0);
}

TEST(PlaneGroups, EquivalentReflectionsOfHandMadeLists)
{
    struct Case {
        int number;
        bool friedel;
        std::vector<TPlaneIndex> expected;
    };
    const Case cases[] = {
        {15, false, {{2, 1}, {-1, 2}, {-2, -1}, {1, -2}, {1, 2}, {-2, 1}, {-1, -2}, {2, -1}}},  // p4mm
        {15, true, {{2, 1}, {-1, 2}, {-2, -1}, {1, -2}, {1, 2}, {-2, 1}, {-1, -2}, {2, -1}}},
        {22, false, {{2, 1}, {-3, 2}, {1, -3}, {-2, -1}, {3, -2}, {-1, 3},                      // p6mm
                     {1, 2}, {-3, 1}, {2, -3}, {-1, -2}, {3, -1}, {-2, 3}}},
        {10, false, {{2, 1}, {-2, 1}, {2, -1}, {-2, -1}}},                                     // p2mg
        {7, false, {{2, 1}, {-2, 1}}},                                                         // cm
        {7, true, {{2, 1}, {-2, 1}, {-2, -1}, {2, -1}}},
        {8, false, {{2, 1}, {2, -1}}},                                                         // c11m
        {19, false, {{2, 1}, {-3, 2}, {1, -3}, {-1, -2}, {3, -1}, {-2, 3}}},                  // p3m1
        {20, false, {{2, 1}, {-3, 2}, {1, -3}, {1, 2}, {-3, 1}, {2, -3}}},                    // p31m
        {18, true, {{2, 1}, {-3, 2}, {1, -3}, {-2, -1}, {3, -2}, {-1, 3}}},                   // p3 + Friedel
        {1, false, {{2, 1}}},
        {1, true, {{2, 1}, {-2, -1}}},
        {14, false, {{2, 1}, {-1, 2}, {-2, -1}, {1, -2}}},                                     // p4
    };
    for (const Case& c : cases) {
        const std::vector<TPlaneIndex> got = PlaneGroupEquivalents(c.number, 2, 1, c.friedel);
        EXPECT_EQ(got.front(), TPlaneIndex(2, 1)) << c.number;
        EXPECT_EQ(Sorted(got), Sorted(c.expected)) << PlaneGroupSymbol(c.number) << " friedel " << c.friedel;
    }
    // Every hexagonal mate has the |g|^2 = h^2 + k^2 + hk of (2 1).
    for (int n = 18; n <= 22; ++n)
        for (const TPlaneIndex& p : PlaneGroupEquivalents(n, 2, 1, true))
            EXPECT_EQ(p.first * p.first + p.second * p.second + p.first * p.second, 7) << n;
    // On a mirror line the orbit shrinks: (1 1) in p4mm has 4 members, (0 0) one.
    EXPECT_EQ(PlaneGroupEquivalents(15, 1, 1, false).size(), 4u);
    EXPECT_EQ(PlaneGroupEquivalents(22, 0, 0, true).size(), 1u);
    EXPECT_TRUE(PlaneGroupEquivalents(0, 1, 0, true).empty());
    EXPECT_TRUE(PlaneGroupEquivalents(23, 1, 0, true).empty());
}
