// Strings, containers, values and items of the CIF library.
#include "cif/CifArray.h"
#include "cif/CifCategory.h"
#include "cif/CifDataItem.h"
#include "cif/CifItemValue.h"
#include "cif/CifString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <cstring>

// The building blocks of the CIF library are checked from the bottom up: strings, then arrays of
// them, single values, items that hold values, and categories that hold items. The tests share no
// objects, so they can run in any order. Two kinds of failure run through them: a bad index in a
// string or array throws a plain text pointer, while values, items and categories answer with a
// status code, -1 or false. Stored forms are checked by writing to a temporary file, rewinding it
// and reading back.
TEST(CifString, NoCaseOrderAndPrefixRule)
{
    EXPECT_EQ(CifString("atom_site").CompareNoCase(CifString("ATOM_SITE")), 0);
    EXPECT_NE(CifString("atom_site").Compare(CifString("ATOM_SITE")), 0);
    // A prefix sorts first in both orders.
    EXPECT_LT(CifString("cell").Compare(CifString("cell_measurement")), 0);
    EXPECT_LT(CifString("cell").CompareNoCase(CifString("CELL_measurement")), 0);
    // The no-case order compares capitals: "_" (0x5F) sorts after every capital letter.
    EXPECT_GT(CifCompareNoCase("atom_site", "atomS"), 0);
    // The byte 0x80 counts as -128 in the no-case order and as 128 in the exact one, so it falls
    // on opposite sides of a letter. Data sorted by one order must not be searched with the other.
    EXPECT_LT(CifString("\x80").CompareNoCase(CifString("a")), 0);  // signed
    EXPECT_GT(CifString("\x80").Compare(CifString("a")), 0);        // unsigned
}

TEST(CifString, StripPatternAndLines)
{
    CifString s(" \tabc\n");
    s.Strip();
    EXPECT_EQ(s.Str(), "abc");
    const CifString name("_atom_site.fract_x");
    EXPECT_TRUE(name.MatchesPattern("%site%"));
    EXPECT_TRUE(name.MatchesPattern("%fract_x"));
    EXPECT_TRUE(name.MatchesPattern("_atom%"));
    // Without a closing % the pattern still matches a longer name, so its end is open. Its start
    // is not: "atom%" fails below because the name begins with an underscore.
    EXPECT_TRUE(name.MatchesPattern("_atom"));
    EXPECT_FALSE(name.MatchesPattern("%cell%"));
    EXPECT_FALSE(name.MatchesPattern("atom%"));
    // Line breaks are counted, not lines: three lines give 2.
    EXPECT_EQ(CifString("a\nb\nc").CountLines(), 2u);
    CifString r;
    r.AppendReal(2.5);
    EXPECT_EQ(r.Str(), "2.500000");
    EXPECT_THROW((void)CifString("ab")[3], const char*);
}

// The fourth argument of Insert selects overwriting. The return value is the number of characters
// really written, which can be less than asked for, so a caller has to look at it.
TEST(CifString, OverwriteWritesOverAndNeverGrows)
{
    struct Case {
        const char* text;
        std::uint32_t pos;
        const char* source;
        std::uint32_t written;
        const char* result;
    };
    const Case cases[] = {
        {"abcdef", 1, "XY", 2, "aXYdef"},  // inside: the length stays
        {"abc", 2, "XYZ", 3, "abXYZ"},     // past the end: the length is the end of the run
        {"ab", 9, "X", 1, "abX"},          // position clamped to the length
        {"ab", 0, "", 0, "ab"},
    };
    for (const Case& c : cases) {
        CifString s(c.text);
        EXPECT_EQ(s.Insert(c.pos, c.source, std::uint32_t(std::strlen(c.source)), true), c.written) << c.text;
        EXPECT_EQ(s.Str(), c.result) << c.text;
    }
    // A run longer than the room left is cut to capacity - position; nothing grows.
    CifString full("0123456789");
    // The capacity is read from the object because it may exceed the ten characters. From position
    // 4 there is room for capacity - 4, so 12 of the capacity + 8 characters are dropped.
    const std::uint32_t capacity = full.Capacity();
    const std::string run(capacity + 8, 'x');
    EXPECT_EQ(full.Insert(4, run.c_str(), std::uint32_t(run.size()), true), capacity - 4);
    EXPECT_EQ(full.Length(), capacity);
    EXPECT_EQ(full.Capacity(), capacity);
    EXPECT_EQ(full.Str(), "0123" + std::string(capacity - 4, 'x'));
    // The inserting form still moves the tail.
    CifString inserted("abc");
    EXPECT_EQ(inserted.Insert(1, "XY", 2), 2u);
    EXPECT_EQ(inserted.Str(), "aXYbc");
}

