#pragma once
// One condition of a category query: an item compared with a constant or with a
// second item under an operator code, joined to the conditions before it by
// "and" (connector 1) or "or" (any other connector). The conditions of a query
// form a tree in which "and" binds tighter than "or".
#include "cif/CifArray.h"
#include "cif/CifItemRecords.h"
#include "cif/CifItemValue.h"

#include <memory>

class CifJoinCondition {
public:
    // Operator codes: 1 equal, 6 differ, 2 < 3 <= 4 > 5 >= (texts, by the case
    // rule), 7 not like / 8 like the pattern ("%" wildcard), 9 unknown, 10 not
    // unknown, 11 not inapplicable, 12 inapplicable, 13 present/unknown/
    // inapplicable, 14 a failed check; 15 and above always hold.
    enum Operator { kEqual = 1, kLess, kLessOrEqual, kGreater, kGreaterOrEqual, kDiffer, kNotLike, kLike };

    CifJoinCondition() = default;
    CifJoinCondition(const CifJoinCondition& other) { *this = other; }
    CifJoinCondition(CifJoinCondition&&) noexcept = default;
    CifJoinCondition& operator=(const CifJoinCondition& other);
    CifJoinCondition& operator=(CifJoinCondition&&) noexcept = default;

    void Clear();
    // 1 or 0; a null a never holds.
    int Compare(const CifItemValue* a, const CifItemValue* b, bool caseSensitive) const;

    std::int32_t connector = 1;
    CifString categoryName;
    CifString itemName;
    std::unique_ptr<CifCategoryIndex> operandIndex;
    std::int32_t operatorCode = 0;
    std::unique_ptr<CifString> secondCategoryName;
    std::unique_ptr<CifString> secondItemName;
    std::unique_ptr<CifCategoryIndex> secondOperandIndex;
    std::unique_ptr<CifItemValue> constant;
};

// A leaf's code is a condition's index; an inner node's the joining connector.
struct CifConditionNode {
    std::int32_t code = 0;
    std::unique_ptr<CifConditionNode> first;
    std::unique_ptr<CifConditionNode> second;
};

// The tree of conditions[start ...]; null for none.
std::unique_ptr<CifConditionNode> CifBuildConditionTree(const ReVarCifArray<CifJoinCondition>& conditions,
                                                        std::uint32_t start = 0);
