// Links between the items of a block as the dictionary's item_linked and
// item_dependent define them, and the check that every child value occurs in a
// parent. The dictionary rows and the block's items are indexed once by name, so
// linking a block costs its items plus the dictionary's rows, not their product.
#include "cif/CifDataBlock.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace {

// Returns null only when the row gives kCifNoValue or the getter sets no text; a "?" or "." cell
// goes by its state. The state is stored even when the result is null, so callers can test both.
// The pointer leads into the category's own text and holds only while that category stays
// unchanged.
const CifString* RelationText(const CifCategory& c, int item, std::uint32_t row, int* state = nullptr)
{
    const CifString* text = nullptr;
    const int s = c.items[std::uint32_t(item)].GetValueString(row, &text);
    if (state)
        *state = s;
    return s == kCifNoValue ? nullptr : text;
}

// Lower-cased full names and alias names -> first location in the block.
class ItemLocations {
public:
    // The index is a snapshot of positions. Adding links to items leaves it valid, but inserting,
    // removing or moving items or categories means it must be built again.
    explicit ItemLocations(const CifDataBlock& block)
    {
        for (std::uint32_t c = 0; c < block.categories.Count(); ++c) {
            const CifCategory& cat = block.categories[c];
            for (std::uint32_t i = 0; i < cat.items.Count(); ++i) {
                const CifDataItem& item = cat.items[i];
                // emplace keeps the entry that is already there, so of several items with the same
                // lower-cased name the first in block order wins. The alias map follows the same
                // rule.
                fByName.emplace(CifLower(item.FullName().View()), Location{int(c), int(i)});
                if (item.alias)
                    fByAlias.emplace(CifLower(item.alias->aliasName.View()), Location{int(c), int(i)});
            }
        }
    }
    CifCategoryIndex Find(std::string_view name) const
    {
        // The first item in block order matches by name or by alias: take the earlier one.
        const std::string key = CifLower(name);
        const auto a = fByName.find(key), b = fByAlias.find(key);
        const Location* best = nullptr;
        if (a != fByName.end())
            best = &a->second;
        // An alias wins only when its item stands strictly earlier. If a name matches an item at
        // (4, 0) and an alias at (2, 7), the result is (2, 7). The record returned has an empty
        // name, and one that matches nothing keeps the default indices -1, -1.
        if (b != fByAlias.end() && (!best || b->second < *best))
            best = &b->second;
        return best ? CifCategoryIndex(best->category, best->item, CifString()) : CifCategoryIndex();
    }

private:
    struct Location {
        int category, item;
        // Block order: category first, then item, so (1, 5) comes before (2, 0).
        bool operator<(const Location& o) const { return category != o.category ? category < o.category : item < o.item; }
    };
    std::unordered_map<std::string, Location> fByName, fByAlias;
};

// Replaces the entry of the same name (without regard to case) or appends.
void PutLink(ReVarCifArray<CifCategoryIndex>& list, CifCategoryIndex entry)
{
    // Because the name is the key, building the links twice refreshes the indices instead of
    // growing the list. The comparison must come before the move, which may leave the name of the
    // entry empty.
    for (CifCategoryIndex& e : list)
        if (e.name.EqualsNoCase(entry.name.View())) {
            e = std::move(entry);
            return;
        }
    list.Append(std::move(entry));
}

// Keeps the name as the dictionary writes it, even when an alias led to the item. A name the block
// lacks still gives a record, with indices -1, so the relation is remembered although it points
// nowhere.
CifCategoryIndex Located(const ItemLocations& where, const CifString& name)
{
    CifCategoryIndex e = where.Find(name.View());
    e.name = name;
    return e;
}

// item_linked rows as (child, parent) texts in row order; the scan ends at the
// row where either column runs out, "?" parents are passed over.
struct LinkRow {
    // Both pointers borrow from the dictionary's item_linked category, so the rows must not
    // outlive it or see it changed.
    const CifString* child;
    const CifString* parent;
    int childState, parentState;
};