TEST(CifString, LengthPrefixedFormRoundTripsAndRefusesDamage)
{
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(f);
    CifString("a\nb").Write(f);
    std::fputs(" 99999 short\n", f);
    std::fputs(" -4 x\n", f);
    std::rewind(f);
    char head[16] = {};
    // The form is a space, the length, a space, the text and a line break, 7 bytes here. The
    // length is what lets the text itself contain a line break.
    ASSERT_EQ(std::fread(head, 1, 7, f), 7u);
    EXPECT_STREQ(head, " 3 a\nb\n");
    std::rewind(f);
    CifString back("old");
    EXPECT_TRUE(back.Read(f, 1000));
    EXPECT_EQ(back.Str(), "a\nb");
    CifString tooLong("keep");
    EXPECT_FALSE(tooLong.Read(f, 1000));   // above the limit
    EXPECT_EQ(tooLong.Str(), "keep");
    std::rewind(f);
    CifString s;
    // This reading only steps over the good record. The next one meets the length 99999 again, now
    // under a limit of 1048576, so it is the number of bytes left in the file that refuses it.
    s.Read(f, 1000);
    EXPECT_FALSE(s.Read(f, 1 << 20));      // longer than the bytes left
    std::fclose(f);
}

TEST(CifArray, GrowthIncrementsDoubleAndRangeIsChecked)
{
    ReVarCifArray<CifString> a;
    EXPECT_EQ(a.Count(), 0u);
    // The failure is a text pointer and not a std::exception, so a handler for standard exceptions
    // would miss it.
    try {
        (void)a[0];
        FAIL() << "no range failure";
    } catch (const char* text) {
        EXPECT_STREQ(text, "Index out of range in reading CIF file");
    }
    for (int i = 0; i < 4; ++i)
        a.Append(CifString(std::to_string(i)));
    // The capacity starts at 1 with an increment of 1. Each growth doubles the increment and adds
    // it: 1 + 2 = 3, then 3 + 4 = 7.
    EXPECT_EQ(a.Capacity(), 7u);
    EXPECT_EQ(a.Increment(), 4u);
    EXPECT_THROW((void)a[std::uint32_t(-1)], const char*);

    // Insert past the end appends; Remove is cut to the count.
    const CifString extra[2] = {CifString("x"), CifString("y")};
    // Position 10 is cut to the count of 4, so the new elements land at 4 and 5. Removing from 2
    // then takes the remaining 4, and a second removal at 2 starts at the end and finds nothing.
    EXPECT_EQ(a.Insert(10, extra, 2), 2u);
    EXPECT_EQ(a[4].Str(), "x");
    EXPECT_EQ(a.Remove(2, 100), 4u);
    EXPECT_EQ(a.Remove(2, 1), 0u);
    EXPECT_EQ(a.Count(), 2u);

    // Growth switched off: inserts are cut to the free room.
    ReVarCifArray<CifString> fixed;
    // An increment of 0 stops growth. The empty array has room for one element, so the first
    // insert stores one of two and the second stores none; the return value is the only sign of
    // the loss.
    fixed.Grow(0);
    EXPECT_EQ(fixed.Insert(0, extra, 2), 1u);
    EXPECT_EQ(fixed.Insert(0, extra, 2), 0u);
}

