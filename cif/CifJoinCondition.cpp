/*
 * Evaluates one query condition on a pair of values and arranges a list of conditions as a tree.
 * Compare decides codes 9 to 14 from the state of the first value alone, lets 15 and above hold,
 * and needs a second value of the same type for the rest. CifBuildConditionTree stores indexes
 * into the condition array, so a tree is only meaningful together with the unchanged array it was
 * built from.
 */
#include "cif/CifJoinCondition.h"

namespace {

template <class T>
std::unique_ptr<T> CopyOf(const std::unique_ptr<T>& p)
{
    return p ? std::make_unique<T>(*p) : nullptr;
}

} // namespace

CifJoinCondition& CifJoinCondition::operator=(const CifJoinCondition& other)
{
    // Without this test, assigning an object to itself would let Clear empty the source before it
    // is copied.
    if (this == &other)
        return *this;
    Clear();
    connector = other.connector;
    categoryName = other.categoryName;
    itemName = other.itemName;
    operatorCode = other.operatorCode;
    operandIndex = CopyOf(other.operandIndex);
    secondCategoryName = CopyOf(other.secondCategoryName);
    secondItemName = CopyOf(other.secondItemName);
    secondOperandIndex = CopyOf(other.secondOperandIndex);
    constant = CopyOf(other.constant);
    return *this;
}

void CifJoinCondition::Clear()
{
    connector = 1;
    categoryName.Clear();
    itemName.Clear();
    operatorCode = 0;
    operandIndex.reset();
    secondCategoryName.reset();
    secondItemName.reset();
    secondOperandIndex.reset();
    constant.reset();
}

int CifJoinCondition::Compare(const CifItemValue* a, const CifItemValue* b, bool caseSensitive) const
{
    if (!a)
        return 0;
    const int s = a->GetState();
    switch (operatorCode) {
    case 9:
        return s == kCifUnknown;
    case 10:
        return s != kCifUnknown;
    case 11:
        return s != kCifInapplicable;
    case 12:
        return s == kCifInapplicable;
    case 13:
        return s == kCifValuePresent || s == kCifUnknown || s == kCifInapplicable;
    case 14:
        return s > kCifInapplicable;
    default:
        break;
    }
    if (operatorCode >= 15)
        return 1;
    if (!b || b->Type() != a->Type())
        return 0;
    const int t = b->GetState();
    // "?" and "." are compared by state and not by text, so only equality and difference can hold:
    // "?" equals "?", differs from ".", and "?" < "5" gives 0. A state above 2 (a failed check)
    // goes on to the text comparison.
    if (s == kCifUnknown || s == kCifInapplicable || t == kCifUnknown || t == kCifInapplicable) {
        if (operatorCode == kEqual)
            return s == t;
        if (operatorCode == kDiffer)
            return s != t;
        return 0;
    }
    const int order = caseSensitive ? a->Text().Compare(b->Text()) : a->Text().CompareNoCase(b->Text());
    switch (operatorCode) {
    case kEqual:
        return order == 0;
    case kDiffer:
        return order != 0;
    case kLess:
        return order < 0;
    case kLessOrEqual:
        return order <= 0;
    case kGreater:
        return order > 0;
    case kGreaterOrEqual:
        return order >= 0;
    case kNotLike:
        return a->Type() == kCifText && !a->Text().MatchesPattern(b->Text().c_str(), '%');
    case kLike:
        return a->Type() == kCifText && a->Text().MatchesPattern(b->Text().c_str(), '%');
    default:
        return 0;
    }
}

// For "0 and 1 or 2 and 3" the loop joins 0 and 1, meets the "or" at 2 and recurses from there,
// giving or(and(0, 1), and(2, 3)). The connector of conditions[start] is not used in its own
// subtree. Code 1 can be an index or a connector, so a leaf is known by its null children.
std::unique_ptr<CifConditionNode> CifBuildConditionTree(const ReVarCifArray<CifJoinCondition>& conditions,
                                                        std::uint32_t start)
{
    if (start >= conditions.Count())
        return nullptr;
    auto tree = std::make_unique<CifConditionNode>();
    tree->code = std::int32_t(start);
    for (std::uint32_t i = start + 1; i < conditions.Count(); ++i) {
        auto node = std::make_unique<CifConditionNode>();
        node->code = conditions[i].connector;
        node->first = std::move(tree);
        if (conditions[i].connector == 1) {
            node->second = std::make_unique<CifConditionNode>();
            node->second->code = std::int32_t(i);
            tree = std::move(node);
            continue;
        }
        // "or": everything after it is one alternative.
        node->second = CifBuildConditionTree(conditions, i);
        return node;
    }
    return tree;
}
