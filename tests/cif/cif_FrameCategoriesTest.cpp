// A save frame's last category belongs to the frame even though the closing save_
// has been read before it is stored: the frame gives it its implicit item name.
// Shown on the real macromolecular dictionary, where hundreds of frames end with
// their aliases (core names such as _atom_site_aniso_label).
#include "cif/CifDictionaries.h"
#include "cif/CifFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

TEST(CifFrames, TheLastCategoryOfAFrameKeepsItsItemName)
{
    const QString folder = testsupport::CifDictionaryCopy();
    if (folder.isEmpty())
        GTEST_SKIP() << "libcifpp-data is not installed";
    CifFile cif;
    QString error;
    ASSERT_TRUE(LoadCifDictionaries(folder, cif, error)) << error.toStdString();
    const CifDataBlock& dictionary = cif.blocks[1];
    const int aliases = dictionary.FindCategory("item_aliases");
    ASSERT_GE(aliases, 0);
    const CifCategory& c = dictionary.categories[std::uint32_t(aliases)];
    const int name = c.FindItem("name");
    ASSERT_GE(name, 0);
    std::uint32_t unnamed = 0;
    for (std::uint32_t r = 0; r < c.GetRowCount(); ++r) {
        const CifString* text = nullptr;
        if (c.items[std::uint32_t(name)].GetValueString(r, &text) != kCifValuePresent)
            ++unnamed;
    }
    EXPECT_EQ(unnamed, 0u);
    const struct {
        const char* core;
        const char* canonical;
    } names[] = {
        {"_atom_site_aniso_label", "_atom_site_anisotrop.id"},
        {"_atom_site_aniso_type_symbol", "_atom_site_anisotrop.type_symbol"},
        {"_atom_site_aniso_U_11", "_atom_site_anisotrop.u[1][1]"},
        {"_diffrn_ambient_temperature", "_diffrn.ambient_temp"},
    };
    for (const auto& n : names) {
        CifString out;
        EXPECT_TRUE(dictionary.GetCanonicalName(n.core, out)) << n.core;
        EXPECT_TRUE(out.EqualsNoCase(n.canonical)) << n.core << " -> " << out.Str();
    }
}
