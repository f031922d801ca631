// Running a query over a block's categories and selecting the rows of its result
// that meet the conditions.
#include "cif/CifDataBlock.h"
#include "cif/CifQuery.h"

namespace {

// Compares with regard to case, so a condition's category must be spelled just as in the list of
// sources.
bool Contains(const ReVarCifArray<CifString>& names, std::string_view name)
{
    for (const CifString& n : names)
        if (n.View() == name)
            return true;
    return false;
}

// Splits a result item's name "_category.item"; false when it has not that form.
bool SplitJoined(std::string_view name, std::string_view& category, std::string_view& item)
{
    if (name.size() < 2)
        return false;
    // The search starts at 1 to pass over the leading character, which is not itself checked.
    // "_cell.length_a" has its dot at 5 and splits into "cell" and "length_a".
    const std::size_t dot = name.find('.', 1);
    if (dot == std::string_view::npos)
        return false;
    category = name.substr(1, dot - 1);
    item = name.substr(dot + 1);
    return true;
}

bool Equal(std::string_view a, std::string_view b, bool noCase)
{
    return noCase ? CifEqualNoCase(a, b) : a == b;
}

// The first item named category.item, by its own category or by a joined name.
int FindOperand(const CifCategory& c, std::string_view category, std::string_view item, bool itemNoCase)
{
    // Handles both plain categories and query results. A result joined from two sources has a name
    // such as "a.b", which no single category matches, so its columns are found by their joined
    // names. The flag governs the case of item names and of joined names; the category's own name
    // is compared without case.
    for (std::uint32_t i = 0; i < c.items.Count(); ++i) {
        const std::string_view name = c.items[i].itemName.View();
        if (CifEqualNoCase(category, c.name.View()) && Equal(item, name, itemNoCase))
            return int(i);
        std::string_view jc, ji;
        if (SplitJoined(name, jc, ji) && Equal(jc, category, itemNoCase) && Equal(ji, item, itemNoCase))
            return int(i);
    }
    return -1;
}

// A null pointer stands for a row past the end of a short column and is handed to Compare as such.
const CifItemValue* ValueAt(const CifDataItem& item, std::uint32_t r)
{
    return r < item.ValueCount() ? &item.values[r] : nullptr;
}

// A node lacking either child is a leaf, and its code is then an index into the query's
// conditions. With two children the code is the connective: 1 means and, any other value means or.
int Evaluate(const CifConditionNode& node, const CifCategory& c, std::uint32_t r, const CifQuery& query)
{
    if (!node.first || !node.second)
        return c.MatchCondition(r, query.sourceCategories, query.conditions[std::uint32_t(node.code)]);
    const int a = Evaluate(*node.first, c, r, query);
    const int b = Evaluate(*node.second, c, r, query);
    return node.code == 1 ? (a && b) : (a || b);
}

// An empty selection list takes every item. Otherwise the two lists are read as pairs by index,
// and items used in a condition are taken too, because MatchCondition later has to find them in
// the result.
bool Chosen(const CifQuery& q, std::string_view source, std::string_view item)
{
    if (q.selectedItems.IsEmpty() || q.selectedCategories.IsEmpty())
        return true;
    for (std::uint32_t i = 0; i < q.selectedCategories.Count() && i < q.selectedItems.Count(); ++i)
        if (CifEqualNoCase(q.selectedCategories[i].View(), source) && CifEqualNoCase(q.selectedItems[i].View(), item))
            return true;
    for (const CifJoinCondition& j : q.conditions) {
        if (CifEqualNoCase(j.categoryName.View(), source) && CifEqualNoCase(j.itemName.View(), item))
            return true;
        if (j.secondCategoryName && j.secondItemName && CifEqualNoCase(j.secondCategoryName->View(), source) &&
            CifEqualNoCase(j.secondItemName->View(), item))
            return true;
    }
    return false;
}

} // namespace

// A row fails with 0 when a category is not among the sources or an operand cannot be found. The
// first item's case sensitivity governs the comparison, also against a second item.
int CifCategory::MatchCondition(std::uint32_t r, const ReVarCifArray<CifString>& sources,
                                const CifJoinCondition& j) const
{
    if (!Contains(sources, j.categoryName.View()))
        return 0;
    const int x = FindOperand(*this, j.categoryName.View(), j.itemName.View(), true);
    if (x < 0)
        return 0;
    const CifDataItem& first = items[std::uint32_t(x)];
    const bool caseSensitive = first.definition.CaseSensitive();
    // Operator codes above 8 take this path even without a constant, so Compare may receive a null
    // second value.
    if (j.operatorCode > 8 || j.constant)
        return j.Compare(ValueAt(first, r), j.constant.get(), caseSensitive);
    if (!j.secondCategoryName || !j.secondItemName || !Contains(sources, j.secondCategoryName->View()))
        return 0;
    const int y = FindOperand(*this, j.secondCategoryName->View(), j.secondItemName->View(), false);
    if (y < 0)
        return 0;
    return j.Compare(ValueAt(first, r), ValueAt(items[std::uint32_t(y)], r), caseSensitive);
}

