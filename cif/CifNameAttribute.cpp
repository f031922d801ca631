/*
 * Copies and resets an item definition, duplicating the default value and the aliases so that a
 * copy never shares them with its source.
 */
#include "cif/CifNameAttribute.h"

CifNameAttribute& CifNameAttribute::operator=(const CifNameAttribute& other)
{
    if (this == &other)
        return *this;
    fileOffset = other.fileOffset;
    fullName = other.fullName;
    primitiveCode = other.primitiveCode;
    typeCode = other.typeCode;
    valueType = other.valueType;
    structureCount = other.structureCount;
    dimension = other.dimension;
    indexCount = other.indexCount;
    organisation = other.organisation;
    typeIndex = other.typeIndex;
    // Only the case bit is taken from the source; the other bits of the target stay as they were.
    flags = (flags & ~1u) | (other.flags & 1u);
    if (other.defaultValue)
        defaultValue = std::make_unique<CifItemValue>(*other.defaultValue);
    else
        defaultValue.reset();
    if (other.aliases)
        aliases = std::make_unique<ReVarCifArray<CifAlias>>(*other.aliases);
    else
        aliases.reset();
    return *this;
}

void CifNameAttribute::Clear()
{
    fullName.Clear();
    typeCode.Clear();
    primitiveCode.Clear();
    flags |= 1u;
    valueType = kCifText;
    structureCount = dimension = indexCount = 1;
    // No type row: CheckConstruct reports a negative index as an unrecognized type code.
    typeIndex = -1;
    defaultValue.reset();
    aliases.reset();
}
