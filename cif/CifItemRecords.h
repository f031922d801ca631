#pragma once
// Small records of the dictionary: an alias name of an item (item_aliases), and
// where an item lives in its block (with the relation's function code for
// item_related).
#include "cif/CifString.h"

#include <cstdint>

struct CifAlias {
    CifString aliasName;
    CifString dictionary;
    CifString version;
};

class CifCategoryIndex {
public:
    CifCategoryIndex() = default;
    CifCategoryIndex(std::int32_t category, std::int32_t item, CifString itemName)
        : categoryIndex(category), itemIndex(item), name(std::move(itemName))
    {
    }
    virtual ~CifCategoryIndex() = default;
    CifCategoryIndex(const CifCategoryIndex&) = default;
    CifCategoryIndex& operator=(const CifCategoryIndex&) = default;

    std::int32_t categoryIndex = -1;
    std::int32_t itemIndex = -1;
    CifString name;
};

class CifRelatedItem : public CifCategoryIndex {
public:
    using CifCategoryIndex::CifCategoryIndex;
    CifString functionCode;
};