std::vector<LinkRow> ReadLinks(const CifDataBlock& dictionary)
{
    std::vector<LinkRow> rows;
    const int linked = dictionary.FindCategory("item_linked");
    if (linked < 0)
        return rows;
    const CifCategory& c = dictionary.categories[std::uint32_t(linked)];
    const int childColumn = c.FindItem("child_name"), parentColumn = c.FindItem("parent_name");
    if (childColumn < 0 || parentColumn < 0)
        return rows;
    // The loop has no row count; it ends through the null that RelationText gives past the last
    // value. A "?" parent only skips its row, so links further down are still read.
    for (std::uint32_t r = 0;; ++r) {
        LinkRow row{};
        row.child = RelationText(c, childColumn, r, &row.childState);
        row.parent = RelationText(c, parentColumn, r, &row.parentState);
        if (!row.child || !row.parent)
            break;
        if (row.parentState == kCifUnknown)
            continue;
        rows.push_back(row);
    }
    return rows;
}

void LinkFromRows(CifDataItem& item, const std::vector<const LinkRow*>& asChild,
                  const std::vector<const LinkRow*>& asParent, const ItemLocations& where)
{
    // The two directions filter on different states: a parent link is refused only for a "." child
    // name, while a child link needs a parent name that is present.
    for (const LinkRow* row : asChild)
        if (row->childState != kCifInapplicable)
            PutLink(item.parents, Located(where, *row->parent));
    for (const LinkRow* row : asParent)
        if (row->parentState == kCifValuePresent)
            PutLink(item.children, Located(where, *row->child));
}

} // namespace

// Follows the same rule as ItemLocations::Find, own name or alias in any case and first in block
// order, but scans the items on each call. That suits a single lookup; loops over many names use
// the index. Returns null when nothing matches, and the record found carries no name.
std::unique_ptr<CifCategoryIndex> CifDataBlock::FindItem(std::string_view fullName) const
{
    for (std::uint32_t c = 0; c < categories.Count(); ++c) {
        const CifCategory& cat = categories[c];
        for (std::uint32_t i = 0; i < cat.items.Count(); ++i) {
            const CifDataItem& item = cat.items[i];
            if (item.FullName().EqualsNoCase(fullName) || (item.alias && item.alias->aliasName.EqualsNoCase(fullName)))
                return std::make_unique<CifCategoryIndex>(int(c), int(i), CifString());
        }
    }
    return nullptr;
}

// The single-item form of BuildParentsAndChildren: it reads all link rows and indexes the whole
// block for one item, so calling it for every item repeats that work. Indices out of range do
// nothing. It does not add the datablock_id links.
void CifDataBlock::LinkItem(const CifDataBlock& dictionary, int category, int item)
{
    if (category < 0 || std::uint32_t(category) >= categories.Count())
        return;
    CifCategory& cat = categories[std::uint32_t(category)];
    if (item < 0 || std::uint32_t(item) >= cat.items.Count())
        return;
    CifDataItem& target = cat.items[std::uint32_t(item)];
    const std::vector<LinkRow> rows = ReadLinks(dictionary);
    std::vector<const LinkRow*> asChild, asParent;
    for (const LinkRow& row : rows) {
        // Dictionary rows are matched to the item by exact spelling, as with the maps in
        // BuildParentsAndChildren; only the lookup of the other end ignores case and accepts
        // aliases.
        if (row.child->View() == target.FullName().View())
            asChild.push_back(&row);
        if (row.parent->View() == target.FullName().View())
            asParent.push_back(&row);
    }
    LinkFromRows(target, asChild, asParent, ItemLocations(*this));
}

