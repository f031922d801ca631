// Category queries: the comparison table of a condition, the and/or tree, the
// combination of source categories and the one prepared query (SelectWhere).
#include "cif/CifFile.h"
#include "cif/CifQuery.h"

#include <gtest/gtest.h>

namespace cif_query_test {

// Builds a value through the same token qualifiers the tokenizer gives: 1 for "?", 2 for ".", both
// without text, and 0 for anything else.
CifItemValue Value(int type, const char* text)
{
    CifItemValue v(type, 1, true);
    if (std::string_view(text) == "?")
        v.SetFromToken(type, 1, nullptr);
    else if (std::string_view(text) == ".")
        v.SetFromToken(type, 2, nullptr);
    else
        v.SetFromToken(type, 0, text);
    return v;
}

// Runs one operator without a query. b may be null, which is how the operators with a single
// operand are called.
int Compare(int op, const CifItemValue& a, const CifItemValue* b, bool caseSensitive = true)
{
    CifJoinCondition c;
    c.operatorCode = op;
    return c.Compare(&a, b, caseSensitive);
}

int Compare(int op, const CifItemValue& a, const CifItemValue& b)
{
    return Compare(op, a, &b);
}

// The texts of one column in row order. The item is an index and must not be negative, so check a
// FindItem result first.
std::vector<std::string> Column(const CifCategory& c, int item)
{
    std::vector<std::string> out;
    for (const CifItemValue& v : c.items[std::uint32_t(item)].values)
        out.push_back(v.Text().Str());
    return out;
}

} // namespace cif_query_test

using namespace cif_query_test;

