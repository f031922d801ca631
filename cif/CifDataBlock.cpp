/*
 * Stores the categories read for one data block and completes the block once all of it has been
 * read. A category comes in through AddCategory, which adds constant columns and passes it to
 * StoreCategory; that inserts it at its sorted place or merges its rows into the category already
 * stored. The dictionary pointer steers both: null means no definitions, another block is
 * consulted at once, and this block itself puts the work off to FinishBlock. FinishBlock therefore
 * has to run after the last category is stored. Code that changes categories also calls
 * ResetLookups, because the cached tables describe their contents.
 */
#include "cif/CifDataBlock.h"

#include "cif/CifDictionaryLookups.h"

#include <algorithm>
#include <cstdio>

// These members are defaulted here and not in the header, which only forward-declares
// CifDictionaryLookups; the unique_ptr to it needs the complete type to destroy it.
CifDataBlock::CifDataBlock() = default;
CifDataBlock::~CifDataBlock() = default;
CifDataBlock::CifDataBlock(CifDataBlock&&) noexcept = default;
CifDataBlock& CifDataBlock::operator=(CifDataBlock&&) noexcept = default;

// The members take their in-class defaults first, so the Clear inside the assignment runs on a
// valid, empty block.
CifDataBlock::CifDataBlock(const CifDataBlock& other)
{
    *this = other;
}

// Copies member by member, so a new field has to be added here and in Clear by hand. fLookups is
// not copied: Clear resets it, and the copy builds its own on first use.
CifDataBlock& CifDataBlock::operator=(const CifDataBlock& other)
{
    // Without this test Clear would wipe the source before it is read.
    if (this == &other)
        return *this;
    Clear();
    progress = other.progress;
    nameAttributes = other.nameAttributes;
    dictionaryIndex = other.dictionaryIndex;
    name = other.name;
    dictionaryTitle = other.dictionaryTitle;
    dictionaryVersion = other.dictionaryVersion;
    filePath = other.filePath;
    textOffset = other.textOffset;
    categories = other.categories;
    constructList = other.constructList;
    errors = other.errors;
    warnings = other.warnings;
    fAliasIndex = other.fAliasIndex;
    return *this;
}

// Leaves progress as it was, so a block that is cleared and filled again goes on reporting its
// steps.
void CifDataBlock::Clear()
{
    name.Clear();
    dictionaryTitle.Clear();
    dictionaryVersion.Clear();
    filePath.Clear();
    dictionaryIndex = -1;
    textOffset = 0;
    constructList.RemoveAll();
    categories.RemoveAll();
    errors.RemoveAll();
    warnings.RemoveAll();
    nameAttributes.RemoveAll();
    fAliasIndex.clear();
    ResetLookups();
}

void CifDataBlock::AddMessage(int level, int line, std::string_view text)
{
    std::string m;
    if (level == kError)
        m = "ERROR: ";
    else if (level == kWarning)
        m = "Warning: ";
    if (!filePath.IsEmpty()) {
        if (line == -1)
            m += "File(" + filePath.Str() + ") ";
        else
            m += "File[" + filePath.Str() + "(line " + std::to_string(line) + ")] ";
    }
    m += "Datablock(" + name.Str() + ") \"";
    m += text;
    m += '"';
    // A level other than these two is dropped after its text has been built.
    if (level == kError)
        errors.Append(CifString(std::move(m)));
    else if (level == kWarning)
        warnings.Append(CifString(std::move(m)));
}

void CifDataBlock::Progress(const char* text) const
{
    if (progress) {
        std::printf("%s\n", text);
        // Flushed so that the step shows before the long work it announces, even when the output
        // is buffered.
        std::fflush(stdout);
    }
}

// Gives the place where the name is or would be inserted. With "atom_site", "cell" and "symmetry"
// stored, "entity" gives 2, so callers must test for the end of the array and compare the name
// found there.
int CifDataBlock::FindCategoryPosition(std::string_view categoryName) const
{
    return CifSortedPlace(categories, categoryName, [](const CifCategory& c) { return c.name.View(); });
}