void CifDataBlock::BuildParentsAndChildren(const CifDataBlock& dictionary)
{
    const std::vector<LinkRow> rows = ReadLinks(dictionary);
    // Rows by the exact child and parent names, in row order.
    std::unordered_map<std::string_view, std::vector<const LinkRow*>> byChild, byParent;
    for (const LinkRow& row : rows) {
        // The map keys are views into the dictionary's strings and the map values point into rows,
        // so rows must not grow from here on.
        byChild[row.child->View()].push_back(&row);
        byParent[row.parent->View()].push_back(&row);
    }
    const ItemLocations where(*this);
    // A shared empty list lets both arms of the conditional below be references, so no row list is
    // copied for each item.
    static const std::vector<const LinkRow*> kNone;
    for (CifCategory& cat : categories)
        for (CifDataItem& item : cat.items) {
            const auto c = byChild.find(item.FullName().View());
            const auto p = byParent.find(item.FullName().View());
            LinkFromRows(item, c == byChild.end() ? kNone : c->second, p == byParent.end() ? kNone : p->second, where);
        }

    // Every category's datablock_id belongs to the block's _datablock.id.
    int idCategory = FindCategory("datablock");
    int idItem = idCategory < 0 ? -1 : categories[std::uint32_t(idCategory)].FindItem("id");
    // Only an item whose own name is "id" counts; any other item that the lookup returns is
    // treated as absent.
    if (idItem >= 0 && !categories[std::uint32_t(idCategory)].items[std::uint32_t(idItem)].itemName.EqualsNoCase("id"))
        idItem = -1;
    // Both indices are set to -1 together, so the links below are either fully located or not
    // located at all.
    if (idItem < 0)
        idCategory = -1;
    for (std::uint32_t c = 0; c < categories.Count(); ++c)
        for (std::uint32_t i = 0; i < categories[c].items.Count(); ++i) {
            CifDataItem& item = categories[c].items[i];
            if (item.itemName.View() != "datablock_id")
                continue;
            // The parent link is recorded even when the block has no such item, with indices -1.
            // The child link in the other direction needs a real item to hold it, hence the test
            // that follows.
            PutLink(item.parents, CifCategoryIndex(idCategory, idItem, CifString("_datablock.id")));
            if (idItem >= 0)
                PutLink(categories[std::uint32_t(idCategory)].items[std::uint32_t(idItem)].children,
                        CifCategoryIndex(int(c), int(i), item.FullName()));
        }
}

// Accepts a related item only if it is found in the same category as the item that names it. When
// the name is missing or leads to another category, the indices stay as they were.
void CifDataBlock::LocateRelatedItems()
{
    const ItemLocations where(*this);
    for (std::uint32_t c = 0; c < categories.Count(); ++c)
        for (CifDataItem& item : categories[c].items)
            for (CifRelatedItem& related : item.related)
                if (const CifCategoryIndex found = where.Find(related.name.View()); found.categoryIndex == int(c)) {
                    related.categoryIndex = found.categoryIndex;
                    related.itemIndex = found.itemIndex;
                }
}

// Looks up each link again by name after positions have shifted, for example when an item at (3,
// 2) has moved to (4, 2). A link whose item is gone gets -1, -1. Links already at -1 are passed
// over, so this does not resolve names that were never located. The related lists are not touched
// here.
void CifDataBlock::RelocateLinks()
{
    const ItemLocations where(*this);
    auto relocate = [&](ReVarCifArray<CifCategoryIndex>& links) {
        for (CifCategoryIndex& link : links)
            if (link.categoryIndex >= 0) {
                const CifCategoryIndex found = where.Find(link.name.View());
                link.categoryIndex = found.categoryIndex;
                link.itemIndex = found.itemIndex;
            }
    };
    for (CifCategory& c : categories)
        for (CifDataItem& item : c.items) {
            relocate(item.parents);
            relocate(item.children);
            relocate(item.dependents);
        }
}

