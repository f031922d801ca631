// The DDL2 dictionaries as the set-up script installs them (libcifpp-data): read
// alone, read against each other, and used to read core-CIF names. Skipped where
// the package is missing.
#include "cif/CifFile.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace cif_dictionary_test {

const char* kDdl = "/usr/share/libcifpp/mmcif_ddl.dic";
const char* kPdbx = "/usr/share/libcifpp/mmcif_pdbx.dic";

bool Installed()
{
    return QFileInfo::exists(QString::fromLatin1(kDdl)) && QFileInfo::exists(QString::fromLatin1(kPdbx));
}

// One reading per process: the full macromolecular dictionary takes a while.
const CifFile& Dictionaries()
{
    static CifFile* file = [] {
        auto* f = new CifFile;
        f->ReadFile(kDdl, nullptr, 1);
        f->ReadFile(kPdbx, f->blocks[0].name.c_str(), 1);
        return f;
    }();
    return *file;
}

} // namespace cif_dictionary_test

using namespace cif_dictionary_test;

TEST(CifDictionary, CoreAndMacromolecularDictionariesRead)
{
    if (!Installed())
        GTEST_SKIP() << "libcifpp-data is not installed";
    CifFile f;
    EXPECT_EQ(f.ReadFile(kDdl, nullptr, 1), 1);
    ASSERT_EQ(f.BlockCount(), 1u);
    EXPECT_EQ(f.blocks[0].dictionaryTitle.Str(), "mmcif_ddl.dic");
    EXPECT_EQ(f.blocks[0].dictionaryVersion.Str(), "2.1.6");
    EXPECT_EQ(f.blocks[0].dictionaryIndex, 0);
    // The core defines itself: its own items have definitions with types.
    const int d = f.blocks[0].FindDefinition("_item_type.code");
    ASSERT_GE(d, 0);
    EXPECT_GE(f.blocks[0].nameAttributes[std::uint32_t(d)].typeIndex, 0);

    QElapsedTimer t;
    t.start();
    EXPECT_EQ(f.ReadFile(kPdbx, f.blocks[0].name.c_str(), 1), 1);
    std::printf("macromolecular dictionary read in %lld ms\n", static_cast<long long>(t.elapsed()));
    ASSERT_EQ(f.BlockCount(), 2u);
    const CifDataBlock& mm = f.blocks[1];
    EXPECT_EQ(mm.dictionaryIndex, 0);
    EXPECT_EQ(mm.dictionaryTitle.Str(), "mmcif_ddl.dic");
    // Its frames' implicit names became items: every item_type row names its item.
    const int itemType = mm.FindCategory("item_type");
    ASSERT_GE(itemType, 0);
    EXPECT_GE(mm.categories[std::uint32_t(itemType)].FindItem("name"), 0);
    EXPECT_LT(mm.categories[std::uint32_t(itemType)].FindItem("temp.name"), 0);
    const int cellA = mm.FindDefinition("_cell.length_a");
    ASSERT_GE(cellA, 0);
    EXPECT_EQ(mm.nameAttributes[std::uint32_t(cellA)].valueType, kCifReal);
    EXPECT_EQ(mm.FindDefinition("_CELL_LENGTH_A"), cellA);   // by alias
    const int symbol = mm.FindDefinition("_atom_site.type_symbol");
    ASSERT_GE(symbol, 0);
    EXPECT_EQ(mm.nameAttributes[std::uint32_t(symbol)].valueType, kCifText);
}

