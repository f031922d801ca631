// Rows repeating a category's key are folded into the first of them.
#include "cif/CifFile.h"

#include <gtest/gtest.h>

namespace cif_duplicate_rows_test {

std::vector<std::string> Texts(const CifCategory& c, const char* item)
{
    std::vector<std::string> out;
    for (const CifItemValue& v : c.items[std::uint32_t(c.FindItem(item))].values)
        out.push_back(v.GetState() == kCifValuePresent ? v.Text().Str() : "?");
    return out;
}

} // namespace cif_duplicate_rows_test

using namespace cif_duplicate_rows_test;

TEST(CifDuplicateRows, LaterRowsFoldIntoTheFirstWithTheSameKey)
{
    CifFile f;
    // Key (id, part): rows 0, 2 and 4 repeat (a, 1) up to case; row 1 differs in part.
    ASSERT_EQ(f.ReadText("data_d\nloop_\n_t.id\n_t.part\n_t.v\n_t.w\n"
                         "a 1 ? ?\na 2 x y\nA 1 5 ?\nb 1 p q\na 1 6 7\n",
                         "", nullptr, 0),
              1);
    CifDataBlock& b = f.blocks[0];
    CifCategory& t = b.categories[std::uint32_t(b.FindCategory("t"))];
    t.keyNames.Append(CifString("id"));
    t.keyNames.Append(CifString("part"));
    t.keyNames.Append(CifString("datablock_id"));
    t.keyNames.Append(CifString("no_such_item"));   // passed over
    b.DeleteDuplicateRows();
    EXPECT_EQ(Texts(t, "id"), (std::vector<std::string>{"a", "a", "b"}));
    EXPECT_EQ(Texts(t, "part"), (std::vector<std::string>{"1", "2", "1"}));
    // The first present value of a later row fills each gap; present values stay.
    EXPECT_EQ(Texts(t, "v"), (std::vector<std::string>{"5", "x", "p"}));
    EXPECT_EQ(Texts(t, "w"), (std::vector<std::string>{"7", "y", "q"}));
    // Every item keeps the same row count.
    for (const CifDataItem& item : t.items)
        EXPECT_EQ(item.ValueCount(), 3u) << item.itemName.Str();
}

TEST(CifDuplicateRows, CategoriesWithoutTheirKeyItemsAreLeftWhole)
{
    CifFile f;
    ASSERT_EQ(f.ReadText("data_d\nloop_\n_t.v\n1\n2\n1\nloop_\n_u.v\n1\n1\nloop_\n_w.v\n1\n1\n", "", nullptr, 0),
              1);
    CifDataBlock& b = f.blocks[0];
    CifCategory& t = b.categories[std::uint32_t(b.FindCategory("t"))];
    CifCategory& u = b.categories[std::uint32_t(b.FindCategory("u"))];
    CifCategory& w = b.categories[std::uint32_t(b.FindCategory("w"))];
    // t's own key is missing (only the block id would match); u has no keys;
    // w's only key is the block id, the same in every row.
    t.keyNames.Append(CifString("id"));
    t.keyNames.Append(CifString("datablock_id"));
    w.keyNames.Append(CifString("datablock_id"));
    b.DeleteDuplicateRows();
    EXPECT_EQ(t.GetRowCount(), 3u);
    EXPECT_EQ(u.GetRowCount(), 2u);
    EXPECT_EQ(w.GetRowCount(), 2u);
}
