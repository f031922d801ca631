/*
 * Checks the space-group table and the code that turns one table line into a list of 4x4
 * operators. Lines are read by number and expanded in the first or second setting. The helpers
 * then test properties that need no reference list: integer rotations, an inverse for each
 * operator, closure under products and no duplicates. The operator count is compared with a
 * multiplicity worked out from the group number and lattice letter. Further tests pin quoted
 * lines, operator order, the refusal of malformed lines and the symbol lookup.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "crystal/model/SpaceGroups.h"

namespace {

// A failed build is recorded with EXPECT, which does not stop the test, so callers still get an
// object they can dereference.
std::unique_ptr<TSpaceGroupOperators> Build(const std::string& line, bool second = false)
{
    auto ops = std::make_unique<TSpaceGroupOperators>();
    std::string error;
    EXPECT_TRUE(BuildSpaceGroupOperators(line.c_str(), second, *ops, &error)) << error;
    return ops;
}

std::string TableLine(int n)
{
    std::string line;
    EXPECT_EQ(ReadSpaceGroupTableLine(n, line), TSpaceGroupTableStatus::Ok) << n;
    return line;
}

// General-position multiplicity of the conventional cell: order of the crystal
// class (from the number ranges of the classes) times the lattice centring.
int ExpectedMultiplicity(int number, bool rhombohedralAxes)
{
    // The ranges must stay sorted by last, because the loop takes the first one that reaches the
    // number. Group 148 passes over {146, 3} and takes {148, 6}; the R centring then gives 18
    // operators, or 6 on rhombohedral axes.
    struct Range {
        int last, order;
    } classes[] = {{1, 1},    {2, 2},    {5, 2},    {9, 2},    {15, 4},   {24, 4},   {46, 4},   {74, 8},
                   {80, 4},   {82, 4},   {88, 8},   {98, 8},   {110, 8},  {122, 8},  {142, 16}, {146, 3},
                   {148, 6},  {155, 6},  {161, 6},  {167, 12}, {173, 6},  {174, 6},  {176, 12}, {182, 12},
                   {186, 12}, {190, 12}, {194, 24}, {199, 12}, {206, 24}, {214, 24}, {220, 24}, {230, 48}};
    int order = 0;
    for (const auto& r : classes)
        if (number <= r.last) {
            order = r.order;
            break;
        }
    int centring = 1;
    switch (SpaceGroupSymbols[number - 1][0]) {
    case 'A': case 'B': case 'C': case 'I': centring = 2; break;
    case 'F': centring = 4; break;
    case 'R': centring = rhombohedralAxes ? 1 : 3; break;
    default: break;
    }
    return order * centring;
}

// Index of the operator equal to m modulo whole-cell translations, or -1.
int Find(const TSpaceGroupOperators& g, const double m[4][4])
{
    for (int i = 0; i < g.count; ++i) {
        bool same = true;
        for (int r = 0; r < 3 && same; ++r) {
            for (int c = 0; c < 3 && same; ++c)
                same = std::fabs(g.ops[i][r][c] - m[r][c]) < 1e-6;
            // Translations match when they differ by a whole number: 0.75 against -0.25 gives d =
            // 1, which equals its own rounding. The rotation part has no such freedom.
            const double d = g.ops[i][r][3] - m[r][3];
            same = same && std::fabs(d - std::round(d)) < 1e-6;
        }
        if (same)
            return i;
    }
    return -1;
}

// ASSERT leaves this function alone, so checking stops at the first fault in one group while the
// caller's loop goes on to the next.
void ExpectGroup(const TSpaceGroupOperators& g, const std::string& what)
{
    for (int i = 0; i < g.count; ++i) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(g.ops[i][r][c], std::round(g.ops[i][r][c])) << what;
        double inv[4][4];
        InvertOperator(g.ops[i], inv);
        // The translation of a general inverse is -R^-1.t, not -t.
        for (int r = 0; r < 3; ++r)
            inv[r][3] = -(inv[r][0] * g.ops[i][0][3] + inv[r][1] * g.ops[i][1][3] + inv[r][2] * g.ops[i][2][3]);
        ASSERT_GE(Find(g, inv), 0) << what << ": inverse of " << g.texts[i];
        // Find returns the first match, so an index below i means that an earlier operator is the
        // same modulo whole cells.
        ASSERT_EQ(Find(g, g.ops[i]), i) << what << ": duplicate " << g.texts[i];
        for (int j = 0; j < g.count; ++j) {
            double p[4][4];
            MultiplyOperators(g.ops[i], g.ops[j], p);
            ASSERT_GE(Find(g, p), 0) << what << ": " << g.texts[i] << " . " << g.texts[j];
        }
    }
}

TEST(SpaceGroupTable, EveryGroupClosesToItsMultiplicityInBothSettings)
{
    int secondSettings = 0;
    for (int n = 1; n <= kSpaceGroupCount; ++n) {
        const std::string line = TableLine(n);
        EXPECT_EQ(std::stoi(line), n);
        auto first = Build(line, false);
        EXPECT_EQ(first->count, ExpectedMultiplicity(n, false)) << "group " << n << ": " << line;
        ExpectGroup(*first, "group " + std::to_string(n));
        auto second = Build(line, true);
        if (first->secondSetting) {
            ++secondSettings;
            const bool rhombohedral = SpaceGroupSymbols[n - 1][0] == 'R';
            EXPECT_EQ(second->count, ExpectedMultiplicity(n, rhombohedral)) << "group " << n << " second setting";
            ExpectGroup(*second, "group " + std::to_string(n) + " second setting");
            // Rhombohedral groups are left out because their second setting changes the cell
            // itself: group 148 goes from 18 operators to 6, which is not a mere shift of origin.
            if (!rhombohedral) {
                // Origin choice 2 is the same group shifted: S g S^-1 for every g.
                TSpaceGroupLine decoded;
                ASSERT_TRUE(ParseSpaceGroupLine(line.c_str(), false, decoded));
                for (int i = 0; i < first->count; ++i) {
                    double t[4][4], moved[4][4];
                    // MultiplyOperators applies its second argument first, so t is g after S^-1,
                    // and moved is S after t.
                    MultiplyOperators(first->ops[i], decoded.SInverse, t);
                    MultiplyOperators(decoded.S, t, moved);
                    EXPECT_GE(Find(*second, moved), 0) << "group " << n << ": " << first->texts[i];
                }
            }
        } else {
            ASSERT_EQ(second->count, first->count);
            for (int i = 0; i < first->count; ++i)
                EXPECT_STREQ(second->texts[i], first->texts[i]);
        }
    }
    EXPECT_EQ(secondSettings, 31);
    std::string line;
    EXPECT_EQ(ReadSpaceGroupTableLine(231, line), TSpaceGroupTableStatus::LineMissing);
    EXPECT_EQ(ReadSpaceGroupTableLine(0, line), TSpaceGroupTableStatus::LineMissing);
}

TEST(SpaceGroupTable, HoldsTheQuotedLines)
{
    // After the group number come an inversion flag, the generator count, a rotation and a
    // translation code per generator, and a flag for a second setting followed by its
    // transformation. Group 14 has one generator, code 3 with 1212, which gives -x,y+1/2,-z+1/2;
    // the inversion flag supplies the other two non-trivial operators.
    const std::pair<int, const char*> quoted[] = {
        {1, "1 0 1 1 0 0"},
        {2, "2 1 1 1 0 0"},
        {5, "5 0 2 1 121200 3 0 0"},
        {14, "14 1 1 3 1212 0"},
        {141, "141 0 5 1 121212 2 121212 19 1214 3 120034 25 1214 1 40201 1498"},
        {148, "148 1 2 1 231313 49 0 1 54723 0"},
        {225, "225 1 6 1 1212 1 120012 2 0 3 0 5 0 13 0 0"},
        {228, "228 0 7 1 1212 1 120012 2 1212 3 121200 5 0 13 341434 25 343434 1 40201 b8b8b8"}};
    for (const auto& [n, text] : quoted)
        EXPECT_EQ(TableLine(n), text);
    // Two lines carry one surplus trailing field that the reader ignores.
    for (int n : {162, 209}) {
        const std::string line = TableLine(n);
        EXPECT_EQ(line.substr(line.size() - 4), " 0 0") << line;
    }
}

// Clipping to g.count lets a test ask for more texts than exist, so comparing 10 requested texts
// with a shorter list also pins the total count.
std::vector<std::string> Texts(const TSpaceGroupOperators& g, int first)
{
    return std::vector<std::string>(g.texts, g.texts + std::min(first, g.count));
}

TEST(SpaceGroupTable, OperatorOrderOfTellingGroups)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(Texts(*Build(TableLine(1)), 10), V({"x,y,z"}));
    EXPECT_EQ(Texts(*Build(TableLine(2)), 10), V({"x,y,z", "-x,-y,-z"}));
    EXPECT_EQ(Texts(*Build(TableLine(5)), 10), V({"x,y,z", "x+1/2,y+1/2,z", "-x,y,-z", "-x+1/2,y+1/2,-z"}));
    EXPECT_EQ(Texts(*Build(TableLine(14)), 10), V({"x,y,z", "-x,y+1/2,-z+1/2", "-x,-y,-z", "x,-y+1/2,z+1/2"}));

    auto g141 = Build(TableLine(141));
    EXPECT_EQ(g141->count, 32);
    // The order follows the generators: the centring first, then the twofold axis with the same
    // shift, then their product -x,-y,z.
    EXPECT_EQ(Texts(*g141, 4), V({"x,y,z", "x+1/2,y+1/2,z+1/2", "-x+1/2,-y+1/2,z+1/2", "-x,-y,z"}));
    auto g141b = Build(TableLine(141), true);
    EXPECT_EQ(g141b->count, 32);
    EXPECT_EQ(std::string(g141b->texts[2]), "-x+1/2,-y,z+1/2");

    auto g148 = Build(TableLine(148));
    EXPECT_EQ(g148->count, 18);
    EXPECT_TRUE(g148->centrosymmetric);
    auto g148r = Build(TableLine(148), true);
    EXPECT_EQ(g148r->count, 6);
    EXPECT_EQ(std::string(g148r->texts[1]), "z,x,y");

    EXPECT_EQ(Build(TableLine(166))->count, 36);
    EXPECT_EQ(Build(TableLine(166), true)->count, 12);
    for (int n : {225, 226, 227, 228})
        EXPECT_EQ(Build(TableLine(n))->count, 192) << n;
    for (int n : {229, 230})
        EXPECT_EQ(Build(TableLine(n))->count, 96) << n;
}

TEST(SpaceGroupTable, MalformedLinesAreRefusedWithoutOverrunning)
{
    const std::string longField(100, '1');
    // Twenty generators are accepted, while the line with 21 is refused below. Code 49 is a
    // threefold rotation, so repeating it adds nothing and three operators remain.
    std::string many = "9 0 20";
    for (int i = 0; i < 20; ++i)
        many += " 49 0";
    many += " 0";
    std::string tooMany = "9 0 21";
    for (int i = 0; i < 21; ++i)
        tooMany += " 1 0";
    tooMany += " 0";
    const std::string bad[] = {
        "",
        "3 0",
        "3 0 2 1 0",                    // ends inside the generators
        "3 0 1 65 0 0",                 // rotation code outside the table
        "3 0 1 0 0 0",
        tooMany,
        "3 0 -1 0",
        "3 0 1 1 " + longField + " 0",
        "3 0 1 1 0 1 40201",            // incomplete transformation
        "3 0 1 1 0 1 0 0",              // singular transformation
        "3 0 1 1 1 0",                  // x+1 translation never returns to the identity? (1/0 -> 0: fine)
    };
    for (size_t i = 0; i + 1 < std::size(bad); ++i) {
        TSpaceGroupOperators ops;
        std::string error;
        EXPECT_FALSE(BuildSpaceGroupOperators(bad[i].c_str(), false, ops, &error)) << bad[i];
        EXPECT_NE(error.find("Cannot read the space-group line"), std::string::npos) << bad[i];
        // A refused line leaves the identity as the sole operator, not a partly built list.
        EXPECT_EQ(ops.count, 1);
        EXPECT_STREQ(ops.texts[0], "x,y,z");
    }
    // A screw of 1/7 along z: the powers need seven steps and the list stays small.
    auto screw = Build("4 0 1 1 17 0");
    // The generator is the identity rotation with z+1/7. Its powers run up to z+6/7, and the next
    // one wraps back to the identity.
    EXPECT_EQ(screw->count, 7);
    // Forty-nine generators' worth of sixfold products would pass 200 operators.
    TSpaceGroupOperators ops;
    std::string error;
    // Shifts of 1/7 along three separate axes would make 7 x 7 x 7 = 343 operators even before the
    // inversion is applied, so the limit of 200 is passed.
    EXPECT_FALSE(BuildSpaceGroupOperators("9 1 3 1 170000 1 001700 1 000017 0", false, ops, &error));
    EXPECT_NE(error.find("200"), std::string::npos) << error;
    EXPECT_TRUE(BuildSpaceGroupOperators(many.c_str(), false, ops, &error)) << error;
    EXPECT_EQ(ops.count, 3);
}

TEST(SpaceGroupSymbolLookup, CaseIgnoredBlanksCount)
{
    EXPECT_EQ(SpaceGroupNumberFromSymbol("p 21/c"), 14);
    EXPECT_EQ(SpaceGroupNumberFromSymbol("P 21/c"), 14);
    // The missing blank makes the lookup fail, and a failed lookup gives 1, the same number as a
    // real P 1. A caller cannot tell the two apart.
    EXPECT_EQ(SpaceGroupNumberFromSymbol("P21/c"), 1);
    EXPECT_EQ(SpaceGroupNumberFromSymbol("F M -3 M"), 225);
    EXPECT_EQ(SpaceGroupNumberFromSymbol("I a -3 d"), 230);
    EXPECT_EQ(SpaceGroupNumberFromSymbol("P 21"), 4);
    EXPECT_EQ(SpaceGroupNumberFromSymbol(""), 1);
    EXPECT_EQ(SpaceGroupNumberFromSymbol(nullptr), 1);
}

}  // namespace
