// Parent, child, dependent and related links from a dictionary's item_linked,
// item_dependent and item_related, and the check that child values occur in
// their parents.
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
                         "'_atom_site.cartn_x' '_atom_site.cartn_z'\n"
                         "loop_\n_item_related.name\n_item_related.related_name\n_item_related.function_code\n"
                         "'_cell.length_a' '_cell.length_a_esd' associated_esd\n"
                         "'_cell.length_a' '_CELL.LENGTH_A_ESD' alternate\n"
                         "'_CELL.LENGTH_A' '_refine.ls_cell_a' replaces\n"
                         "'_cell.length_b' '_cell.length_a' ?\n"
                         "'_cell.volume' '_cell.volume_esd' associated_esd\n"
                         "'_entity.weight' '_entity.weight_esd' associated_esd\n";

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
    for (std::uint32_t r = 0; r < 4; ++r) {
        EXPECT_EQ(child.GetValueState(r), expected[r]) << "row " << r;
        // Flag bit 3 tells a failed link apart from the others.
        EXPECT_EQ((child.values[r].Flags() & 8) == 0, expected[r] == kCifNotInParent) << "row " << r;
    }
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

    // CheckParentValue: the same verdicts for one value at a time, the messages
    // as above, the value's state left alone.
    const int atomSite = b.block().FindCategory("atom_site");
    struct {
        const char* text;
        int verdict;
        std::uint32_t warnings, errors;
    } const cases[] = {{"1", 1, 0, 0}, {"2", kCifInParentElsewhere, 1, 0}, {"3", 0, 2, 1}};
    for (const auto& c : cases) {
        const std::uint32_t warnings = b.block().warnings.Count(), errors = b.block().errors.Count();
        CifItemValue v;
        v.SetFromToken(kCifText, 0, c.text);
        EXPECT_EQ(b.block().CheckParentValue(v, atomSite, 0), c.verdict) << c.text;
        EXPECT_EQ(b.block().warnings.Count() - warnings, c.warnings) << c.text;
        EXPECT_EQ(b.block().errors.Count() - errors, c.errors) << c.text;
        EXPECT_EQ(v.GetState(), kCifValuePresent);
    }
    // An item without parents passes; bad indexes are told apart.
    EXPECT_EQ(b.block().CheckParentValue(two, entity, 0), 1);
    EXPECT_EQ(b.block().CheckParentValue(two, 99, 0), kCifNoCategory);
    EXPECT_EQ(b.block().CheckParentValue(two, atomSite, 99), kCifNoItem);
}

TEST(CifItemRelations, RelatedItemsUncertaintiesAndTheirLocations)
{
    Blocks b("data_b\n_cell.length_a 5.431(2)\n_cell.length_b 5.5\n_cell.volume 160.2(3)\n"
             "_cell.angle_alpha 90(1)\n_refine.ls_cell_a 1\n");
    // Numbers as the dictionary's types would make them.
    for (const char* item : {"length_a", "length_b", "volume", "angle_alpha"})
        b.Item("cell", item).definition.valueType = kCifReal;
    // volume_esd is created, and it alone may not be located; warnings come only
    // from a number with "(" whose item has no associated_esd relation.
    b.block().BuildRelatedItems(b.dictionary());

    const CifDataItem& a = b.Item("cell", "length_a");
    // The name repeated in another case is one entry; the relation in another
    // category keeps no location; names match the item without regard to case.
    ASSERT_EQ(a.related.Count(), 2u);
    EXPECT_EQ(a.related[0].name.Str(), "_cell.length_a_esd");
    EXPECT_EQ(a.related[0].functionCode.Str(), "associated_esd");
    EXPECT_EQ(a.related[1].name.Str(), "_refine.ls_cell_a");
    EXPECT_EQ(a.related[1].functionCode.Str(), "replaces");
    EXPECT_EQ(a.related[1].categoryIndex, -1);
    EXPECT_EQ(a.related[1].itemIndex, -1);

    // The uncertainty moved into the related item, which is then located.
    const int cell = b.block().FindCategory("cell");
    const CifCategory& c = b.block().categories[std::uint32_t(cell)];
    const int esd = c.FindItem("length_a_esd");
    ASSERT_GE(esd, 0);
    EXPECT_EQ(c.items[std::uint32_t(esd)].values[0].Text().Str(), "2");
    EXPECT_EQ(a.related[0].categoryIndex, cell);
    EXPECT_EQ(a.related[0].itemIndex, esd);

    // A "?" function code gives an entry with an empty code, located in its category.
    const CifDataItem& bItem = b.Item("cell", "length_b");
    ASSERT_EQ(bItem.related.Count(), 1u);
    EXPECT_TRUE(bItem.related[0].functionCode.IsEmpty());
    EXPECT_EQ(bItem.related[0].itemIndex, c.FindItem("length_a"));

    const CifDataItem& volume = b.Item("cell", "volume");
    ASSERT_EQ(volume.related.Count(), 1u);
    EXPECT_EQ(c.items[std::uint32_t(c.FindItem("volume_esd"))].values[0].Text().Str(), "3");
    EXPECT_EQ(volume.related[0].itemIndex, c.FindItem("volume_esd"));

    // alpha has no associated_esd: one warning for 90(1); 5.5 of length_b none.
    ASSERT_EQ(b.block().warnings.Count(), 1u) << b.file.ErrorReport();
    EXPECT_NE(b.block().warnings[0].Str().find(
                  "\"Value '90(1)' of '_cell.angle_alpha' does not have 'associated_esd' related item\""),
              std::string::npos)
        << b.block().warnings[0].Str();
    EXPECT_TRUE(b.Item("cell", "angle_alpha").related.IsEmpty());
    EXPECT_TRUE(b.Item("refine", "ls_cell_a").related.IsEmpty());
}