TEST(CifDictionary, CoreCifNamesTakeTheDictionarySpellingAndTypes)
{
    if (!Installed())
        GTEST_SKIP() << "libcifpp-data is not installed";
    CifFile f = Dictionaries();
    ASSERT_EQ(f.BlockCount(), 2u);
    EXPECT_EQ(f.ReadText("data_si\n_cell_length_a 5.431(2)\n_symmetry_Int_Tables_number 227\n"
                         "loop_\n_atom_site_label\n_atom_site_fract_x\nSi1 0.125\n",
                         "/d/si.cif", f.blocks[1].name.c_str(), 0),
              1);
    ASSERT_EQ(f.BlockCount(), 3u);
    const CifDataBlock& b = f.blocks[2];
    EXPECT_EQ(b.dictionaryTitle.Str(), "mmcif_pdbx.dic");
    const int cell = b.FindCategory("cell");
    ASSERT_GE(cell, 0);
    const CifCategory& c = b.categories[std::uint32_t(cell)];
    const int a = c.FindItem("length_a");
    ASSERT_GE(a, 0);
    EXPECT_EQ(f.GetItemKind(2, cell, a), kCifReal);
    const CifItemValue* v = nullptr;
    ASSERT_EQ(f.GetItemValue(2, cell, a, 0, &v), kCifValuePresent);
    EXPECT_DOUBLE_EQ(v->Real(), 5.431);
    ASSERT_TRUE(c.items[std::uint32_t(a)].alias);
    EXPECT_EQ(c.items[std::uint32_t(a)].alias->aliasName.Str(), "_cell_length_a");
    const int sites = b.FindCategory("atom_site");
    ASSERT_GE(sites, 0);
    EXPECT_EQ(b.categories[std::uint32_t(sites)].GetRowCount(), 1u);
    EXPECT_GE(b.FindCategory("symmetry"), 0);
}

TEST(CifDictionary, SmallDictionaryTablesAndDamagedDefinitions)
{
    // A dictionary that checks itself: types through item_linked, aliases, a
    // cycle in item_linked, and an item structure without item_structure_list.
    const std::string text = "data_small.dic\n"
                             "loop_\n_item.name\n_item.category_id\n_item.mandatory_code\n"
                             "'_X.A' x no\n'_x.b' x no\n'_x.a' x no\n'_y.c' y no\n"
                             "loop_\n_item_linked.child_name\n_item_linked.parent_name\n"
                             "'_x.b' '_x.a'\n'_x.a' '_x.b'\n'_z.d' '_y.c'\n"
                             "loop_\n_item_type.name\n_item_type.code\n'_x.a' float\n'_y.c' int\n'_y.e' Real\n"
                             "loop_\n_item_type_list.code\n_item_type_list.primitive_code\n_item_type_list.construct\n"
                             "float numb '-?[0-9]+\\.?[0-9]*'\nint numb '[0-9]+'\ncode UCHAR '\\101\\t\\19'\n"
                             "long char '\\77777777777777777777101x'\n"
                             "loop_\n_item_aliases.name\n_item_aliases.alias_name\n'_x.a' '_x_a'\n"
                             "loop_\n_item_structure.name\n_item_structure.code\n_item_structure.organization\n"
                             "'_y.c' matrix columnwise\n";
    CifFile f;
    EXPECT_EQ(f.ReadText(text, "", nullptr, 1), 1) << f.ErrorReport();
    ASSERT_EQ(f.BlockCount(), 1u);
    const CifDataBlock& d = f.blocks[0];
    // One entry per name, lower-cased, sorted; the first row wins.
    ASSERT_GE(d.FindDefinition("_x.a"), 0);
    EXPECT_EQ(d.nameAttributes[std::uint32_t(d.FindDefinition("_x.a"))].fullName.Str(), "_x.a");
    int names = 0;
    for (const CifNameAttribute& a : d.nameAttributes)
        names += a.fullName.EqualsNoCase("_x.a") ? 1 : 0;
    EXPECT_EQ(names, 1);
    // The cycle x.a <-> x.b ends; x.b takes its type from its parent x.a.
    const int b = d.FindDefinition("_x.b");
    ASSERT_GE(b, 0);
    EXPECT_EQ(d.nameAttributes[std::uint32_t(b)].valueType, kCifReal);
    const std::vector<std::string> ancestors = d.GetAncestorNames("_x.b");
    EXPECT_EQ(ancestors, (std::vector<std::string>{"_x.a", "_x.b"}));
    // A child listed only in item_linked is defined from its parent.
    const int child = d.FindDefinition("_z.d");
    ASSERT_GE(child, 0);
    EXPECT_EQ(d.nameAttributes[std::uint32_t(child)].valueType, kCifInteger);
    // Aliases find their definition; the case flag follows the primitive code.
    EXPECT_EQ(d.FindDefinition("_X_A"), d.FindDefinition("_x.a"));
    EXPECT_EQ(d.FindDefinitionPlace("_zz.z"), int(d.nameAttributes.Count()));
    // Constructs: escapes turned into characters.
    ASSERT_EQ(d.constructList.Count(), 4u);
    EXPECT_EQ(d.constructList[2].Str(), std::string("A\t\001"));
    // A run of octal digits too long for any number keeps its low byte (0101: "A").
    EXPECT_EQ(d.constructList[3].Str(), std::string("Ax"));
    // The structure without its list is reported, not thrown.
    bool reported = false;
    for (const CifString& e : d.errors)
        reported = reported || e.Str().find("no item_structure_list") != std::string::npos;
    EXPECT_TRUE(reported);
    // Ancestors of any datablock_id are _datablock.id alone.
    EXPECT_EQ(d.GetAncestorNames("_q.datablock_id"), (std::vector<std::string>{"_datablock.id"}));
    EXPECT_EQ(d.dictionaryTitle.Str(), "small.dic");
}