void CifDataBlock::BuildDependents(const CifDataBlock& dictionary)
{
    const int d = dictionary.FindCategory("item_dependent");
    if (d < 0)
        return;
    const CifCategory& c = dictionary.categories[std::uint32_t(d)];
    const int nameColumn = c.FindItem("name"), dependentColumn = c.FindItem("dependent_name");
    if (nameColumn < 0 || dependentColumn < 0)
        return;
    // Dependent names by the exact item name, in row order; a row without a
    // readable dependent name records nothing.
    std::unordered_map<std::string_view, std::vector<const CifString*>> byName;
    // Unlike ReadLinks, this walks the full row count, so a row with a gap is skipped and does not
    // end the scan.
    const std::uint32_t rows = c.GetRowCount();
    for (std::uint32_t r = 0; r < rows; ++r) {
        int nameState = 0, dependentState = 0;
        const CifString* name = RelationText(c, nameColumn, r, &nameState);
        const CifString* dependent = RelationText(c, dependentColumn, r, &dependentState);
        if (name && nameState == kCifValuePresent && dependent && dependentState == kCifValuePresent)
            byName[name->View()].push_back(dependent);
    }
    // Leaving here avoids indexing the whole block when the dictionary has no usable row.
    if (byName.empty())
        return;
    const ItemLocations where(*this);
    for (CifCategory& cat : categories)
        for (CifDataItem& item : cat.items) {
            const auto it = byName.find(item.FullName().View());
            if (it != byName.end())
                for (const CifString* dependent : it->second)
                    item.dependents.Append(Located(where, *dependent));
        }
}

namespace {

// The type of the first value picks the comparison, so callers compare types beforehand. Without
// case sensitivity "Ab" and "aB" are equal.
bool SameValue(const CifItemValue& a, const CifItemValue& b, bool caseSensitive)
{
    switch (a.Type()) {
    case kCifInteger:
        return a.Integer() == b.Integer();
    case kCifReal:
        return a.Real() == b.Real();
    default:
        return caseSensitive ? a.Text().View() == b.Text().View() : a.Text().EqualsNoCase(b.Text().View());
    }
}

// The key under which SameValue's equal values meet.
std::string ValueKey(const CifItemValue& v, bool caseSensitive)
{
    // Must agree with SameValue, since CheckParentsAndChildren looks up keys where ItemHasValue
    // compares values. A change to one needs the same change in the other.
    switch (v.Type()) {
    case kCifInteger:
        return std::to_string(v.Integer());
    case kCifReal: {
        // 0.0 and -0.0 compare equal but differ in their bytes, so both are turned into 0.0 before
        // the bytes become the key.
        const double x = v.Real() == 0 ? 0.0 : v.Real();
        char bytes[sizeof x];
        std::memcpy(bytes, &x, sizeof x);
        // The length is passed because the bytes of a double may contain zeros, which would
        // otherwise cut the key short.
        return std::string(bytes, sizeof x);
    }
    default:
        return caseSensitive ? v.Text().Str() : CifLower(v.Text().View());
    }
}

bool Comparable(int state)
{
    return state != kCifUnknown && state != kCifInapplicable && state < kCifNoValue;
}

} // namespace

// Answers 1 or 0. An unknown or inapplicable value counts as held by any item, even one that
// cannot be located, because it claims nothing to look for. The item's own case rule decides how
// texts compare.
int CifDataBlock::ItemHasValue(const CifItemValue& value, int category, int item) const
{
    if (value.GetState() == kCifUnknown || value.GetState() == kCifInapplicable)
        return 1;
    const CifDataItem* target = nullptr;
    if (LocateItem(category, item, &target) != 0)
        return 0;
    if (target->definition.valueType != value.Type())
        return 0;
    for (const CifItemValue& v : target->values)
        if (Comparable(v.GetState()) && SameValue(v, value, target->definition.CaseSensitive()))
            return 1;
    return 0;
}

