// The listing the "Parse CIF File..." command writes to the log.
#include "cif/CifFile.h"
#include "cif/CifListing.h"

#include <gtest/gtest.h>

TEST(CifListing, BlocksCategoriesItemsAndValuesOfAnyLength)
{
    CifFile f;
    const std::string longValue(2000, 'v');   // longer than any fixed line buffer
    ASSERT_EQ(f.ReadText("data_x\n_cell.a 1\nloop_\n_atom_site.label\n_atom_site.x\nA ? ? 2\n_note.text '" + longValue + "'\n", "", nullptr,
                         0),
              1);
    const std::string listing = CifListing(f, 0);
    EXPECT_EQ(listing.rfind("\nNumber of data blocks: 1\n\nBlock Data Name: x\n\n\nNumber of categories: 3\n\n", 0), 0u)
        << listing.substr(0, 200);
    EXPECT_NE(listing.find("\nCategory # 1\n\n\t\t\t itemName: label\t   itemKeyWord: _atom_site.label\n\n\t\t\t 1\t  A\n"
                           "\t\t\t 2\t  ?\n\t\t\t itemName: x"),
              std::string::npos)
        << listing;
    EXPECT_NE(listing.find(longValue), std::string::npos);
    EXPECT_EQ(CifListing(f, 5).rfind("\nNumber of data blocks: 0\n", 0), 0u);
}

// Value lines come only for items of text, integer or real kind; an item of
// any other kind is named with its keyword and nothing under it.
TEST(CifListing, ItemsOfAnotherKindGetNoValueLines)
{
    CifFile f;
    ASSERT_EQ(f.ReadText("data_x\nloop_\n_atom_site.label\n_atom_site.x\nA 1\nB 2\nC 3\n", "", nullptr, 0), 1);
    CifCategory& sites = f.blocks[0].categories[0];
    ASSERT_GE(sites.items.Count(), 2u);
    sites.items[0].definition.valueType = kCifReal + 1;
    const std::string listing = CifListing(f, 0);
    EXPECT_NE(listing.find("itemKeyWord: _atom_site.label\n\n\t\t\t itemName: x\t   itemKeyWord: _atom_site.x\n\n"
                           "\t\t\t 1\t  1\n\t\t\t 2\t  2\n\t\t\t 3\t  3\n"),
              std::string::npos)
        << listing;
    EXPECT_EQ(listing.find("\t  A\n"), std::string::npos) << listing;
}
