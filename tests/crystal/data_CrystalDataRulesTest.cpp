// The rules the crystal editors share: fields a space group fixes, rhombohedral
// and hexagonal axes, cell values that can be stored, operator rows.
#include "crystal/model/CrystalDataRules.h"
#include "crystal/model/SpaceGroups.h"

#include <gtest/gtest.h>

#include <cstring>

namespace crystal_data_rules_test {

// One row of the lock table: a group number and setting flag with the locks expected for them,
// where true means that the group decides the field. There is no entry for a, the axis the others
// are copied from.
struct LockCase {
    int number;
    bool setting;
    bool b, c, alpha, beta, gamma;
};

TEST(CrystalDataRules, FieldsFixedByTheGroup)
{
    const LockCase cases[] = {
        {2, false, false, false, false, false, false},   // triclinic: nothing fixed
        {14, false, false, false, true, false, false},   // monoclinic: alpha only
        {62, false, false, false, true, true, true},     // orthorhombic
        {139, false, true, false, true, true, true},     // tetragonal
        {225, false, true, true, true, true, true},      // cubic
        {194, false, true, false, true, true, true},     // hexagonal
        {166, true, true, true, false, true, true},      // R-3m on rhombohedral axes: alpha free
        {146, true, true, true, false, true, true},      // R3 on rhombohedral axes: alpha free as well
        {166, false, true, false, true, true, true},     // R-3m on hexagonal axes
        {150, true, true, false, true, true, true},      // P321: the flag means nothing
        {147, true, true, false, true, true, true},      // P-3
    };
    for (const LockCase& k : cases) {
        const TLatticeLocks l = LatticeLocksFor(k.number, k.setting);
        // The " s" suffix marks rows with the setting flag on, so a failure tells the two rows of
        // group 166 apart.
        const std::string what = std::to_string(k.number) + (k.setting ? " s" : "");
        EXPECT_EQ(l.b, k.b) << what;
        EXPECT_EQ(l.c, k.c) << what;
        EXPECT_EQ(l.alpha, k.alpha) << what;
        EXPECT_EQ(l.beta, k.beta) << what;
        EXPECT_EQ(l.gamma, k.gamma) << what;
    }
}

// The symbol table counts from 0, so group n is found at n - 1. Comparing for equality over all
// 230 groups catches a group wrongly taken as R as well as one left out.
TEST(CrystalDataRules, RhombohedralGroupsAreTheRGroupsOfTheTable)
{
    // Independent of any number range: the groups whose symbol starts with R.
    for (int n = 1; n <= 230; ++n)
        EXPECT_EQ(IsRhombohedralGroup(n), SpaceGroupSymbols[n - 1][0] == 'R') << n;
}

TEST(CrystalDataRules, HexagonalAxesOnlyForHexagonalAndTrigonalOnHexagonalAxes)
{
    // The flag changes the answer for the R group 166 only; 194 and 150 stay on hexagonal axes
    // with it set.
    EXPECT_TRUE(UsesHexagonalAxes(194, false));
    EXPECT_TRUE(UsesHexagonalAxes(194, true));
    EXPECT_TRUE(UsesHexagonalAxes(166, false));
    EXPECT_FALSE(UsesHexagonalAxes(166, true));
    EXPECT_TRUE(UsesHexagonalAxes(150, true));
    for (int n : {1, 14, 62, 139, 221, 225, 230})
        EXPECT_FALSE(UsesHexagonalAxes(n, false)) << n;
}

TEST(CrystalDataRules, GroupChoiceSetsTheFixedValues)
{
    // All six values differ, so each result shows where it came from: b = 3.2 can only be a copy
    // of a.
    TLatticeValues shown;
    shown.a = 3.2;
    shown.b = 4.1;
    shown.c = 5.2;
    shown.alpha = 60;
    shown.beta = 70;
    shown.gamma = 80;
    TLatticeValues v = ApplyGroupToLattice(194, false, shown);
    EXPECT_DOUBLE_EQ(v.b, 3.2);
    EXPECT_DOUBLE_EQ(v.c, 5.2);
    EXPECT_DOUBLE_EQ(v.alpha, 90);
    EXPECT_DOUBLE_EQ(v.beta, 90);
    EXPECT_DOUBLE_EQ(v.gamma, 120);
    // On rhombohedral axes a and alpha are spread over the other fields, so 60 replaces 70 and 80
    // while alpha itself is kept.
    v = ApplyGroupToLattice(166, true, shown);
    EXPECT_DOUBLE_EQ(v.b, 3.2);
    EXPECT_DOUBLE_EQ(v.c, 3.2);
    EXPECT_DOUBLE_EQ(v.alpha, 60);
    EXPECT_DOUBLE_EQ(v.beta, 60);
    EXPECT_DOUBLE_EQ(v.gamma, 60);
    // Each call starts again from the shown values, not from the previous result. Here only alpha
    // is forced, to 90.
    v = ApplyGroupToLattice(14, false, shown);
    EXPECT_DOUBLE_EQ(v.alpha, 90);
    EXPECT_DOUBLE_EQ(v.beta, 70);
    EXPECT_DOUBLE_EQ(v.gamma, 80);
    EXPECT_DOUBLE_EQ(v.b, 4.1);
}

TEST(CrystalDataRules, CellValuesThatCannotBeStoredAreNamed)
{
    struct Case {
        double a, b, c, alpha, beta, gamma;
        const char* field; // null: accepted
    };
    const Case cases[] = {
        {5.43, 5.43, 5.43, 90, 90, 90, nullptr},
        {3.2, 3.2, 5.2, 90, 90, 120, nullptr},
        {5, 6, 7, 100, 110, 120, nullptr},
        {0, 5, 5, 90, 90, 90, "Unit Cell Axis A"},
        {5, 0.05, 5, 90, 90, 90, "Unit Cell Axis B"},
        {5, 5, 20000, 90, 90, 90, "Unit Cell Axis C"},
        {5, 5, 5, 5, 90, 90, "Alpha"},
        {5, 5, 5, 90, 175, 90, "Beta"},
        {5, 5, 5, 30, 30, 90, "Gamma"},     // gamma = alpha + beta: flat cell
        {5, 5, 5, 150, 30, 30, "Alpha"},
        {5, 5, 5, 125, 120, 120, "Gamma"},  // 365 degrees in all
    };
    for (const Case& k : cases) {
        TLatticeValues v;
        v.a = k.a, v.b = k.b, v.c = k.c, v.alpha = k.alpha, v.beta = k.beta, v.gamma = k.gamma;
        std::string message;
        const bool ok = CheckLatticeValues(v, message);
        EXPECT_EQ(ok, k.field == nullptr) << message;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: the message has to open with the name of the field.
        if (k.field)
            EXPECT_EQ(message.rfind(std::string("Improper Value for ") + k.field, 0), 0u) << message;
    }
}

TEST(CrystalDataRules, OperatorTextsSplitAndJoin)
{
    // Blanks around a part are trimmed. Only the first two commas split, so the third part keeps
    // the rest, and a run of blanks inside a part shrinks to one.
    const auto parts = SplitOperatorText("-x+1/2,  -y ,z");
    EXPECT_EQ(parts[0], "-x+1/2");
    EXPECT_EQ(parts[1], "-y");
    EXPECT_EQ(parts[2], "z");
    EXPECT_EQ(SplitOperatorText("x, y ,z,extra")[2], "z,extra");
    EXPECT_EQ(SplitOperatorText(" x  +  1/2 ")[0], "x + 1/2");

    std::vector<std::string> texts;
    std::string message;
    // The middle row has an empty part and is dropped without an error, so three rows give two
    // texts.
    ASSERT_TRUE(OperatorTextsFromRows({{"x", "y", "z"}, {"-x", "", "z"}, {"-x+1/2", "-y", "z"}}, texts, message));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "x,y,z");
    EXPECT_EQ(texts[1], "-x+1/2,-y,z");
}