void CifDataBlock::CheckParentsAndChildren()
{
    Progress("Checking parents and children relationship");
    // The values of each parent item, indexed on first use.
    std::unordered_map<std::int64_t, std::unordered_set<std::string>> held;
    auto holds = [&](const CifCategoryIndex& parent, const CifItemValue& value) {
        const CifDataItem* p = nullptr;
        if (parent.categoryIndex < 0 || parent.itemIndex < 0 || LocateItem(parent.categoryIndex, parent.itemIndex, &p) != 0)
            return false;
        if (p->definition.valueType != value.Type())
            return false;
        const bool caseSensitive = p->definition.CaseSensitive();
        // Packs both indices into one key: category 2, item 5 gives 2 * 4294967296 + 5 =
        // 8589934597.
        const std::int64_t key = (std::int64_t(parent.categoryIndex) << 32) | std::uint32_t(parent.itemIndex);
        auto [it, fresh] = held.try_emplace(key);
        // A parent without comparable values still leaves an empty set behind, so it is scanned
        // once and not again for each child value.
        if (fresh)
            for (const CifItemValue& v : p->values)
                if (Comparable(v.GetState()))
                    it->second.insert(ValueKey(v, caseSensitive));
        return it->second.count(ValueKey(value, caseSensitive)) > 0;
    };
    for (CifCategory& cat : categories)
        for (CifDataItem& item : cat.items) {
            if (item.parents.IsEmpty())
                continue;
            for (CifItemValue& value : item.values) {
                // Values marked by an earlier run are no longer kCifValuePresent, so a second run
                // does not judge them again.
                if (value.GetState() != kCifValuePresent)
                    continue;
                const int verdict =
                    JudgeParents(item, value, [&](const CifCategoryIndex& parent) { return holds(parent, value); });
                if (verdict == 0) {
                    value.SetState(kCifNotInParent);
                    // SetState turns the kAllFlags bits back on, so the flag has to be cleared
                    // after it.
                    value.ClearFlag(8);
                }
                else if (verdict == kCifInParentElsewhere)
                    value.SetState(kCifInParentElsewhere);
            }
        }
}

// Judges one value against the parents of an item without changing the value's state, though
// messages are still added. An item that cannot be located returns LocateItem's own nonzero code,
// so callers must tell that apart from a verdict.
int CifDataBlock::CheckParentValue(const CifItemValue& value, int category, int item)
{
    const CifDataItem* target = nullptr;
    if (const int located = LocateItem(category, item, &target); located != 0)
        return located;
    return JudgeParents(*target, value, [&](const CifCategoryIndex& parent) {
        return ItemHasValue(value, parent.categoryIndex, parent.itemIndex) == 1;
    });
}

// Returns 1 if there are no parents or every located parent holds the value, kCifInParentElsewhere
// if some do and some lack it, and 0 if none holds it. With two parents of which one lacks the
// value there is one warning; if both lack it there are two warnings and then the error. The
// caller supplies the lookup, so the bulk check can use its sets and the single check a plain
// scan.
int CifDataBlock::JudgeParents(const CifDataItem& item, const CifItemValue& value,
                               const std::function<bool(const CifCategoryIndex&)>& holds)
{
    if (item.parents.IsEmpty())
        return 1;
    bool anyHolds = false, anyLacks = false;
    for (const CifCategoryIndex& parent : item.parents) {
        const CifDataItem* p = nullptr;
        // Parents that are not in the block are passed over without a warning. If that applies to
        // all of them, no parent holds the value and the result is the error with 0.
        if (parent.categoryIndex < 0 || parent.itemIndex < 0 || LocateItem(parent.categoryIndex, parent.itemIndex, &p) != 0)
            continue;
        if (holds(parent)) {
            anyHolds = true;
            continue;
        }
        anyLacks = true;
        AddMessage(kWarning, -1,
                   "Missing the parent item '" + p->FullName().Str() + "' of item '" + item.FullName().Str() +
                       "' with value '" + value.Text().Str() + "'");
    }
    if (!anyHolds) {
        AddMessage(kError, -1,
                   "Value '" + value.Text().Str() + "' of item '" + item.FullName().Str() +
                       "' does not exist in any parent item");
        return 0;
    }
    return anyLacks ? kCifInParentElsewhere : 1;
}