namespace cifcontainerstest {

// Appending one by one makes the capacity follow the growth steps, 3 for two letters and 7 for
// five. The capacities expected below depend on that.
ReVarCifArray<CifString> Letters(const char* letters)
{
    ReVarCifArray<CifString> a;
    for (const char* c = letters; *c; ++c)
        a.Append(CifString(std::string(1, *c)));
    return a;
}

// An empty element adds nothing to the text, so this shows the order of what is left but not the
// positions; where those matter, the count and the elements are checked too.
std::string Joined(const ReVarCifArray<CifString>& a)
{
    std::string s;
    for (std::uint32_t i = 0; i < a.Count(); ++i)
        s += a[i].Str();
    return s;
}

} // namespace cifcontainerstest

// Assign through each level of the tree, as a caller holding the base sees it.
TEST(CifArray, AssignAtEachLevelAndSizedStorage)
{
    using namespace cifcontainerstest;
    std::vector<CifString> source;
    for (const char* c : {"p", "q", "r", "s", "t", "u", "v", "w", "x"})
        source.emplace_back(c);
    struct TCase {
        std::uint32_t n;
        const char* after;     // the whole array takes the source
        // With two source elements over "abcde" the base level gives "pqcde". With nine it stops
        // after five, because at this level the count cannot change.
        const char* baseOnly;  // the base level assigns over the elements there are
    } cases[] = {{2, "pq", "pqcde"}, {5, "pqrst", "pqrst"}, {9, "pqrstuvwx", "pqrst"}, {0, "", "abcde"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.n);
        ReVarCifArray<CifString> a = Letters("abcde");
        CifArray<CifString>& base = a;
        // The call through the base reference reaches the override of the full array, which sets
        // the count to n. The qualified call further down switches that dispatch off and runs the
        // base level alone.
        base.Assign(source.data(), c.n);
        EXPECT_EQ(Joined(a), c.after);
        EXPECT_GE(a.Capacity(), a.Count());
        ReVarCifArray<CifString> b = Letters("abcde");
        b.CifArray<CifString>::Assign(source.data(), c.n);
        EXPECT_EQ(Joined(b), c.baseOnly);
    }
    // Five appended: capacity 7, increment 4. Nine grow it by twice the
    // increment; a shortfall beyond that is taken whole.
    ReVarCifArray<CifString> grown = Letters("abcde");
    grown.Assign(source.data(), 9);
    EXPECT_EQ(grown.Capacity(), 15u);
    EXPECT_EQ(grown.Increment(), 8u);
    ReVarCifArray<CifString> one = Letters("a");
    // The capacity is 1 and nine are needed, a shortfall of 8. Twice the increment would add only
    // 2, so the shortfall decides and the capacity becomes exactly 9.
    one.Assign(source.data(), 9);
    EXPECT_EQ(one.Capacity(), 9u);
    // Within a fixed capacity (two appended: room for 3) the rest is cut.
    ReVarCifArray<CifString> fixed = Letters("ab");
    fixed.Grow(0);
    // This middle level may change the count, unlike the base, but only up to the capacity: two
    // elements become three and the other six are dropped.
    fixed.DymVarCifArray<CifString>::Assign(source.data(), 9);
    EXPECT_EQ(Joined(fixed), "pqr");

    // DestroyRange releases the elements in place: nothing moves, the count stays.
    ReVarCifArray<CifString> d = Letters("abcde");
    // The second argument is an end index and is not included: 1 and 2 are released, and d at 3
    // stays. In Remove the second argument is a number of elements. An end past the count is cut,
    // as the call with 100 shows.
    d.DestroyRange(1, 3);
    ASSERT_EQ(d.Count(), 5u);
    EXPECT_EQ(Joined(d), "ade");
    EXPECT_TRUE(d[1].IsEmpty() && d[2].IsEmpty());
    d.DestroyRange(4, 100);
    EXPECT_EQ(Joined(d), "ad");
    EXPECT_EQ(d.Count(), 5u);

    // SetCapacity: exactly c elements of room, keeping the first ones or none.
    ReVarCifArray<CifString> k = Letters("abcde");
    const std::uint32_t inc = k.Increment();
    EXPECT_EQ(k.SetCapacity(3, true), 1);
    EXPECT_EQ(Joined(k), "abc");
    EXPECT_EQ(k.Capacity(), 3u);
    EXPECT_EQ(k.Increment(), inc);
    EXPECT_EQ(k.SetCapacity(10, true), 1);
    EXPECT_EQ(Joined(k), "abc");
    EXPECT_EQ(k.Capacity(), 10u);
    EXPECT_EQ(k.SetCapacity(4, false), 1);
    EXPECT_EQ(k.Count(), 0u);
    EXPECT_EQ(k.Capacity(), 4u);
    k.Append(CifString("z"));
    EXPECT_EQ(Joined(k), "z");
    k.Grow(0);
    // With growth off even a smaller capacity is refused, and the 0 returned means that the
    // element is still there although keeping was not asked for.
    EXPECT_EQ(k.SetCapacity(1, false), 0) << "no growth: nothing changes";
    EXPECT_EQ(Joined(k), "z");
}

