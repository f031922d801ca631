// Default values for "?" and "." (ReplaceNullValues, StoreValue).
#include "cif/CifFile.h"

#include <gtest/gtest.h>

namespace cif_default_values_test {

// Checks how a null value, "?" or ".", gets an item's default along two paths. One test reads a
// block from text and runs ReplaceNullValues over it with a hand-built dictionary; the other
// inserts values one at a time with StoreValue, taking the default from the item's own definition.
// TextValue builds the values for both, and its qualifier selects plain text (0), "?" (1) or "."
// (2).
CifItemValue TextValue(int qualifier, const char* text)
{
    CifItemValue v(kCifText, 1, true);
    v.SetFromToken(kCifText, qualifier, text);
    return v;
}

// A dictionary defining _t.v with the default "dflt".
CifDataBlock DefaultDictionary()
{
    CifDataBlock d;
    CifNameAttribute a;
    a.fullName = "_t.v";
    a.defaultValue = std::make_unique<CifItemValue>(TextValue(0, "dflt"));
    d.nameAttributes.Append(std::move(a));
    return d;
}

} // namespace cif_default_values_test

using namespace cif_default_values_test;

TEST(CifDefaultValues, UnknownAndInapplicableTakeTheDefaultOthersStay)
{
    CifFile f;
    ASSERT_EQ(f.ReadText("data_b\nloop_\n_t.v\n_t.w\n1 x\n? y\n. z\nbad q\n"
                         "loop_\n_item_enumeration.name\n_item_enumeration.value\nn 'two words'\nm ?\n",
                         "", nullptr, 0),
              1);
    CifDataBlock& b = f.blocks[0];
    CifCategory& t = b.categories[std::uint32_t(b.FindCategory("t"))];
    CifDataItem& v = t.items[std::uint32_t(t.FindItem("v"))];
    // The text was read without a dictionary, so the failed state is set by hand; it shows that a
    // value failing a check is not treated as null and keeps its text.
    v.values[3].SetState(kCifNotInEnumeration);
    const CifDataBlock dictionary = DefaultDictionary();
    b.ReplaceNullValues(dictionary);
    const char* texts[] = {"1", "dflt", "dflt", "bad"};
    const int states[] = {kCifValuePresent, kCifValuePresent, kCifValuePresent, kCifNotInEnumeration};
    for (std::uint32_t r = 0; r < 4; ++r) {
        EXPECT_EQ(v.values[r].Text().Str(), texts[r]) << r;
        EXPECT_EQ(v.values[r].GetState(), states[r]) << r;
    }
    // No default for w: untouched.
    EXPECT_EQ(t.items[std::uint32_t(t.FindItem("w"))].values[1].Text().Str(), "y");
    // The block's own enumeration values lose their blanks; "?" stays.
    const CifCategory& e = b.categories[std::uint32_t(b.FindCategory("item_enumeration"))];
    const CifDataItem& value = e.items[std::uint32_t(e.FindItem("value"))];
    EXPECT_EQ(value.values[0].Text().Str(), "twowords");
    EXPECT_EQ(value.values[1].GetState(), kCifUnknown);
}

TEST(CifDefaultValues, StoreValueInsertsAndFillsDefaultsOnlyWithoutALine)
{
    CifFile f;
    ASSERT_EQ(f.ReadText("data_b\nloop_\n_t.v\na\nb\n", "", nullptr, 0), 1);
    CifDataBlock& b = f.blocks[0];
    const int t = b.FindCategory("t");
    CifCategory& c = b.categories[std::uint32_t(t)];
    const int vi = c.FindItem("v");
    CifDataItem& v = c.items[std::uint32_t(vi)];
    v.definition.defaultValue = std::make_unique<CifItemValue>(TextValue(0, "dflt"));
    // Left empty, so the default can come only from the item definition set above.
    const CifDataBlock dictionary;

    // Each insert shifts later rows: a, b becomes a, dflt, b here, then ".", a, dflt, b after the
    // next call. The last argument, -1, means no line, which lets the default replace "?".
    EXPECT_EQ(b.StoreValue(dictionary, TextValue(1, nullptr), t, vi, 1, false, -1), kCifOk);
    EXPECT_EQ(b.StoreValue(dictionary, TextValue(2, nullptr), t, vi, 0, false, 7), kCifOk);
    CifItemValue failed = TextValue(0, "x");
    failed.SetState(kCifOutOfRange);
    // Row 4 equals the current count, so this appends. The result is the value's own failed state,
    // yet the value is stored, as the count of 5 shows.
    EXPECT_EQ(b.StoreValue(dictionary, failed, t, vi, 4, false, -1), kCifOutOfRange);
    ASSERT_EQ(v.ValueCount(), 5u);
    // Rows: "." (a line was given), a, dflt, b, x.
    EXPECT_EQ(v.values[0].GetState(), kCifInapplicable);
    EXPECT_EQ(v.values[1].Text().Str(), "a");
    EXPECT_EQ(v.values[2].Text().Str(), "dflt");
    EXPECT_EQ(v.values[2].GetState(), kCifValuePresent);
    EXPECT_EQ(v.values[4].GetState(), kCifOutOfRange);

    // Category, item and row are each put out of reach in turn, and each has its own error code.
    EXPECT_EQ(b.StoreValue(dictionary, failed, 99, 0, 0, false, -1), kCifNoCategory);
    EXPECT_EQ(b.StoreValue(dictionary, failed, t, 99, 0, false, -1), kCifNoItem);
    EXPECT_EQ(b.StoreValue(dictionary, failed, t, vi, 99, false, -1), kCifNoValue);   // beyond the end
}