TEST(CifDictionary, GlobalItemsWithoutADictionary)
{
    CifFile f;
    EXPECT_EQ(f.ReadText("global_\n_g.h 1\ndata_a\n_cell.a 2\ndata_b\n_cell.a 3\n", "", nullptr, 0), 1);
    ASSERT_EQ(f.BlockCount(), 2u);
    for (std::uint32_t i = 0; i < 2; ++i)
        EXPECT_GE(f.blocks[i].FindCategory("g"), 0) << "global values apply to block " << i;
}

TEST(CifDictionary, UncertaintiesMoveIntoTheirAssociatedItem)
{
    if (!Installed())
        GTEST_SKIP() << "libcifpp-data is not installed";
    CifFile f = Dictionaries();
    ASSERT_EQ(f.ReadText("data_u\n_cell_length_a 5.431(2)\n_cell_length_b 5.5\n_cell_length_c 6.0(1\n"
                         "_cell_angle_alpha 90(x)\n_cell.length_c_esd 3\n",
                         "", f.blocks[1].name.c_str(), 0),
              1);
    const CifDataBlock& b = f.blocks[2];
    const CifCategory& cell = b.categories[std::uint32_t(b.FindCategory("cell"))];
    const int a = cell.FindItem("length_a");
    ASSERT_GE(a, 0);
    ASSERT_LT(a + 1, int(cell.items.Count()));
    // The uncertainty item stands right after its number, with the value 2.
    EXPECT_EQ(cell.items[std::uint32_t(a + 1)].itemName.Str(), "length_a_esd");
    const CifItemValue* v = nullptr;
    ASSERT_EQ(cell.items[std::uint32_t(a + 1)].GetItemValue(0, &v), kCifValuePresent);
    EXPECT_EQ(v->Text().Str(), "2");
    EXPECT_EQ(v->Type(), kCifReal);
    EXPECT_LT(cell.FindItem("length_b_esd"), 0);        // no uncertainty: no item
    EXPECT_LT(cell.FindItem("angle_alpha_esd"), 0);     // "(x)" is none
    // c: "6.0(1" gives 1, which meets the value already written.
    ASSERT_EQ(b.warnings.Count(), 1u);
    EXPECT_NE(b.warnings[0].Str().find("Duplicate Values '3' and '1' of item '_cell.length_c_esd'"), std::string::npos);
    // The number keeps its text.
    const CifString* text = nullptr;
    cell.items[std::uint32_t(a)].GetValueString(0, &text);
    EXPECT_EQ(text->Str(), "5.431(2)");
}