TEST(CifItemValue, TokensTypesAndConversions)
{
    CifItemValue v;
    // The second argument decides the state, not the text: 0 stores a value, 1 means unknown and 2
    // inapplicable. In the last two cases no text is kept.
    EXPECT_EQ(v.SetFromToken(kCifInteger, 1, "?"), kCifUnknown);
    EXPECT_TRUE(v.Text().IsEmpty());
    EXPECT_EQ(v.SetFromToken(kCifInteger, 2, "."), kCifInapplicable);
    EXPECT_EQ(v.SetFromToken(kCifReal, 0, "5.431(2)"), kCifValuePresent);
    // The number leaves out the uncertainty in brackets, while the text keeps it, so writing the
    // text back loses nothing.
    EXPECT_DOUBLE_EQ(v.Real(), 5.431);
    EXPECT_EQ(v.Text().Str(), "5.431(2)");

    CifItemValue t;
    t.SetFromToken(kCifText, 0, "3.7");
    t.ChangeType(kCifInteger);
    EXPECT_EQ(t.Integer(), 3);
    CifItemValue r;
    r.SetFromToken(kCifReal, 0, "2.5");
    // Converting to text formats the number anew with six decimals, so the spelling "2.5" is lost.
    // In the other direction, the text 3.7 became the integer 3 by dropping the fraction.
    r.ChangeType(kCifText);
    EXPECT_EQ(r.Text().Str(), "2.500000");

    CifItemValue text;
    text.SetFromToken(kCifText, 0, "abc");
    EXPECT_EQ(text.AssignIfSameType(CifItemValue(7)), kCifTypeMismatch);
    EXPECT_EQ(text.Type(), kCifText);

    // With true as the third argument the value holds a list. Its elements are reached by an index
    // from 0, and a single token is refused instead of replacing the list.
    CifItemValue list(kCifText, 3, true);
    for (const char* s : {"a", "b", "c"}) {
        CifItemValue e;
        e.SetFromToken(kCifText, 0, s);
        list.AppendElement(e);
    }
    const CifString* out = nullptr;
    EXPECT_EQ(list.GetText(1, &out), kCifValuePresent);
    EXPECT_EQ(out->Str(), "b");
    EXPECT_EQ(list.GetText(3, &out), kCifNoValue);
    EXPECT_EQ(list.SetFromToken(kCifText, 0, "x"), kCifStructuredValue);
}