TEST(CifQuery, ConditionComparisons)
{
    const CifItemValue unknown = Value(kCifText, "?"), na = Value(kCifText, ".");
    const CifItemValue abc = Value(kCifText, "abc"), ABC = Value(kCifText, "ABC"), one = Value(kCifInteger, "1"),
                       oneText = Value(kCifText, "1");
    CifItemValue failed = Value(kCifText, "x");
    // Sets the state by hand, to have a value that is neither present, unknown nor n.a. for
    // operators 13 and 14.
    failed.SetState(kCifNotInEnumeration);
    // Operator 1 is equal, 6 not equal, 2 less and 4 greater; 3 and 5 also hold for equal texts.
    // Operator 6 is not simply the reverse of 1: for an integer and a text both give 0. From 9 on
    // only the first operand counts, so b is null.
    struct Row {
        int op;
        const CifItemValue *a, *b;
        bool caseSensitive;
        int expected;
    } rows[] = {
        {1, &unknown, &unknown, true, 1}, {1, &unknown, &na, true, 0}, {6, &unknown, &na, true, 1},
        {2, &unknown, &abc, true, 0},
        {1, &abc, &ABC, true, 0},         {1, &abc, &ABC, false, 1},   {6, &abc, &ABC, true, 1},
        {6, &abc, &ABC, false, 0},
        {1, &one, &oneText, true, 0},     {6, &one, &oneText, true, 0},  // different types never compare
        {2, &ABC, &abc, true, 1},         {4, &ABC, &abc, true, 0},    {3, &abc, &ABC, false, 1},
        {5, &abc, &ABC, false, 1},
        {9, &unknown, nullptr, true, 1},  {10, &unknown, nullptr, true, 0}, {12, &na, nullptr, true, 1},
        {11, &na, nullptr, true, 0},
        {13, &abc, nullptr, true, 1},     {13, &unknown, nullptr, true, 1}, {13, &na, nullptr, true, 1},
        {13, &failed, nullptr, true, 0},  {14, &failed, nullptr, true, 1}, {14, &na, nullptr, true, 0},
        {15, &abc, nullptr, true, 1},     {0, &abc, &abc, true, 0},     {1, &abc, nullptr, true, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(Compare(r.op, *r.a, r.b, r.caseSensitive), r.expected)
            << "operator " << r.op << " " << r.a->Text().Str();
    CifJoinCondition c;
    c.operatorCode = 1;
    EXPECT_EQ(c.Compare(nullptr, &abc, true), 0);
    EXPECT_EQ(c.Compare(&abc, nullptr, true), 0);
    // Patterns with the "%" wildcard, texts only.
    EXPECT_EQ(Compare(8, Value(kCifText, "atom_site"), Value(kCifText, "atom%")), 1);
    EXPECT_EQ(Compare(7, Value(kCifText, "atom_site"), Value(kCifText, "atom%")), 0);
    // On texts 7 is the reverse of 8: "cell" does not fit "atom%", so 7 holds.
    EXPECT_EQ(Compare(7, Value(kCifText, "cell"), Value(kCifText, "atom%")), 1);
    EXPECT_EQ(Compare(8, Value(kCifInteger, "12"), Value(kCifInteger, "1%")), 0);
}

TEST(CifQuery, AndBindsTighterThanOr)
{
    CifQuery q;
    const CifItemValue one = Value(kCifText, "1");
    // The first argument joins a condition to the one before it, 1 for and, 2 for or. The first
    // condition has nothing before it, so its 1 has no effect.
    q.AddCondition(1, "t", "a", 1, &one);   // c0
    q.AddCondition(2, "t", "b", 1, &one);   // or c1
    q.AddCondition(1, "t", "c", 1, &one);   // and c2
    const auto tree = CifBuildConditionTree(q.conditions);
    ASSERT_TRUE(tree);
    // In an inner node the code is the connector, in a leaf it is the index of the condition. The
    // tree is 0 or (1 and 2), so the equal codes of second and second->first mean different
    // things.
    EXPECT_EQ(tree->code, 2);
    EXPECT_EQ(tree->first->code, 0);
    EXPECT_FALSE(tree->first->first);
    EXPECT_EQ(tree->second->code, 1);
    EXPECT_EQ(tree->second->first->code, 1);
    EXPECT_EQ(tree->second->second->code, 2);

    // Rows (a, b, c): only c0 holds -> kept; only c1 -> removed; c1 and c2 -> kept.
    CifFile f;
    ASSERT_EQ(f.ReadText("data_q\nloop_\n_t.id\n_t.a\n_t.b\n_t.c\nr0 1 0 0\nr1 0 1 0\nr2 0 1 1\nr3 0 0 1\n", "",
                         nullptr, 0),
              1);
    // The source may be added after the conditions, and its name is matched without regard to
    // case.
    q.AddSource("T");
    const auto result = f.blocks[0].ExecuteQuery(q);
    ASSERT_TRUE(result);
    // Applies the condition tree to the combined rows and changes the result itself, so it needs
    // the same query that built it.
    result->SelectRows(q);
    // No selection: every item of t, under its joined name.
    ASSERT_EQ(result->items[0].itemName.Str(), "_t.id");
    EXPECT_EQ(Column(*result, 0), (std::vector<std::string>{"r0", "r2"}));

    // (c0 and c1) or c2.
    CifQuery p;
    p.AddSource("t");
    p.AddCondition(1, "t", "a", 1, &one);
    p.AddCondition(1, "t", "b", 1, &one);
    p.AddCondition(2, "t", "c", 1, &one);
    const auto second = f.blocks[0].ExecuteQuery(p);
    second->SelectRows(p);
    // r0 has a = 1 but b = 0, and r1 has a = 0, and both have c = 0, so they go. r2 and r3 stay
    // through c alone.
    EXPECT_EQ(Column(*second, 0), (std::vector<std::string>{"r2", "r3"}));
}

TEST(CifQuery, SourcesCombineEveryRowWithTheLastVaryingSlowest)
{
    CifFile f;
    ASSERT_EQ(f.ReadText("data_q\nloop_\n_a.x\n_a.y\n1 p\n2 q\nloop_\n_b.z\n10\n20\n30\n", "", nullptr, 0), 1);
    CifQuery q;
    q.AddSource("a");
    q.AddSource("B");
    const auto all = f.blocks[0].ExecuteQuery(q);
    ASSERT_TRUE(all);
    // The name comes from the stored categories, hence the small b although the query says "B".
    EXPECT_EQ(all->name.Str(), "a.b");
    // Every item of both (the reader adds datablock_id to each category).
    const int x = all->FindItem("_a.x"), z = all->FindItem("_b.z");
    ASSERT_GE(x, 0);
    ASSERT_GT(z, x);
    EXPECT_EQ(all->items.Count(), f.blocks[0].categories[0].items.Count() + f.blocks[0].categories[1].items.Count());
    // Two rows times three rows give six: a runs through 1 and 2 for each value of b.
    EXPECT_EQ(Column(*all, x), (std::vector<std::string>{"1", "2", "1", "2", "1", "2"}));
    EXPECT_EQ(Column(*all, z), (std::vector<std::string>{"10", "10", "20", "20", "30", "30"}));

    // A selection plus a condition on another item: exactly those two items.
    CifQuery s;
    s.AddSelection("a", "y");
    s.AddSource("a");
    const CifItemValue two = Value(kCifText, "2");
    s.AddCondition(1, "a", "x", 1, &two);
    const auto chosen = f.blocks[0].ExecuteQuery(s);
    ASSERT_TRUE(chosen);
    ASSERT_EQ(chosen->items.Count(), 2u);
    // x is taken in because the condition must find it in the result. The items stand in the
    // category's order, not with the selected one first.
    EXPECT_EQ(chosen->items[0].itemName.Str(), "_a.x");
    EXPECT_EQ(chosen->items[1].itemName.Str(), "_a.y");
    chosen->SelectRows(s);
    EXPECT_EQ(Column(*chosen, 1), (std::vector<std::string>{"q"}));

    // Two columns compared with each other (a second operand instead of a constant).
    CifQuery twoColumns;
    twoColumns.AddSource("a");
    twoColumns.AddSource("b");
    // No constant is given; the names set below supply the second operand. Comparing x with itself
    // holds in each row, so all 2 x 3 rows remain.
    twoColumns.AddCondition(1, "a", "x", 1, nullptr);
    twoColumns.conditions[0].secondCategoryName = std::make_unique<CifString>("a");
    twoColumns.conditions[0].secondItemName = std::make_unique<CifString>("x");
    const auto same = f.blocks[0].ExecuteQuery(twoColumns);
    same->SelectRows(twoColumns);
    EXPECT_EQ(same->GetRowCount(), 6u);

    q.AddSource("missing");
    // One unknown source makes the whole result null rather than an empty category, so callers
    // must test it.
    EXPECT_FALSE(f.blocks[0].ExecuteQuery(q));
}

TEST(CifQuery, SelectWhereGivesTheKeyRowsOfOneCategory)
{
    CifFile f;
    ASSERT_EQ(f.ReadText("data_d\nloop_\n_category_key.id\n_category_key.name\n"
                         "atom_site '_atom_site.id'\ncell '_cell.entry_id'\nATOM_SITE '_atom_site.label'\n"
                         "loop_\n_t.v\n1\n2\n1\n3\n1\n",
                         "", nullptr, 0),
              1);
    const CifItemValue atomSite = Value(kCifText, "atom_site");
    // The arguments are the value sought, the item compared with it, the category and the item
    // wanted. The rows come back already selected, with no SelectRows call.
    const auto keys = f.blocks[0].SelectWhere(atomSite, "id", "category_key", "name");
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->items.Count(), 2u);   // the selection and the condition's item
    const int name = keys->FindItem("_category_key.name");
    ASSERT_GE(name, 0);
    // The reader's text values compare case-sensitively.
    EXPECT_EQ(Column(*keys, name), (std::vector<std::string>{"_atom_site.id"}));

    // Five rows of which three match, in their former order.
    const auto ones = f.blocks[0].SelectWhere(Value(kCifText, "1"), "v", "t", "v");
    // The item sought and the item wanted may be the same one.
    ASSERT_TRUE(ones);
    EXPECT_EQ(ones->GetRowCount(), 3u);
    EXPECT_FALSE(f.blocks[0].SelectWhere(atomSite, "id", "nothing", "name"));
}