int CifDataBlock::FindCategory(std::string_view categoryName) const
{
    const int p = FindCategoryPosition(categoryName);
    if (p < int(categories.Count()) && categories[std::uint32_t(p)].name.EqualsNoCase(categoryName))
        return p;
    return -1;
}

// An index outside the array counts as no rows, so the -1 of FindCategory can be passed straight
// in.
std::uint32_t CifDataBlock::GetCategoryRowCount(int category) const
{
    if (category < 0 || std::uint32_t(category) >= categories.Count())
        return 0;
    return categories[std::uint32_t(category)].GetRowCount();
}

// The pointer refers to storage owned by the block and must not be kept across a change to its
// categories or items.
const ReVarCifArray<CifItemValue>* CifDataBlock::GetItemValues(int category, int item) const
{
    if (category < 0 || std::uint32_t(category) >= categories.Count())
        return nullptr;
    const CifCategory& c = categories[std::uint32_t(category)];
    if (item < 0 || std::uint32_t(item) >= c.items.Count())
        return nullptr;
    return &c.items[std::uint32_t(item)].values;
}

// ---- storing ----

namespace {

// A value that failed a check with a state below 10050, such as 10007, still counts as present and
// keeps its row.
bool IsEmptyState(int state)
{
    return state == kCifUnknown || state == kCifInapplicable || state >= 10050;
}

// Removes the first row in which no item has a present value.
void RemoveFirstEmptyRow(CifCategory& category)
{
    const std::uint32_t rows = category.GetRowCount();
    for (std::uint32_t r = 0; r < rows; ++r) {
        bool empty = true;
        for (const CifDataItem& item : category.items)
            if (r < item.ValueCount() && !IsEmptyState(item.values[r].GetState())) {
                empty = false;
                break;
            }
        // The row goes out of every item to keep the columns aligned; an item too short to have it
        // is left alone by RemoveValue. The loop must end here because rows no longer matches the
        // category.
        if (empty) {
            for (CifDataItem& item : category.items)
                item.RemoveValue(r);
            return;
        }
    }
}

} // namespace

void CifDataBlock::AddCategory(const CifDataBlock* dictionary, bool fullCheck, int line, int frameStart,
                               CifCategory& category, const char* blockName, const char* categoryFrame,
                               const char* itemFrame)
{
    // Must come before the constant columns are added: they fill every row, and no row would look
    // empty afterwards.
    RemoveFirstEmptyRow(category);
    if (category.items.IsEmpty() || category.GetRowCount() == 0)
        return;
    const bool ownDictionary = dictionary == this;
    // A dictionary read alone resolves its placeholders once it is whole; against
    // another dictionary that one decides at once.
    if (itemFrame) {
        if (dictionary && !ownDictionary)
            category.ApplyMandatoryCode(*dictionary, *this, "temp.name", itemFrame, line);
        else
            category.AddConstantItem(nullptr, "temp.name", itemFrame);
    }
    if (categoryFrame) {
        if (dictionary && !ownDictionary)
            category.ApplyMandatoryCode(*dictionary, *this, "temp.category_id", categoryFrame, line);
        else
            category.AddConstantItem(nullptr, "temp.category_id", categoryFrame);
    }
    // A dictionary read alone gets its definitions applied at the end of the block.
    const CifDataBlock* definitions = ownDictionary ? nullptr : dictionary;
    // Ties each row to its block unless the category already does so, by its own datablock_id or,
    // in the datablock category, by its id.
    if (blockName) {
        const bool hasId = category.FindItem("datablock_id") >= 0 ||
                           (category.name.EqualsNoCase("datablock") && category.FindItem("id") >= 0);
        if (!hasId)
            category.AddConstantItem(definitions, "datablock_id", blockName);
    }
    if (category.name.EqualsNoCase("category") || category.name.EqualsNoCase("item"))
        category.AddConstantItem(definitions, "file_offset", frameStart);
    StoreCategory(dictionary, category, fullCheck, line);
}

