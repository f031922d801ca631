#pragma once
// One category of a data block: a table whose columns are its items and whose
// rows are the values at the same index in every item, with the names of its key
// items as the dictionary defines them.
#include "cif/CifArray.h"
#include "cif/CifDataItem.h"

#include <cstdio>
#include <vector>

class CifDataBlock;
class CifJoinCondition;
class CifQuery;

class CifCategory {
public:
    // The largest value count of any item; 0 without items.
    std::uint32_t GetRowCount() const;
    // Index of the first item whose item name equals name without regard to case;
    // for a name with "[", the structured item of the name before it; else -1.
    int FindItem(std::string_view name) const;
    // "_cell.length_a" and "cell.length_a" both give "cell".
    void SetNameFromItemName(std::string_view itemName);
    // An item holding the same value in every row, unless the category has one of
    // that name; its definition comes from the dictionary (may be null).
    void AddConstantItem(const CifDataBlock* dictionary, std::string_view itemName, std::int32_t value);
    void AddConstantItem(const CifDataBlock* dictionary, std::string_view itemName, const char* value);
    void Clear();
    // Folds rows whose key values equal those of a row of `other` (this category
    // itself: an earlier row) into that row: values missing there are filled in,
    // the later row is removed. Missing key items and unknown key values are
    // errors, the folded rows warnings in messages. Rows are found through a hash
    // of their keys, so a category of n rows costs O(n).
    void MergeDuplicateRows(CifCategory& other, const ReVarCifArray<CifString>& keys, CifDataBlock& messages, int line);
    // The dictionary's mandatory code for the item that bookkeeping name `placeholder`
    // ("temp.name", "temp.category_id") stands for in this category: "implicit" gives
    // that item `value` where it has none, "yes" reports a missing one in messages at
    // line, "no" does nothing.
    void ApplyMandatoryCode(const CifDataBlock& dictionary, CifDataBlock& messages, std::string_view placeholder,
                            const char* value, int line);
    // Moves the uncertainties written in parentheses (1.234(5)) of numeric item
    // `item` into the associated item (full name esdName), created after it when
    // missing and needed; a value already there gives a warning in messages.
    void SplitAssociatedEsd(const CifDataBlock* dictionary, CifDataBlock& messages, std::string_view esdName, int item);

    // 1 when row r meets condition (an item of this category, or of a query
    // result named "_category.item", against a constant or a second item).
    int MatchCondition(std::uint32_t r, const ReVarCifArray<CifString>& sources, const CifJoinCondition& condition) const;
    // Keeps row r of every item where keep[r] is set (rows beyond keep stay).
    void KeepRows(const std::vector<bool>& keep);
    // Keeps the rows that meet the query's conditions, in their order.
    void SelectRows(const CifQuery& query);

    // The category's record in a cache file. Read takes it from the file's position
    // into an empty category and leaves the file just after it; it checks every
    // count against limits and the file, and a damaged record changes nothing.
    void Write(std::FILE* file) const;
    bool Read(std::FILE* file);

    std::int32_t index = 0;
    CifString name;
    ReVarCifArray<CifDataItem> items;
    ReVarCifArray<CifString> keyNames;

private:
    void AddConstant(const CifDataBlock* dictionary, std::string_view itemName, const CifItemValue& value);
};