TEST(CifItemRelations, LinksFollowAnInsertedUncertaintyItem)
{
    // weight_esd goes in before entity.id: the links made before must follow it.
    Blocks b("data_b\nloop_\n_entity.weight\n_entity.id\n1.5(2) 1\n_atom_site.label_entity_id 1\n");
    b.Item("entity", "weight").definition.valueType = kCifReal;
    b.block().BuildParentsAndChildren(b.dictionary());
    b.block().BuildRelatedItems(b.dictionary());
    const CifCategory& entity = b.block().categories[std::uint32_t(b.block().FindCategory("entity"))];
    const int id = entity.FindItem("id");
    // The uncertainty item stands before id.
    ASSERT_GT(id, entity.FindItem("weight_esd"));
    ASSERT_GE(entity.FindItem("weight_esd"), 0);
    const CifDataItem& child = b.Item("atom_site", "label_entity_id");
    ASSERT_GE(child.parents.Count(), 1u);
    EXPECT_EQ(child.parents[0].itemIndex, id);
    const CifDataItem& parent = b.Item("entity", "id");
    ASSERT_EQ(parent.children.Count(), 1u);
    EXPECT_EQ(parent.children[0].categoryIndex, b.block().FindCategory("atom_site"));
    EXPECT_EQ(parent.children[0].itemIndex, 0);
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

TEST(CifItemRelations, AValueOnItsOwnIsCheckedAgainstItsParents)
{
    Blocks b("data_b\nloop_\n_entity.id\n1\n2\n"
             "loop_\n_entity_poly.entity_id\n1\n"
             "loop_\n_atom_site.label_entity_id\n1\n");
    b.block().BuildParentsAndChildren(b.dictionary());
    const int atomSite = b.block().FindCategory("atom_site");
    struct {
        const char* text;
        int row, result, state;
        bool linked;
    } const cases[] = {
        {"1", -1, 1, kCifValuePresent, true},                       // in both parents
        {"2", -1, kCifInParentElsewhere, kCifValuePresent, true},   // entity_poly lacks it: told, not failed
        {"3", -1, 0, kCifNotInParent, false},                       // in neither
        {"3", 0, 1, kCifValuePresent, true},                        // at a row the block-wide check judges links
    };
    for (const auto& c : cases) {
        CifItemValue v;
        v.SetFromToken(kCifText, 0, c.text);
        EXPECT_EQ(b.block().CheckItemValue(b.dictionary(), v, atomSite, 0, c.row, 7), c.result) << c.text << " " << c.row;
        EXPECT_EQ(v.GetState(), c.state) << c.text << " " << c.row;
        EXPECT_EQ((v.Flags() & 8) != 0, c.linked) << c.text << " " << c.row;
        EXPECT_EQ(v.Flags() & 6, 6u) << c.text << " " << c.row;
    }
    // "?" passes without a look at the parents.
    CifItemValue unknown;
    EXPECT_EQ(b.block().CheckItemValue(b.dictionary(), unknown, atomSite, 0, -1, 7), 1);
    EXPECT_EQ(unknown.Flags(), CifItemValue::kAllFlags);
}
