// Parent, child and dependent links from a dictionary's item_linked and
// item_dependent, and the check that child values occur in their parents.
#include "cif/CifFile.h"

#include <gtest/gtest.h>

namespace cif_item_relations_test {

const char* kRelations = "data_rel\n"
                         "loop_\n_item_linked.child_name\n_item_linked.parent_name\n"
                         "'_atom_site.label_entity_id' '_entity.id'\n"
                         "'_atom_site.label_entity_id' '_entity.id'\n"
                         "'_atom_site.label_entity_id' '_entity_poly.entity_id'\n"
                         "loop_\n_item_dependent.name\n_item_dependent.dependent_name\n"
                         "'_atom_site.cartn_x' '_atom_site.cartn_y'\n"
                         "'_atom_site.cartn_x' '_atom_site.cartn_z'\n";

// Reads the relations dictionary and one block, both without checks.
struct Blocks {
    CifFile file;
    const CifDataBlock& dictionary() const { return file.blocks[0]; }
    CifDataBlock& block() { return file.blocks[1]; }
    explicit Blocks(const std::string& blockText)
    {
        EXPECT_EQ(file.ReadText(std::string(kRelations) + blockText, "", nullptr, 0), 1) << file.ErrorReport();
        EXPECT_EQ(file.BlockCount(), 2u);
    }
    CifDataItem& Item(const char* category, const char* item)
    {
        CifCategory& c = block().categories[std::uint32_t(block().FindCategory(category))];
        return c.items[std::uint32_t(c.FindItem(item))];
    }
};

} // namespace cif_item_relations_test

using namespace cif_item_relations_test;

TEST(CifItemRelations, ParentsAndChildrenAreLocatedWhenPresentAndNamedOnce)
{
    Blocks b("data_b\n_entity.id 1\nloop_\n_atom_site.label_entity_id\n_atom_site.cartn_x\n_atom_site.cartn_y\n1 0 0\n");
    b.block().BuildParentsAndChildren(b.dictionary());
    const CifDataItem& child = b.Item("atom_site", "label_entity_id");
    // The repeated row gives one entry; the absent entity_poly keeps -1, -1.
    ASSERT_EQ(child.parents.Count(), 2u);
    EXPECT_EQ(child.parents[0].name.Str(), "_entity.id");
    EXPECT_EQ(child.parents[0].categoryIndex, b.block().FindCategory("entity"));
    EXPECT_EQ(child.parents[0].itemIndex, 0);
    EXPECT_EQ(child.parents[1].name.Str(), "_entity_poly.entity_id");
    EXPECT_EQ(child.parents[1].categoryIndex, -1);
    EXPECT_EQ(child.parents[1].itemIndex, -1);
    const CifDataItem& parent = b.Item("entity", "id");
    ASSERT_EQ(parent.children.Count(), 1u);
    EXPECT_EQ(parent.children[0].name.Str(), "_atom_site.label_entity_id");
    EXPECT_EQ(parent.children[0].categoryIndex, b.block().FindCategory("atom_site"));

    // LinkItem on one item gives the same links.
    Blocks single("data_b\n_entity.id 1\n_atom_site.label_entity_id 1\n");
    single.block().LinkItem(single.dictionary(), single.block().FindCategory("atom_site"), 0);
    EXPECT_EQ(single.Item("atom_site", "label_entity_id").parents.Count(), 2u);

    Blocks noEntity("data_b\n_atom_site.label_entity_id 1\n");
    noEntity.block().BuildParentsAndChildren(noEntity.dictionary());
    ASSERT_EQ(noEntity.Item("atom_site", "label_entity_id").parents.Count(), 2u);
    EXPECT_EQ(noEntity.Item("atom_site", "label_entity_id").parents[0].categoryIndex, -1);
}

