#pragma once
// A small relational query over the categories of a block: the categories to
// combine (every combination of their rows), the items wanted and the conditions
// the rows must meet. Names are kept lower-cased.
#include "cif/CifJoinCondition.h"

class CifQuery {
public:
    void Clear();
    void AddSelection(std::string_view category, std::string_view item);
    void AddSource(std::string_view category);
    // constant may be null (a condition on the value's state); it is copied.
    void AddCondition(std::int32_t connector, std::string_view category, std::string_view item,
                      std::int32_t operatorCode, const CifItemValue* constant);

    ReVarCifArray<CifString> selectedCategories;
    ReVarCifArray<CifString> selectedItems;
    ReVarCifArray<CifCategoryIndex> categoryIndexes;
    ReVarCifArray<CifString> sourceCategories;
    ReVarCifArray<CifJoinCondition> conditions;
};