TEST(CifDataItem, ValueIndexesAndTypeChecks)
{
    CifDataItem item;
    item.SetName("cell", "length_A", "");
    // The full name is put in small letters, while itemName keeps the spelling it was given.
    EXPECT_EQ(item.FullName().Str(), "_cell.length_a");
    EXPECT_EQ(item.itemName.Str(), "length_A");
    for (const char* s : {"1", "2", "3"}) {
        CifItemValue v;
        v.SetFromToken(kCifText, 0, s);
        EXPECT_EQ(item.AddValue(&v), kCifOk);
    }
    EXPECT_EQ(item.GetValueState(3), kCifNoValue);
    const CifItemValue* out = nullptr;
    EXPECT_EQ(item.GetItemValue(std::uint32_t(-1), &out), kCifNoValue);
    EXPECT_EQ(item.RemoveValue(1), kCifOk);
    EXPECT_EQ(item.values[1].Text().Str(), "3");
    const CifItemValue number(5);
    // Two values are left after the removal, so 3 lies past the end and is refused, while 2 is the
    // end itself and appends. The mismatch code does not mean that nothing was stored: the count
    // rises to 3.
    EXPECT_EQ(item.InsertValue(3, &number), kCifNoValue);
    EXPECT_EQ(item.InsertValue(2, &number), kCifTypeMismatch);  // kept, but reported
    EXPECT_EQ(item.ValueCount(), 3u);

    CifDataItem copy;
    copy.SetName("x", "y", "_x_y");
    copy = item;
    EXPECT_EQ(copy.FullName().Str(), "_cell.length_a");
    // SetName created an alias object even for an empty alias name, and the assignment copies it:
    // "_x_y" is gone, but the pointer is set. An item on which SetName was not called has none.
    ASSERT_TRUE(copy.alias);
    EXPECT_TRUE(copy.alias->aliasName.IsEmpty());

    // Assigned over from an item without an alias: exactly the source remains.
    CifDataItem plain;
    plain.definition.valueType = kCifInteger;
    EXPECT_EQ(plain.AddValue(&number), kCifOk);
    // This link exists only in the target. An assignment that merged the lists instead of
    // replacing them would leave it behind.
    copy.parents.Append(CifCategoryIndex());
    copy = plain;
    EXPECT_FALSE(copy.alias);
    EXPECT_TRUE(copy.FullName().IsEmpty());
    EXPECT_EQ(copy.definition.valueType, kCifInteger);
    ASSERT_EQ(copy.ValueCount(), 1u);
    EXPECT_EQ(copy.values[0].Integer(), 5);
    EXPECT_TRUE(copy.parents.IsEmpty());
}

TEST(CifDataItem, FullItemNamesFromBothTextForms)
{
    const CifString category("Cell"), item("length_A");
    CifString out("kept");
    // Unlike the full name in SetName, the name built here keeps its capitals. The old content of
    // out is replaced on success and left alone when an argument is null.
    EXPECT_EQ(CifMakeItemName("Cell", "length_A", &out), 1);
    EXPECT_EQ(out.Str(), "_Cell.length_A");
    out = CifString("kept");
    EXPECT_EQ(CifMakeItemName(&category, &item, &out), 1);
    EXPECT_EQ(out.Str(), "_Cell.length_A");

    out = CifString("kept");
    EXPECT_EQ(CifMakeItemName(nullptr, "length_A", &out), 0);
    EXPECT_EQ(CifMakeItemName("Cell", nullptr, &out), 0);
    EXPECT_EQ(CifMakeItemName(&category, static_cast<const CifString*>(nullptr), &out), 0);
    EXPECT_EQ(CifMakeItemName(static_cast<const CifString*>(nullptr), &item, &out), 0);
    EXPECT_EQ(out.Str(), "kept");
    EXPECT_EQ(CifMakeItemName("Cell", "length_A", nullptr), 0);
    EXPECT_EQ(CifMakeItemName(&category, &item, nullptr), 0);
}