TEST(CifItemRelations, EveryDatablockIdIsAChildOfTheBlockId)
{
    Blocks b("data_b\n_datablock.id B\n_cell.datablock_id B\n_symmetry.datablock_id B\n");
    b.block().BuildParentsAndChildren(b.dictionary());
    const int datablock = b.block().FindCategory("datablock");
    for (const char* category : {"cell", "symmetry"}) {
        const CifDataItem& item = b.Item(category, "datablock_id");
        ASSERT_EQ(item.parents.Count(), 1u) << category;
        EXPECT_EQ(item.parents[0].name.Str(), "_datablock.id");
        EXPECT_EQ(item.parents[0].categoryIndex, datablock);
        EXPECT_EQ(item.parents[0].itemIndex, 0);
    }
    const CifDataItem& id = b.Item("datablock", "id");
    ASSERT_EQ(id.children.Count(), 2u);
    EXPECT_EQ(id.children[0].name.Str(), "_cell.datablock_id");
    EXPECT_EQ(id.children[1].name.Str(), "_symmetry.datablock_id");
}

TEST(CifItemRelations, DependentsAreAppendedInRowOrder)
{
    Blocks b("data_b\nloop_\n_atom_site.cartn_x\n_atom_site.cartn_y\n0 0\n");
    b.block().BuildDependents(b.dictionary());
    const CifDataItem& x = b.Item("atom_site", "cartn_x");
    ASSERT_EQ(x.dependents.Count(), 2u);
    EXPECT_EQ(x.dependents[0].name.Str(), "_atom_site.cartn_y");
    EXPECT_EQ(x.dependents[0].itemIndex, 1);
    EXPECT_EQ(x.dependents[1].name.Str(), "_atom_site.cartn_z");
    EXPECT_EQ(x.dependents[1].categoryIndex, -1);
    EXPECT_TRUE(b.Item("atom_site", "cartn_y").dependents.IsEmpty());
}

TEST(CifItemRelations, ChildValuesAreCheckedAgainstEveryLocatedParent)
{
    // Rows of atom_site: 1 in both parents, 2 in entity only, 3 in neither;
    // entity ids compare without regard to case.
    Blocks b("data_b\nloop_\n_entity.id\n1\n2\nA\n"
             "loop_\n_entity_poly.entity_id\n1\n3x\n"
             "loop_\n_atom_site.label_entity_id\n1\n2\n3\na\n");
    b.Item("entity", "id").definition.flags = 0;
    b.block().BuildParentsAndChildren(b.dictionary());
    b.block().CheckParentsAndChildren();
    const CifDataItem& child = b.Item("atom_site", "label_entity_id");
    const int expected[] = {kCifValuePresent, kCifInParentElsewhere, kCifNotInParent, kCifInParentElsewhere};
    for (std::uint32_t r = 0; r < 4; ++r)
        EXPECT_EQ(child.GetValueState(r), expected[r]) << "row " << r;
    const std::string errors = b.file.ErrorReport();
    EXPECT_NE(errors.find("Value '3' of item '_atom_site.label_entity_id' does not exist in any parent item"),
              std::string::npos)
        << errors;
    std::uint32_t missing = 0, absent = 0;
    for (const CifString& w : b.block().warnings)
        if (w.View().find("Missing the parent item") != std::string_view::npos &&
            w.View().find("label_entity_id") != std::string_view::npos)
            ++missing;
    for (const CifString& e : b.block().errors)
        if (e.View().find("label_entity_id") != std::string_view::npos)
            ++absent;
    // 2 and a lack entity_poly; 3 lacks both.
    EXPECT_EQ(missing, 4u);
    EXPECT_EQ(absent, 1u);

    // ItemHasValue: the same rule for one value.
    const int entity = b.block().FindCategory("entity");
    CifItemValue two;
    two.SetFromToken(kCifText, 0, "2");
    EXPECT_EQ(b.block().ItemHasValue(two, entity, 0), 1);
    EXPECT_EQ(b.block().ItemHasValue(two, b.block().FindCategory("entity_poly"), 0), 0);
    EXPECT_EQ(b.block().ItemHasValue(CifItemValue(), b.block().FindCategory("entity_poly"), 0), 1);  // "?" is held
    EXPECT_EQ(b.block().ItemHasValue(two, 99, 0), 0);
}

TEST(CifItemRelations, FindItemByNameOrAliasWithoutRegardToCase)
{
    Blocks b("data_b\n_cell.length_a 1\n_entity.id 1\n");
    const auto found = b.block().FindItem("_ENTITY.ID");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->categoryIndex, b.block().FindCategory("entity"));
    EXPECT_EQ(found->itemIndex, 0);
    EXPECT_TRUE(found->name.IsEmpty());
    EXPECT_FALSE(b.block().FindItem("_entity.name"));
}
