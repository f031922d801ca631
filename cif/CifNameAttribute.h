#pragma once
// One item definition of a dictionary (its name attributes): value type, case
// rule, structure, type row, aliases and default value. A dictionary block keeps
// them sorted by full name without regard to case; every CifDataItem starts with
// a copy of its definition.
#include "cif/CifArray.h"
#include "cif/CifItemRecords.h"
#include "cif/CifItemValue.h"

#include <memory>

class CifNameAttribute {
public:
    CifNameAttribute() = default;
    CifNameAttribute(const CifNameAttribute& other) { *this = other; }
    CifNameAttribute(CifNameAttribute&&) noexcept = default;
    CifNameAttribute& operator=(const CifNameAttribute& other);
    CifNameAttribute& operator=(CifNameAttribute&&) noexcept = default;
    void Clear();

    bool CaseSensitive() const { return flags & 1u; }

    CifString fullName;
    CifString typeCode;
    CifString primitiveCode;
    std::uint32_t flags = 1;
    std::int32_t valueType = kCifText;
    std::int32_t structureCount = 1;
    std::int32_t dimension = 1;
    std::int32_t indexCount = 1;
    std::int32_t organisation = 0;
    std::int32_t typeIndex = -1;
    std::int32_t fileOffset = 0;
    std::unique_ptr<ReVarCifArray<CifAlias>> aliases;
    std::unique_ptr<CifItemValue> defaultValue;
};