// Item names take the dictionary's spelling when it defines them, under their
// own name or as an alias (the older core names); any other name is read as
// written, even when a dotted form of it exists.
TEST(CifDictionary, NamesAreSpelledAsTheDictionaryDefinesThem)
{
    if (!Installed())
        GTEST_SKIP() << "libcifpp-data is not installed";
    CifFile f = Dictionaries();
    ASSERT_EQ(f.ReadText("data_n\n_CELL.Length_B 5.5\n_cell_length_a 5.431\n_cell_length_c_esd 3\n", "",
                         f.blocks[1].name.c_str(), 0),
              1)
        << f.ErrorReport();
    const CifDataBlock& b = f.blocks[2];
    const int cell = b.FindCategory("cell");
    ASSERT_GE(cell, 0);
    const CifCategory& c = b.categories[std::uint32_t(cell)];
    EXPECT_GE(c.FindItem("length_a"), 0);  // alias
    EXPECT_GE(c.FindItem("length_b"), 0);  // full name in another case
    EXPECT_LT(c.FindItem("length_c_esd"), 0);
    const CifDataBlock& dictionary = f.blocks[1];
    CifString out("kept");
    EXPECT_FALSE(dictionary.GetCanonicalName("_cell_length_c_esd", out));
    EXPECT_EQ(out.Str(), "kept");
    EXPECT_TRUE(dictionary.GetCanonicalName("_cell_length_a", out));
    EXPECT_EQ(out.Str(), "_cell.length_a");
}

TEST(CifDictionary, DataFilesGetKeysAndFoldRowsThatRepeatThem)
{
    // A dictionary with one key for atom_site.
    const std::string dictionary = "data_k.dic\n"
                                   "loop_\n_item.name\n_item.category_id\n'_atom_site.id' atom_site\n'_atom_site.x' atom_site\n"
                                   "loop_\n_category_key.id\n_category_key.name\natom_site '_atom_site.id'\n";
    CifFile f;
    ASSERT_EQ(f.ReadText(dictionary, "", nullptr, 1), 1);
    std::vector<std::string> keys;
    ASSERT_TRUE(f.blocks[0].GetCategoryKeys("atom_site", keys));
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "datablock_id"}));
    ASSERT_TRUE(f.blocks[0].GetCategoryKeys("datablock", keys));
    EXPECT_TRUE(keys.empty());

    ASSERT_EQ(f.ReadText("data_d\nloop_\n_atom_site.id\n_atom_site.x\n_atom_site.y\n"
                         "A1 ? 1\nB2 5 2\nA1 7 .\nA1 7 1\n?  1 1\n",
                         "/d/k.cif", "k.dic", 0),
              1);
    const CifDataBlock& b = f.blocks[1];
    const CifCategory& sites = b.categories[std::uint32_t(b.FindCategory("atom_site"))];
    EXPECT_EQ(sites.keyNames.Count(), 2u);
    // A1 appears three times: one row remains, its "?" filled from the later row.
    ASSERT_EQ(sites.GetRowCount(), 3u);
    const CifString* text = nullptr;
    sites.items[0].GetValueString(0, &text);
    EXPECT_EQ(text->Str(), "A1");
    sites.items[1].GetValueString(0, &text);
    EXPECT_EQ(text->Str(), "7");
    int duplicates = 0, unknownKeys = 0;
    for (const CifString& w : b.warnings)
        duplicates += w.Str().find("Duplicate key values 'A1' of item 'id' are detected") != std::string::npos;
    for (const CifString& e : b.errors)
        unknownKeys += e.Str().find("Category key value of item '_atom_site.id' is missing") != std::string::npos;
    EXPECT_EQ(duplicates, 2);
    EXPECT_EQ(unknownKeys, 1);

    // A category without its key item is reported once and left alone.
    ASSERT_EQ(f.ReadText("data_e\nloop_\n_atom_site.x\n1\n1\n", "", "k.dic", 0), 1);
    const CifDataBlock& e = f.blocks[2];
    ASSERT_EQ(e.errors.Count(), 1u);
    EXPECT_NE(e.errors[0].Str().find("Category key '_atom_site.id' is missing"), std::string::npos);
    EXPECT_EQ(e.categories[std::uint32_t(e.FindCategory("atom_site"))].GetRowCount(), 2u);
}