// On return the caller's category is empty: it was either moved into the block as a whole or had
// its values moved out row by row.
void CifDataBlock::StoreCategory(const CifDataBlock* dictionary, CifCategory& category, bool fullCheck, int line)
{
    if (category.items.IsEmpty())
        return;
    // Positions and row numbers may change below, which would leave cached tables pointing at the
    // wrong rows.
    ResetLookups();
    const int p = FindCategoryPosition(category.name.View());
    const bool known = p < int(categories.Count()) && categories[std::uint32_t(p)].name.EqualsNoCase(category.name.View());
    // A data file's categories get the dictionary's keys, and rows that repeat a
    // key are folded. Dictionaries keep their rows: folding the macromolecular one
    // frame by frame against its stored categories takes some forty times as long
    // as reading it and turns its many repeated rows into thousands of warnings.
    const bool keyed = dictionary && dictionary != this && !fullCheck;
    if (keyed && known) {
        CifCategory& target = categories[std::uint32_t(p)];
        // Repeats within the incoming rows are folded first, then incoming rows that match a
        // stored one. Both calls use the keys the stored category was given when it first arrived.
        category.MergeDuplicateRows(category, target.keyNames, *this, line);
        category.MergeDuplicateRows(target, target.keyNames, *this, line);
    }
    if (!known) {
        if (keyed) {
            std::vector<std::string> keys;
            if (dictionary->GetCategoryKeys(category.name.View(), keys)) {
                category.keyNames.RemoveAll();
                for (const std::string& k : keys)
                    category.keyNames.Append(CifString(k));
                category.MergeDuplicateRows(category, category.keyNames, *this, line);
            }
        }
        // The index records order of arrival, not the sorted place: the third category stored gets
        // 2 wherever p puts it.
        category.index = std::int32_t(categories.Count());
        categories.InsertMoved(std::uint32_t(p), std::move(category));
        category = CifCategory();
        // A dictionary read against another has its values checked as they come;
        // one that checks itself is checked once it is whole (FinishBlock).
        if (fullCheck && dictionary && dictionary != this)
            CheckCategoryValues(*dictionary, p, false, line);
        return;
    }
    // Merge into the stored category: missing cells become "?". The new rows go in
    // through StoreValue, checked against a dictionary other than this block.
    CifCategory& stored = categories[std::uint32_t(p)];
    // Counted after any folding above. Incoming rows start at row k: with 3 stored and 2 new rows,
    // each item must end up with 5 values.
    const std::uint32_t k = stored.GetRowCount();
    const std::uint32_t newRows = category.GetRowCount();
    const bool check = fullCheck && dictionary && dictionary != this;
    // Takes an item's index and looks the item up on each call, since appending to stored.items
    // can move the items. Using the current value count as the row makes StoreValue append.
    auto store = [&](std::uint32_t i, CifItemValue&& v) {
        CifDataItem& target = stored.items[i];
        if (dictionary)
            StoreValue(*dictionary, std::move(v), p, int(i), target.ValueCount(), check, line);
        else
            target.values.Append(std::move(v));
    };
    std::vector<bool> touched(stored.items.Count(), false);
    std::vector<std::uint32_t> appended;
    for (CifDataItem& item : category.items) {
        const int found = stored.FindItem(item.itemName.View());
        if (found < 0 || !stored.items[std::uint32_t(found)].itemName.EqualsNoCase(item.itemName.View())) {
            // Its earlier rows are put in front at once: one by one at row 0 would
            // cost a pass over the item per row.
            CifDataItem copy;
            // Only the name, alias and definition are taken over; the values follow below, after k
            // unknown ones for the rows stored earlier.
            copy.CopyAttributes(item);
            const CifItemValue unknown;
            copy.values.Reserve(k + item.ValueCount());
            for (std::uint32_t r = 0; r < k; ++r)
                copy.values.Append(unknown);
            for (CifItemValue& v : item.values)
                copy.values.Append(std::move(v));
            appended.push_back(stored.items.Count());
            stored.items.Append(std::move(copy));
            touched.push_back(true);
            continue;
        }
        touched[std::size_t(found)] = true;
        // Fills a short column up to row k; otherwise the new values would land in the wrong rows.
        while (stored.items[std::uint32_t(found)].ValueCount() < k)
            stored.items[std::uint32_t(found)].values.Append(CifItemValue());
        stored.items[std::uint32_t(found)].values.Reserve(item.ValueCount());
        for (CifItemValue& v : item.values)
            store(std::uint32_t(found), std::move(v));
    }
    // Stored items that the incoming category lacks get unknown values for the new rows, so all
    // columns keep the same length. touched grew with every appended item and covers the whole
    // array.
    for (std::uint32_t i = 0; i < stored.items.Count(); ++i)
        if (!touched[i])
            while (stored.items[i].ValueCount() < k + newRows)
                store(i, CifItemValue());
    category.Clear();
    // The values an appended item brought are checked as well.
    if (check)
        for (const std::uint32_t i : appended)
            for (std::uint32_t r = k; r < stored.items[i].ValueCount(); ++r)
                CheckItemValue(*dictionary, stored.items[i].values[r], p, int(i), int(r), line);
}

