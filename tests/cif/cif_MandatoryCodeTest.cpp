// A dictionary read against another: the other dictionary's mandatory codes decide
// at once, frame by frame, what becomes of the item a save frame's name stands for,
// and report what is missing at the frame's line.
#include "cif/CifFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const char* kCore = "data_core\n"
                    "loop_\n_item.name\n_item.category_id\n_item.mandatory_code\n"
                    "'_item.name' item implicit\n'_item.category_id' item yes\n'_item.mandatory_code' item no\n"
                    "'_item_type.name' item_type yes\n'_item_type.code' item_type no\n"
                    "'_note.name' note maybe\n'_note.text' note no\n'_extra.text' extra no\n"
                    "loop_\n_item_linked.child_name\n_item_linked.parent_name\n"
                    "'_item_type.name' '_item.name'\n'_note.name' '_item.name'\n'_extra.name' '_item.name'\n";

// The messages of a block that contain text, each with its level.
std::string Messages(const CifDataBlock& b, const std::string& text)
{
    std::string out;
    for (const CifString& m : b.errors)
        if (m.Str().find(text) != std::string::npos)
            out += m.Str() + "\n";
    for (const CifString& m : b.warnings)
        if (m.Str().find(text) != std::string::npos)
            out += m.Str() + "\n";
    return out;
}

} // namespace

TEST(CifMandatoryCode, FramesOfADictionaryReadAgainstAnother)
{
    CifFile f;
    ASSERT_EQ(f.ReadText(kCore, "", nullptr, 1), 1) << f.ErrorReport();
    const std::string second = "data_second\n"                            // line 1
                               "save__first.a\n_item.category_id first\n" // 2-3: name implied
                               "save_\n"
                               "save__first.b\n"                          // 5
                               "loop_\n_item.name\n_item.category_id\n? first\n. first\n" // 6-10
                               "_item_type.code int\n"                    // 11: no item_type.name
                               "save_\n"
                               "save__first.c\n_item_type.name .\n_item_type.code int\n" // 13-15
                               "_note.text hello\n"                       // 16: code maybe
                               "_extra.text x\n"                          // 17: no code
                               "save_\n";
    ASSERT_EQ(f.ReadText(second, "m.dic", "core", 1), 1) << f.ErrorReport();
    const CifDataBlock& b = f.blocks[1];

    // "implicit": the missing name is the frame's name; a "?" takes it; a "." is a warning.
    const CifCategory& items = b.categories[std::uint32_t(b.FindCategory("item"))];
    const int name = items.FindItem("name");
    ASSERT_GE(name, 0);
    EXPECT_LT(items.FindItem("temp.name"), 0);
    std::string names;
    for (std::uint32_t r = 0; r < items.GetRowCount(); ++r) {
        const CifString* text = nullptr;
        items.items[std::uint32_t(name)].GetValueString(r, &text);
        names += (text ? text->Str() : std::string("<none>")) + ";";
    }
    EXPECT_NE(names.find("first.a;"), std::string::npos) << names;
    EXPECT_NE(names.find("first.b;"), std::string::npos) << names;
    const std::string implicitNa = Messages(b, "Value for implicit mandatory item '_item.name' specified as n.a.");
    EXPECT_EQ(implicitNa.rfind("Warning: File[m.dic(line ", 0), 0u) << implicitNa << f.ErrorReport();

    // "yes": a missing item is an error, a "." a warning, both at the frame's line.
    const std::string missing = Messages(b, "\"Value for mandatory item '_item_type.name' is missing\"");
    EXPECT_EQ(missing.rfind("ERROR: File[m.dic(line ", 0), 0u) << missing << f.ErrorReport();
    const std::string na = Messages(b, "\"Value for mandatory item '_item_type.name' specified as n.a.\"");
    EXPECT_EQ(na.rfind("Warning: File[m.dic(line ", 0), 0u) << na << f.ErrorReport();

    // Another code is a warning; no code adds nothing.
    const std::string maybe = Messages(b, "\"Mandatory value 'maybe' of data item '_note.name' is not recognized\"");
    EXPECT_EQ(maybe.rfind("Warning: File[m.dic(line ", 0), 0u) << maybe << f.ErrorReport();
    const CifCategory& extra = b.categories[std::uint32_t(b.FindCategory("extra"))];
    EXPECT_LT(extra.FindItem("temp.name"), 0);
    EXPECT_LT(extra.FindItem("name"), 0);
    EXPECT_EQ(Messages(b, "row"), "") << f.ErrorReport();
}
