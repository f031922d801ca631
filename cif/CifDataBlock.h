#pragma once
// One data block (or one dictionary) of a CIF file: its categories, kept sorted
// by name without regard to case, and its error and warning lines. A block read
// as a dictionary also holds the tables later blocks are checked against: the
// item definitions (sorted by full name, with an alias index), the constructs of
// its item types, and the look-ups the storing step uses.
#include "cif/CifArray.h"
#include "cif/CifCategory.h"
#include "cif/CifNameAttribute.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CifFileIo;
class CifQuery;
struct CifDictionaryLookups;

class CifDataBlock {
public:
    enum MessageLevel { kError = 1, kWarning = 2 };

    CifDataBlock();
    CifDataBlock(const CifDataBlock& other);
    CifDataBlock(CifDataBlock&&) noexcept;
    CifDataBlock& operator=(const CifDataBlock& other);
    CifDataBlock& operator=(CifDataBlock&&) noexcept;
    ~CifDataBlock();

    void Clear();

    // ---- messages ----
    // "ERROR: " / "Warning: ", then "File[path(line n)] " (or "File(path) " for
    // line -1) when the block has a path, "Datablock(name) " and the quoted text.
    void AddMessage(int level, int line, std::string_view text);

    // ---- look-ups ----
    int FindCategoryPosition(std::string_view name) const;
    int FindCategory(std::string_view name) const;
    std::uint32_t GetCategoryRowCount(int category) const;
    // The values of item j of category i, or null when either is outside.
    const ReVarCifArray<CifItemValue>* GetItemValues(int category, int item) const;

    // ---- dictionary tables ----
    int FindDefinition(std::string_view name) const;
    int FindDefinitionPlace(std::string_view name) const;
    // The dictionary's spelling of name (by full name or alias) into out; false,
    // out unchanged, when the dictionary defines no such name.
    bool GetCanonicalName(std::string_view name, CifString& out) const;
    void ApplyNameAttributes(CifDataItem& item) const;
    void BuildConstructList();
    void BuildNameAttributes();
    // Parents (and theirs) along item_linked; empty without item_linked. Cycles are cut.
    std::vector<std::string> GetAncestorNames(std::string_view fullName) const;
    std::vector<std::string> GetDescendantNames(std::string_view fullName) const;
    // The item a frame placeholder ("temp.name", "temp.category_id") stands for in
    // category: 0 with its name, or 10051/10052/10053.
    int GetImplicitItemName(std::string_view category, std::string_view placeholder, std::string& out) const;
    // 0 with the mandatory code of fullName, 10051 when the dictionary gives none.
    int GetMandatoryCode(std::string_view fullName, std::string& out) const;

    // The key item names of a category (item part only, "datablock_id" added but
    // for the category datablock); false when the dictionary gives no keys.
    bool GetCategoryKeys(std::string_view category, std::vector<std::string>& keys) const;

    // ---- value checks (against dictionary) ----
    // 1 passed, 0 failed (with a message at line), 10052/10053 bad indexes.
    int CheckConstruct(const CifDataBlock& dictionary, const CifItemValue& value, int category, int item, int line);
    int CheckEnumeration(const CifDataBlock& dictionary, const CifItemValue& value, int category, int item, int line);
    int CheckRange(const CifDataBlock& dictionary, double x, int category, int item, int line);
    // "?" and "." pass. A value on its own (row -1) or one of a block other than the
    // dictionary meets its type's construct; one on its own must also be held by a
    // parent. Then the enumeration of a text item or the ranges of a number. A
    // failure leaves its code as the value's state and clears its flag bit.
    int CheckItemValue(const CifDataBlock& dictionary, CifItemValue& value, int category, int item, int row, int line);
    // Inserts value at row of the item, checked first when asked; a "?" or "."
    // stored without a line (a dictionary's own check) takes the item's default.
    // The insertion's result, or the value's failure state.
    int StoreValue(const CifDataBlock& dictionary, CifItemValue value, int category, int item, std::int64_t row,
                   bool check, int line);
    // The block-wide parent check, then every "?" and "." of an item with a
    // default value in the dictionary takes that default; the block's own
    // enumeration values lose their blanks as the enumeration check compares them.
    void ReplaceNullValues(const CifDataBlock& dictionary);
    // Every value of a category, at its row or, with onItsOwn, each as row -1.
    void CheckCategoryValues(const CifDataBlock& dictionary, int category, bool onItsOwn, int line);