TEST(CifCategory, RowsItemLookupAndConstantItems)
{
    CifCategory c;
    c.SetNameFromItemName("_cell.length_a");
    EXPECT_EQ(c.name.Str(), "cell");
    EXPECT_EQ(c.GetRowCount(), 0u);
    EXPECT_EQ(c.FindItem("anything"), -1);
    // The longest item is neither first nor last, so a row count taken from either end would give
    // 3 or 4 instead of 5.
    for (int n : {3, 5, 4}) {
        CifDataItem item;
        item.SetName("cell", "i" + std::to_string(n), "");
        for (int k = 0; k < n; ++k)
            item.AddValue(CifItemValue(k));
        c.items.Append(std::move(item));
    }
    EXPECT_EQ(c.GetRowCount(), 5u);
    // The constant is repeated for each of the 5 rows. Adding the same name in other capitals
    // finds the existing item and adds no second one.
    c.AddConstantItem(nullptr, "file_offset", 12);
    EXPECT_EQ(c.items[3].ValueCount(), 5u);
    c.AddConstantItem(nullptr, "File_Offset", 13);
    EXPECT_EQ(c.items.Count(), 4u);

    CifDataItem matrix;
    matrix.SetName("atom_sites", "matrix", "");
    matrix.definition.structureCount = 9;
    c.items.Append(std::move(matrix));
    // The brackets are ignored only for an item with a structure count, here 9; the index returned
    // is that of the item, not of an element in it.
    EXPECT_EQ(c.FindItem("matrix[1][2]"), 4);
    EXPECT_EQ(c.FindItem("i3[1]"), -1);  // single-valued items are not found by a bracketed name

    // Without rows the constant item comes without values.
    CifCategory empty;
    empty.name = CifString("item");
    empty.AddConstantItem(nullptr, "file_offset", 3);
    ASSERT_EQ(empty.items.Count(), 1u);
    EXPECT_EQ(empty.items[0].FullName().Str(), "_item.file_offset");
    EXPECT_EQ(empty.items[0].ValueCount(), 0u);
}

namespace {

// After writing, the file position equals the length of the record, which sizes the buffer before
// the file is rewound.
std::string RecordOf(const CifCategory& c)
{
    std::FILE* f = std::tmpfile();
    c.Write(f);
    std::string text(std::size_t(std::ftell(f)), '\0');
    std::rewind(f);
    const std::size_t n = std::fread(text.data(), 1, text.size(), f);
    std::fclose(f);
    text.resize(n);
    return text;
}

} // namespace

