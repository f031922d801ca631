#pragma once
// One item of a category: a column of a loop or a single item, with its name,
// its definition from the dictionary, one value per row, and the links the
// dictionary defines (parents, children, dependents, related items).
#include "cif/CifArray.h"
#include "cif/CifItemRecords.h"
#include "cif/CifItemValue.h"
#include "cif/CifNameAttribute.h"

#include <memory>

class CifDataItem {
public:
    CifDataItem() = default;
    CifDataItem(const CifDataItem& other);
    CifDataItem(CifDataItem&&) noexcept = default;
    CifDataItem& operator=(const CifDataItem& other);
    CifDataItem& operator=(CifDataItem&&) noexcept = default;

    void Clear();
    void CopyAttributes(const CifDataItem& source);
    // Full name "_" + category + "." + item, lower-cased; writtenName (when not
    // empty) becomes the alias name.
    void SetName(std::string_view category, std::string_view itemName, std::string_view writtenName);
    // The item name is the part after the first "." of fullName (the whole name without one).
    void SetName(std::string_view fullName, std::string_view writtenName);

    // 1 when the type agrees with the item's, 10004 when not (the value stays), 10051 for null.
    int AddValue(const CifItemValue* value);
    int AddValue(CifItemValue&& value);
    int InsertValue(std::int64_t position, const CifItemValue* value);
    int RemoveValue(std::uint32_t index);
    int GetValueState(std::uint32_t index) const;
    int GetItemValue(std::uint32_t index, const CifItemValue** out) const;
    int GetValueString(std::uint32_t index, const CifString** out, int k = 0) const;
    int SetValue(std::uint32_t index, const CifItemValue* value, std::uint32_t k);
    void SetCaseSensitive(bool on);
    std::uint32_t ValueCount() const { return values.Count(); }
    const CifString& FullName() const { return definition.fullName; }

    CifNameAttribute definition;
    CifString itemName;
    std::unique_ptr<CifAlias> alias;
    ReVarCifArray<CifItemValue> values;
    ReVarCifArray<CifCategoryIndex> parents;
    ReVarCifArray<CifCategoryIndex> children;
    ReVarCifArray<CifCategoryIndex> dependents;
    ReVarCifArray<CifRelatedItem> related;

private:
    void CopyFrom(const CifDataItem& other);
};

// "_" + category + "." + item (case unchanged); 0 and no change when any of the
// three is missing.
int CifMakeItemName(const char* category, const char* item, CifString* out);
int CifMakeItemName(const CifString* category, const CifString* item, CifString* out);
