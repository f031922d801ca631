/*
 * Fills the lists of a query, folding category and item names to small letters on entry; names
 * written straight into the public arrays are not folded.
 */
#include "cif/CifQuery.h"

void CifQuery::Clear()
{
    selectedCategories.RemoveAll();
    selectedItems.RemoveAll();
    categoryIndexes.RemoveAll();
    sourceCategories.RemoveAll();
    conditions.RemoveAll();
}

void CifQuery::AddSelection(std::string_view category, std::string_view item)
{
    // Entry i of this array belongs to entry i of selectedItems, so both must grow together.
    selectedCategories.Append(CifString(CifLower(category)));
    selectedItems.Append(CifString(CifLower(item)));
}

void CifQuery::AddSource(std::string_view category)
{
    sourceCategories.Append(CifString(CifLower(category)));
}

void CifQuery::AddCondition(std::int32_t connector, std::string_view category, std::string_view item,
                            std::int32_t operatorCode, const CifItemValue* constant)
{
    CifJoinCondition c;
    c.connector = connector;
    c.categoryName = CifLower(category);
    c.itemName = CifLower(item);
    c.operatorCode = operatorCode;
    if (constant)
        c.constant = std::make_unique<CifItemValue>(*constant);
    conditions.Append(std::move(c));
}