TEST(CifDictionary, ValuesCheckedAgainstConstructsEnumerationsAndRanges)
{
    const std::string dictionary = "data_checks.dic\n"
                                   "loop_\n_item.name\n_item.category_id\n'_v.n' v\n'_v.m' v\n'_v.word' v\n'_v.flag' v\n"
                                   "loop_\n_item_type.name\n_item_type.code\n'_v.n' int\n'_v.m' int\n'_v.word' digits\n'_v.flag' code\n"
                                   "loop_\n_item_type_list.code\n_item_type_list.primitive_code\n_item_type_list.construct\n"
                                   "int numb '-?[0-9]+'\ndigits char '[0-9]+'\ncode uchar '[A-Za-z]+'\n"
                                   "loop_\n_item_range.name\n_item_range.minimum\n_item_range.maximum\n"
                                   "'_v.n' 0 10\n'_v.m' 5 5\n"
                                   "loop_\n_item_enumeration.name\n_item_enumeration.value\n'_v.flag' yes\n'_v.flag' no\n";
    CifFile f;
    ASSERT_EQ(f.ReadText(dictionary, "", nullptr, 1), 1) << f.ErrorReport();
    // A dictionary read against the first has its values checked as they are stored.
    ASSERT_EQ(f.ReadText("data_checked\nloop_\n_v.n\n_v.m\n_v.word\n_v.flag\n"
                         "0 5 12a yes\n10 4 12 YES\n5 6 abc maybe\n? . 7 no\n",
                         "", "checks.dic", 1),
              1);
    const CifDataBlock& b = f.blocks[1];
    const CifCategory& v = b.categories[std::uint32_t(b.FindCategory("v"))];
    auto states = [&v](const char* item) {
        std::vector<int> s;
        for (const CifItemValue& x : v.items[std::uint32_t(v.FindItem(item))].values)
            s.push_back(x.GetState());
        return s;
    };
    // Exclusive bounds: 0 and 10 fail, 5 passes; min = max = 5 takes only 5.
    EXPECT_EQ(states("n"), (std::vector<int>{kCifOutOfRange, kCifOutOfRange, kCifValuePresent, kCifUnknown}));
    EXPECT_EQ(states("m"), (std::vector<int>{kCifValuePresent, kCifOutOfRange, kCifOutOfRange, kCifInapplicable}));
    EXPECT_EQ(states("word"), (std::vector<int>{kCifBadConstruct, kCifValuePresent, kCifBadConstruct, kCifValuePresent}));
    // The case flag is clear for "uchar": YES is in the list.
    EXPECT_EQ(states("flag"), (std::vector<int>{kCifValuePresent, kCifValuePresent, kCifNotInEnumeration, kCifValuePresent}));
    const auto has = [&b](const std::string& text) {
        for (const CifString& e : b.errors)
            if (e.Str().find(text) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(has("\"Value '12a' of item '_v.word' does not match regular expression [0-9]+ 2 'a'\""));
    EXPECT_TRUE(has("\"Value 'abc' of item '_v.word' does not match regular expression [0-9]+ 1 'b'\""));
    EXPECT_TRUE(has("\"Value '10.000000' of item '_v.n' is out of item range\""));
    EXPECT_TRUE(has("\"Value 'maybe' of item '_v.flag' is not in enumeration list\""));

    // "?" passes an enumeration that its text would fail; the flag bit of a failed check is cleared.
    CifDataBlock& checked = f.blocks[1];
    const int vc = checked.FindCategory("v");
    const int flag = checked.categories[std::uint32_t(vc)].FindItem("flag");
    CifItemValue unknown;
    EXPECT_EQ(checked.CheckItemValue(f.blocks[0], unknown, vc, flag, 0, 9), 1);
    EXPECT_EQ(unknown.GetState(), kCifUnknown);
    CifItemValue maybe;
    maybe.SetFromToken(kCifText, 0, "maybe");
    EXPECT_EQ(checked.CheckItemValue(f.blocks[0], maybe, vc, flag, 0, 9), 0);
    EXPECT_EQ(maybe.GetState(), kCifNotInEnumeration);
    EXPECT_EQ(maybe.Flags() & 4, 0u);

    // The dictionary's own values meet a construct only when checked on their own
    // (row -1): at a row they were judged as the dictionary was read.
    CifDataBlock& d = f.blocks[0];
    const int range = d.FindCategory("item_range");
    ASSERT_GE(range, 0);
    const int item = d.categories[std::uint32_t(range)].FindItem("minimum");
    ASSERT_GE(item, 0);
    d.categories[std::uint32_t(range)].items[std::uint32_t(item)].definition.typeIndex = 1;  // "digits"
    ASSERT_EQ(d.constructList[1].Str(), "[0-9]+");
    for (const int row : {0, -1}) {
        CifItemValue word;
        word.SetFromToken(kCifText, 0, "12a");
        EXPECT_EQ(d.CheckItemValue(d, word, range, item, row, 3), row == 0 ? 1 : 0) << row;
        EXPECT_EQ(word.GetState(), row == 0 ? kCifValuePresent : kCifBadConstruct) << row;
        EXPECT_EQ((word.Flags() & 2) != 0, row == 0) << row;
    }
}

TEST(CifDictionary, EnumerationRowsWithoutAValueStillApply)
{
    // A "?" or "." row names the item as enumerated but matches no value.
    const std::string dictionary = "data_rows.dic\n"
                                   "loop_\n_item.name\n_item.category_id\n'_w.mode' w\n'_w.flag' w\n'_w.free' w\n"
                                   "loop_\n_item_type.name\n_item_type.code\n'_w.mode' code\n'_w.flag' code\n'_w.free' code\n"
                                   "loop_\n_item_type_list.code\n_item_type_list.primitive_code\n_item_type_list.construct\n"
                                   "code char '[A-Za-z]+'\n"
                                   "loop_\n_item_enumeration.name\n_item_enumeration.value\n"
                                   "'_w.mode' ?\n'_w.mode' .\n'_w.flag' .\n'_w.flag' yes\n";
    CifFile f;
    ASSERT_EQ(f.ReadText(dictionary, "", nullptr, 1), 1) << f.ErrorReport();
    ASSERT_EQ(f.ReadText("data_w\nloop_\n_w.mode\n_w.flag\n_w.free\nfast yes any\n? no other\n", "", "rows.dic", 1), 1);
    const CifDataBlock& b = f.blocks[1];
    const CifCategory& w = b.categories[std::uint32_t(b.FindCategory("w"))];
    const auto state = [&w](const char* item, std::uint32_t row) {
        return w.items[std::uint32_t(w.FindItem(item))].values[row].GetState();
    };
    struct Cell {
        const char* item;
        std::uint32_t row;
        int state;
    };
    const Cell cells[] = {
        {"mode", 0, kCifNotInEnumeration},  // only unreadable rows apply
        {"mode", 1, kCifUnknown},           // "?" passes every check
        {"flag", 0, kCifValuePresent},      // a readable row matches
        {"flag", 1, kCifNotInEnumeration},
        {"free", 0, kCifValuePresent},      // no row applies
        {"free", 1, kCifValuePresent},
    };
    for (const Cell& c : cells)
        EXPECT_EQ(state(c.item, c.row), c.state) << c.item << " " << c.row;
    int listed = 0;
    for (const CifString& e : b.errors) {
        listed += e.Str().find("Value 'fast' of item '_w.mode' is not in enumeration list") != std::string::npos;
        listed += e.Str().find("Value 'no' of item '_w.flag' is not in enumeration list") != std::string::npos;
    }
    EXPECT_EQ(listed, 2);
}

TEST(CifDictionary, FramePlaceholdersResolvedWhileTheirOwnColumnsMove)
{
    // An item frame whose item_linked loop spells a placeholder column itself,
    // before the columns the resolution reads: resolving must not use columns
    // that have moved (this used to end in the range failure).
    const std::string text = "data_moving.dic\n"
                             "loop_\n_item.name\n_item.mandatory_code\n'_item_type.name' implicit\n"
                             "loop_\n_item_linked.temp.name\n_item_linked.child_name\n_item_linked.parent_name\n"
                             "q '_item_type.name' '_item.name'\n"
                             "save__x.a\n_item.name '_x.a'\n_item_type.code int\n"
                             "loop_\n_item_linked.temp.name\n_item_linked.child_name\n_item_linked.parent_name\n"
                             "q '_x.b' '_x.a'\nsave_\n";
    CifFile f;
    EXPECT_NO_THROW(EXPECT_EQ(f.ReadText(text, "", nullptr, 1), 1));
    ASSERT_EQ(f.BlockCount(), 1u);
    // The frame's item_type row names its item through the frame.
    const CifDataBlock& d = f.blocks[0];
    const int type = d.FindCategory("item_type");
    ASSERT_GE(type, 0);
    EXPECT_GE(d.categories[std::uint32_t(type)].FindItem("name"), 0);
}

// The structure follows the type's rule: the first item_structure row in the
// table's order, here the parent's, even though the child has its own row.
TEST(CifDictionary, ItemStructureFromTheFirstApplyingRow)
{
    const std::string dictionary = "data_t\n"
                                   "loop_\n_item.name\n_item.category_id\n'_C.P_id' c\n'_P.id' p\n"
                                   "loop_\n_item_linked.child_name\n_item_linked.parent_name\n'_C.P_id' '_P.id'\n"
                                   "loop_\n_item_structure.name\n_item_structure.code\n_item_structure.organization\n"
                                   "'_p.id' matrix columnwise\n'_c.p_id' vector rowwise\n"
                                   "loop_\n_item_structure_list.code\n_item_structure_list.index\n"
                                   "_item_structure_list.dimension\nmatrix 2 3\nvector 1 4\n";
    CifFile f;
    ASSERT_EQ(f.ReadText(dictionary, "", nullptr, 1), 1) << f.ErrorReport();
    const CifDataBlock& b = f.blocks[0];
    const int child = b.FindDefinition("_c.p_id");
    ASSERT_GE(child, 0);
    const CifNameAttribute& e = b.nameAttributes[std::uint32_t(child)];
    EXPECT_EQ(e.organisation, 1);
    EXPECT_EQ(e.dimension, 3);
    EXPECT_EQ(e.indexCount, 2);
    EXPECT_EQ(e.structureCount, 9);
}

// The type of an item comes from the first item_type row, in the table's order,
// of the item or of an ancestor; an unknown code names the item as written.
TEST(CifDictionary, ItemTypeFromTheFirstApplyingRow)
{
    const std::string dictionary = "data_t\n"
                                   "loop_\n_item.name\n_item.category_id\n'_C.P_id' c\n'_P.id' p\n'_Odd.Thing' odd\n"
                                   "loop_\n_item_linked.child_name\n_item_linked.parent_name\n'_C.P_id' '_P.id'\n"
                                   "loop_\n_item_type.name\n_item_type.code\n'_p.id' int\n'_c.p_id' code\n"
                                   "'_odd.thing' weird\n"
                                   "loop_\n_item_type_list.code\n_item_type_list.primitive_code\n"
                                   "_item_type_list.construct\nint numb '[0-9]+'\ncode char '.*'\n";
    CifFile f;
    ASSERT_EQ(f.ReadText(dictionary, "", nullptr, 1), 1);
    const CifDataBlock& b = f.blocks[0];
    const int child = b.FindDefinition("_c.p_id");
    ASSERT_GE(child, 0);
    EXPECT_EQ(b.nameAttributes[std::uint32_t(child)].typeCode.Str(), "int");
    EXPECT_EQ(b.nameAttributes[std::uint32_t(child)].valueType, kCifInteger);
    int unknown = 0;
    for (const CifString& e : b.errors)
        unknown += e.Str().find("\"Value 'weird' of item_type.code for item '_Odd.Thing' is not recognized\"") !=
                   std::string::npos;
    EXPECT_EQ(unknown, 1) << f.ErrorReport();
}