TEST(CrystalDataRules, OperatorListsTheStoreCannotHoldAreRefused)
{
    // The entry "kept" shows that a refused list leaves the caller's texts untouched.
    std::vector<std::string> texts{"kept"};
    std::string message;
    // 201 rows are one more than the limit of 200 that the message must name; after the resize
    // exactly 200 rows pass.
    std::vector<std::array<std::string, 3>> many(201, {"x", "y", "z"});
    EXPECT_FALSE(OperatorTextsFromRows(many, texts, message));
    EXPECT_NE(message.find("200"), std::string::npos);
    EXPECT_EQ(texts, std::vector<std::string>{"kept"});
    many.resize(200);
    EXPECT_TRUE(OperatorTextsFromRows(many, texts, message));
    EXPECT_EQ(texts.size(), 200u);

    // One part of 33 characters, 1 + 8 x 4, is refused. The message counts rows from 1, so this
    // one is row 1 and the bad "q" below is in row 2.
    const std::string longPart = "x+1/2+1/2+1/2+1/2+1/2+1/2+1/2+1/2";
    EXPECT_FALSE(OperatorTextsFromRows({{longPart, "y", "z"}}, texts, message));
    EXPECT_NE(message.find("row 1"), std::string::npos);
    EXPECT_FALSE(OperatorTextsFromRows({{"x", "y", "z"}, {"q", "y", "z"}}, texts, message));
    EXPECT_NE(message.find("row 2"), std::string::npos);
    // Nothing complete left: no list without operators.
    EXPECT_FALSE(OperatorTextsFromRows({}, texts, message));
    // Dropping the incomplete row leaves nothing, so this fails just like the empty list.
    EXPECT_FALSE(OperatorTextsFromRows({{"x", "", "z"}}, texts, message));
    EXPECT_NE(message.find("At least one"), std::string::npos);
}

} // namespace crystal_data_rules_test