TEST(CifCategory, RecordWrittenAndReadBackIntoANewCategory)
{
    CifCategory c;
    c.index = 7;
    c.name = CifString("atom_site");
    for (const char* key : {"id", "datablock_id"})
        c.keyNames.Append(CifString(key));
    CifDataItem label;
    label.SetName("atom_site", "label", "");
    for (const char* text : {"Cu1", "O 2", "?"}) {
        // The sample covers a text with a space, which splitting at blanks would break, and an
        // unknown value, whose state has to survive without any text.
        CifItemValue v;
        v.SetFromToken(kCifText, std::strcmp(text, "?") == 0 ? 1 : 0, text);
        label.AddValue(&v);
    }
    label.parents.Append(CifCategoryIndex());
    label.parents[0].categoryIndex = 2;
    label.parents[0].name = CifString("_atom_type.symbol");
    c.items.Append(std::move(label));
    CifDataItem occupancy;
    occupancy.SetName("atom_site", "occupancy", "");
    occupancy.definition.valueType = kCifReal;
    for (const char* text : {"1.0", "0.25", "1"}) {
        CifItemValue v;
        v.SetFromToken(kCifReal, 0, text);
        occupancy.AddValue(&v);
    }
    c.items.Append(std::move(occupancy));

    // Another record after it stays where it is for the next reader.
    std::FILE* f = std::tmpfile();
    ASSERT_TRUE(f);
    c.Write(f);
    // The following line shows that reading takes exactly one record, including its last line
    // break, so records can stand one after another in a file.
    std::fputs("next\n", f);
    std::rewind(f);
    CifCategory back;
    ASSERT_TRUE(back.Read(f));
    char rest[16] = {};
    ASSERT_TRUE(std::fgets(rest, sizeof rest, f));
    EXPECT_STREQ(rest, "next\n");
    std::fclose(f);

    EXPECT_EQ(back.index, 7);
    EXPECT_EQ(back.name.Str(), "atom_site");
    ASSERT_EQ(back.keyNames.Count(), 2u);
    EXPECT_EQ(back.keyNames[1].Str(), "datablock_id");
    ASSERT_EQ(back.items.Count(), 2u);
    EXPECT_EQ(back.items[0].FullName().Str(), "_atom_site.label");
    EXPECT_EQ(back.items[0].values[1].Text().Str(), "O 2");
    EXPECT_EQ(back.items[0].GetValueState(2), kCifUnknown);
    EXPECT_EQ(back.items[0].parents[0].name.Str(), "_atom_type.symbol");
    EXPECT_EQ(back.items[1].definition.valueType, kCifReal);
    EXPECT_DOUBLE_EQ(back.items[1].values[1].Real(), 0.25);
    EXPECT_EQ(back.GetRowCount(), 3u);
    // Writing the copy again compares the whole record, including fields that are not checked one
    // by one above.
    EXPECT_EQ(RecordOf(back), RecordOf(c));

    // A record cut short is refused: the category and the file position stay.
    const std::string whole = RecordOf(c);
    // Half a record starts out valid, so the failure comes after some of it has been read. The
    // empty name and items show that nothing is stored before the record is complete.
    f = std::tmpfile();
    std::fwrite(whole.data(), 1, whole.size() / 2, f);
    std::rewind(f);
    CifCategory damaged;
    EXPECT_FALSE(damaged.Read(f));
    EXPECT_EQ(std::ftell(f), 0L);
    EXPECT_TRUE(damaged.name.IsEmpty());
    EXPECT_TRUE(damaged.items.IsEmpty());
    std::fclose(f);
}

TEST(CifValues, NumbersOutsideThe32BitRangeKeepTheirTextAndValue)
{
    // A real of 2^31 or more, or an integer of more digits than 32 bits hold, is
    // converted only where it fits: the text and the real value stay whole.
    const struct {
        // An integer that does not fit reads as 0, not as the nearest limit. 2147483647.9 still
        // fits because its fraction is dropped first, and -2147483648 is exactly the smallest
        // 32-bit value.
        int type;
        const char* text;
        double number;
        std::int32_t integer;
    } cases[] = {
        {kCifReal, "1e10", 1e10, 0},
        {kCifReal, "-3e9", -3e9, 0},
        {kCifReal, "2147483647.9", 2147483647.9, 2147483647},
        {kCifReal, "nan", 0, 0},
        {kCifInteger, "99999999999", 99999999999.0, 0},
        {kCifInteger, "-2147483648", -2147483648.0, std::numeric_limits<std::int32_t>::min()},
        {kCifInteger, "42", 42, 42},
    };
    for (const auto& c : cases) {
        CifItemValue v(c.type, 1, false);
        v.SetFromToken(c.type, 0, c.text);
        EXPECT_EQ(v.Text().Str(), c.text);
        EXPECT_EQ(v.Integer(), c.integer) << c.text;
        // The nan row has 0 as its number and so skips this comparison; only its text and integer
        // are checked.
        if (std::isfinite(c.number) && c.number != 0)
            EXPECT_DOUBLE_EQ(v.Number(), c.number) << c.text;
    }
}