void CifDataBlock::FinishBlock(const CifDataBlock* dictionary, bool fullCheck)
{

    // Records which dictionary the block was read against. A title that is missing, "?" or "." is
    // replaced by the dictionary's block name with its blanks stripped; a version that is missing
    // becomes empty.
    if (dictionary) {
        const int d = dictionary->FindCategory("dictionary");
        const CifString* title = nullptr;
        const CifString* version = nullptr;
        if (d >= 0) {
            const CifCategory& c = dictionary->categories[std::uint32_t(d)];
            const int t = c.FindItem("title");
            const int v = c.FindItem("version");
            if (t >= 0 && c.items[std::uint32_t(t)].GetValueString(0, &title) != kCifValuePresent)
                title = nullptr;
            if (v >= 0 && c.items[std::uint32_t(v)].GetValueString(0, &version) != kCifValuePresent)
                version = nullptr;
        }
        CifString newTitle = title ? *title : dictionary->name;
        if (!title)
            newTitle.Strip();
        CifString newVersion = version ? *version : CifString();
        newVersion.Strip();
        dictionaryTitle = std::move(newTitle);
        dictionaryVersion = std::move(newVersion);
    }
    // The block is its own dictionary, so its placeholders are resolved before its keys are read,
    // and its definitions are applied to its items only after the tables made from them exist.
    if (dictionary == this) {
        Progress("Item name, Id, block_id is being checked ");
        ResolveImplicitItems(*this);
        // Keys and folded rows first: the tables below refer to row numbers.
        ResetLookups();
        std::vector<std::string> keys;
        for (CifCategory& c : categories)
            if (GetCategoryKeys(c.name.View(), keys)) {
                c.keyNames.RemoveAll();
                for (const std::string& k : keys)
                    c.keyNames.Append(CifString(k));
            }
        DeleteDuplicateRows();
        // Folding rows shifts the row numbers, so tables made while the keys were read are dropped
        // again.
        ResetLookups();
        Progress("Building item type list construct ");
        BuildConstructList();
        Progress("Building item name attributes ");
        BuildNameAttributes();
        Progress("Getting item structure, item case-sensitive ");
        for (CifCategory& c : categories)
            for (CifDataItem& item : c.items)
                ApplyNameAttributes(item);
        // Each value is checked as one on its own, which includes its construct and its parents.
        // Line -1 leaves the line number out of the messages.
        if (fullCheck)
            for (std::uint32_t c = 0; c < categories.Count(); ++c)
                CheckCategoryValues(*this, int(c), true, -1);
    } else {
        Progress("Building item type list construct ");
        BuildConstructList();
        Progress("Building item name attributes ");
        BuildNameAttributes();
    }
    // The links come first because ReplaceNullValues starts with the parent check, which follows
    // them.
    if (fullCheck && dictionary) {
        Progress("Building parents and children list");
        BuildParentsAndChildren(*dictionary);
        Progress("Building item_dependent list");
        BuildDependents(*dictionary);
        ReplaceNullValues(*dictionary);
    }
    Progress("Building item_related list");
    if (dictionary)
        BuildRelatedItems(*dictionary);
}

// Changes no contents, only spare capacity. It pays off once nothing more will be added, since a
// later append has to allocate again.
void CifDataBlock::TrimStorage()
{
    for (CifCategory& c : categories)
        c.items.ShrinkToFit();
    categories.ShrinkToFit();
    constructList.ShrinkToFit();
    errors.ShrinkToFit();
    warnings.ShrinkToFit();
}