    // ---- storing ----
    void AddCategory(const CifDataBlock* dictionary, bool fullCheck, int line, int frameStart, CifCategory& category,
                     const char* blockName, const char* categoryFrame, const char* itemFrame);
    void StoreCategory(const CifDataBlock* dictionary, CifCategory& category, bool fullCheck, int line);
    void FinishBlock(const CifDataBlock* dictionary, bool fullCheck);
    // Turns the frame placeholders of one category into the items they stand for.
    void ResolvePlaceholders(CifCategory& category, const CifDataBlock& dictionary);
    void ResolveImplicitItems(const CifDataBlock& dictionary);
    // In every category with key names, a later row whose key values equal an
    // earlier row's (texts without regard to case) is folded into that row: the
    // earlier row's "?", "." or failed values take the later row's present ones.
    void DeleteDuplicateRows();
    void TrimStorage();
    // The uncertainties in parentheses of every numeric item the dictionary relates
    // to an "associated_esd" item go into that item.
    void BuildRelatedItems(const CifDataBlock& dictionary);

    // ---- queries ----
    // Every combination of the source categories' rows (the last source varies
    // slowest), with the chosen items named "_category.item"; the conditions are
    // not applied. Null when a source category is missing.
    std::unique_ptr<CifCategory> ExecuteQuery(const CifQuery& query) const;
    // The rows of category whose item equals constant, reduced to selectedItem.
    std::unique_ptr<CifCategory> SelectWhere(const CifItemValue& constant, std::string_view itemName,
                                             std::string_view category, std::string_view selectedItem) const;

    // ---- item relations (item_linked, item_dependent) ----
    // Location of the first item whose full name (or alias name) equals name without
    // regard to case; its name is left empty. Null when there is none.
    std::unique_ptr<CifCategoryIndex> FindItem(std::string_view fullName) const;
    // Parents and children of one item from the dictionary's item_linked.
    void LinkItem(const CifDataBlock& dictionary, int category, int item);
    // Every item, then every datablock_id item tied to _datablock.id.
    void BuildParentsAndChildren(const CifDataBlock& dictionary);
    void BuildDependents(const CifDataBlock& dictionary);
    // 1 when item holds value (a "?" or "." counts as held), else 0.
    int ItemHasValue(const CifItemValue& value, int category, int item) const;
    // One value of an item against the item's parents: 1 when every located parent
    // holds it (or the item has none), 1001 when some lacks it (a warning each),
    // 0 when none holds it (an error); 10053/10052 for bad indexes.
    int CheckParentValue(const CifItemValue& value, int category, int item);
    // Every present value of an item with parents must be held by one of them:
    // state 1001 when some parent lacks it, 10007 when none holds it.
    void CheckParentsAndChildren();

    // ---- parsing (block parser) ----
    // Reads the block from the tokenizer's current token to the first token that
    // cannot continue it.
    void ReadFrom(CifFileIo& io, const CifDataBlock* global, const CifDataBlock* dictionary, bool fullCheck);
    // On include_: reads the named file's items and loops into this block, or adds
    // the error that refuses it; the token after the file name is then current.
    void ReadInclude(CifFileIo& io, const CifDataBlock* dictionary, bool fullCheck);

    int progress = 0;
    std::int32_t dictionaryIndex = -1;
    std::int64_t textOffset = 0;
    CifString name;
    CifString dictionaryTitle;
    CifString dictionaryVersion;
    CifString filePath;
    ReVarCifArray<CifNameAttribute> nameAttributes;
    ReVarCifArray<CifString> constructList;
    ReVarCifArray<CifString> errors;
    ReVarCifArray<CifString> warnings;
    ReVarCifArray<CifCategory> categories;

    // Makes the lookup tables that reading against this block (as a dictionary) fills
    // on first use, so that a block shared between files is only read afterwards.
    void PrepareLookups() const { (void)Lookups(); }

private:
    // 0 with the item, or 10053 / 10052 for a bad category or item index.
    int LocateItem(int category, int item, const CifDataItem** out) const;
    // The messages and verdict of CheckParentValue, with holds telling whether a
    // located parent holds the value.
    // Every related entry whose item is found in the block within its own item's
    // category takes that location; the others keep -1, -1.
    void LocateRelatedItems();
    // Every located parent, child and dependent entry found again by its name.
    void RelocateLinks();
    int JudgeParents(const CifDataItem& item, const CifItemValue& value,
                     const std::function<bool(const CifCategoryIndex&)>& holds);
    void Progress(const char* text) const;
    const CifDictionaryLookups& Lookups() const;
    void ResetLookups();

    // Hash look-ups over the dictionary categories, built on first use.
    mutable std::unique_ptr<CifDictionaryLookups> fLookups;
    std::unordered_map<std::string, int> fAliasIndex;   // lower-cased alias -> definition
};