void CifCategory::SelectRows(const CifQuery& query)
{
    // Without a tree there is nothing to test, and every row stays.
    const std::unique_ptr<CifConditionNode> tree = CifBuildConditionTree(query.conditions);
    if (!tree)
        return;
    // Kept rows are compacted in place: one pass instead of a removal per row.
    const std::uint32_t rows = GetRowCount();
    std::vector<bool> keep(rows);
    // All rows are judged before any is removed, so the row indices stay valid throughout the
    // evaluation.
    for (std::uint32_t r = 0; r < rows; ++r)
        keep[r] = Evaluate(*tree, *this, r, query) != 0;
    KeepRows(keep);
}

// Builds the full cross product of the sources and applies no condition; SelectRows has to follow
// for that. The result is null when the query names no source or one that this block lacks.
std::unique_ptr<CifCategory> CifDataBlock::ExecuteQuery(const CifQuery& query) const
{
    std::unique_ptr<CifCategory> result;
    for (const CifString& sourceName : query.sourceCategories) {
        const int s = FindCategory(sourceName.View());
        if (s < 0)
            return nullptr;
        const CifCategory& source = categories[std::uint32_t(s)];
        if (!result) {
            result = std::make_unique<CifCategory>();
            result->name = source.name;
        } else {
            result->name.Append(".");
            result->name.Append(source.name.View());
        }
        // The 1 lets the first source through unmultiplied. With 2 former rows and 3 source rows
        // the result has 6, and row 5 joins source row 2 with former row 1, as 2 * 2 + 1 = 5. A
        // source without rows empties the whole result.
        const std::uint32_t formerRows = result->items.IsEmpty() ? 1 : result->GetRowCount();
        const std::uint32_t formerItems = result->items.Count();
        const std::uint32_t sourceRows = source.GetRowCount();

        // Items taken earlier: row n * K + k repeats former row k.
        for (std::uint32_t i = 0; i < formerItems; ++i) {
            CifDataItem& item = result->items[i];
            ReVarCifArray<CifItemValue> values;
            values.Reserve(sourceRows * formerRows);
            for (std::uint32_t n = 0; n < sourceRows; ++n)
                for (std::uint32_t k = 0; k < formerRows; ++k)
                    values.Append(k < item.ValueCount() ? item.values[k] : CifItemValue());
            item.values = std::move(values);
        }
        // Items of this source: row n * K + k holds its row n.
        for (const CifDataItem& from : source.items) {
            if (!Chosen(query, source.name.View(), from.itemName.View()))
                continue;
            CifDataItem item;
            // The joined name keeps equal item names of different sources apart, and FindOperand
            // splits it again when conditions are tested.
            item.itemName = "_" + source.name.Str() + "." + from.itemName.Str();
            item.definition.fullName = CifLower(item.itemName.View());
            item.definition.valueType = from.definition.valueType;
            item.SetCaseSensitive(from.definition.CaseSensitive());
            item.values.Reserve(sourceRows * formerRows);
            for (std::uint32_t n = 0; n < sourceRows; ++n)
                for (std::uint32_t k = 0; k < formerRows; ++k)
                    item.values.Append(n < from.ValueCount() ? from.values[n] : CifItemValue());
            result->items.Append(std::move(item));
        }
    }
    return result;
}

// The condition must be in the query before it runs, since that is what carries itemName into the
// result beside selectedItem. An unknown category gives null, while a search that no row meets
// gives a category without rows.
std::unique_ptr<CifCategory> CifDataBlock::SelectWhere(const CifItemValue& constant, std::string_view itemName,
                                                       std::string_view category, std::string_view selectedItem) const
{
    CifQuery query;
    query.AddSelection(category, selectedItem);
    query.AddSource(category);
    query.AddCondition(1, category, itemName, CifJoinCondition::kEqual, &constant);
    std::unique_ptr<CifCategory> result = ExecuteQuery(query);
    if (result)
        result->SelectRows(query);
    return result;
}
