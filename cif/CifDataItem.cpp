/*
 * Keeps one column of values together with its name, definition and links. Values go in by
 * position and are stored even when their type differs from the definition's; the returned code
 * tells the caller. Null pointers and positions outside the column give kCifNoValue and change
 * nothing. An item knows nothing of its neighbours, so a caller that inserts or removes a row must
 * do the same in the category's other items.
 */
#include "cif/CifDataItem.h"

#include <cstring>

CifDataItem::CifDataItem(const CifDataItem& other)
{
    CopyFrom(other);
}

CifDataItem& CifDataItem::operator=(const CifDataItem& other)
{
    // Clear would otherwise empty the source of a self-assignment.
    if (this != &other) {
        Clear();
        CopyFrom(other);
    }
    return *this;
}

void CifDataItem::CopyFrom(const CifDataItem& other)
{
    CopyAttributes(other);
    values = other.values;
    parents = other.parents;
    children = other.children;
    dependents = other.dependents;
    related = other.related;
}

void CifDataItem::Clear()
{
    definition.Clear();
    itemName.Clear();
    alias.reset();
    values.RemoveAll();
    parents.RemoveAll();
    children.RemoveAll();
    dependents.RemoveAll();
    related.RemoveAll();
}

// Leaves values and links alone, which lets StoreCategory start a new column with the same
// identity but its own rows. The alias is duplicated because each item owns its own.
void CifDataItem::CopyAttributes(const CifDataItem& source)
{
    itemName = source.itemName;
    if (source.alias)
        alias = std::make_unique<CifAlias>(*source.alias);
    else
        alias.reset();
    definition = source.definition;
}

// Category "Cell" and name "Length_A" give the full name "_cell.length_a", while itemName keeps
// "Length_A" as written. The alias object is made even when writtenName is empty.
void CifDataItem::SetName(std::string_view category, std::string_view name, std::string_view writtenName)
{
    std::string full;
    full.reserve(category.size() + name.size() + 2);
    full += '_';
    full += category;
    full += '.';
    full += name;
    definition.fullName = CifString(std::move(full));
    definition.fullName.ToLower();
    itemName = CifString(name);
    alias = std::make_unique<CifAlias>();
    if (!writtenName.empty())
        alias->aliasName = CifString(writtenName);
}

void CifDataItem::SetName(std::string_view fullName, std::string_view writtenName)
{
    definition.fullName = CifString(fullName);
    definition.fullName.ToLower();
    // "_cell.length_a" gives "length_a"; "_cell_length_a" has no dot and is kept whole.
    const std::size_t dot = fullName.find('.');
    itemName = CifString(dot == std::string_view::npos ? fullName : fullName.substr(dot + 1));
    alias = std::make_unique<CifAlias>();
    if (!writtenName.empty())
        alias->aliasName = CifString(writtenName);
}

int CifDataItem::AddValue(const CifItemValue* value)
{
    if (!value)
        return kCifNoValue;
    values.Append(*value);
    return value->Type() == definition.valueType ? kCifOk : kCifTypeMismatch;
}

int CifDataItem::AddValue(CifItemValue&& value)
{
    // The type is compared before the move, after which value can no longer be relied on.
    const int result = value.Type() == definition.valueType ? kCifOk : kCifTypeMismatch;
    values.Append(std::move(value));
    return result;
}

int CifDataItem::InsertValue(std::int64_t position, const CifItemValue* value)
{
    // A position equal to the count is allowed and appends. The test is made on the 64-bit
    // position, before it is narrowed.
    if (!value || position < 0 || position > values.Count())
        return kCifNoValue;
    values.Insert(std::uint32_t(position), value, 1);
    return value->Type() == definition.valueType ? kCifOk : kCifTypeMismatch;
}

int CifDataItem::RemoveValue(std::uint32_t index)
{
    if (index >= values.Count())
        return kCifNoValue;
    values.Remove(index, 1);
    return kCifOk;
}

int CifDataItem::GetValueState(std::uint32_t index) const
{
    if (index >= values.Count())
        return kCifNoValue;
    return values[index].GetState();
}

// The result is the value's own state, so a present value that failed a check reports that
// failure. The pointer is into values and does not outlive a change to the array.
int CifDataItem::GetItemValue(std::uint32_t index, const CifItemValue** out) const
{
    if (index >= values.Count())
        return kCifNoValue;
    if (out)
        *out = &values[index];
    return values[index].GetState();
}

int CifDataItem::GetValueString(std::uint32_t index, const CifString** out, int k) const
{
    if (index >= values.Count())
        return kCifNoValue;
    return values[index].GetText(k, out);
}

int CifDataItem::SetValue(std::uint32_t index, const CifItemValue* value, std::uint32_t k)
{
    if (!value || index >= values.Count())
        return kCifNoValue;
    CifItemValue& target = values[index];
    // A single-valued item, or a value with as many elements as the definition asks for, replaces
    // the whole cell. Otherwise value is one element of the cell's list, and k says which.
    if (definition.structureCount == 1 || std::uint32_t(definition.structureCount) == value->Structure())
        return target.AssignIfSameType(*value);
    std::vector<CifItemValue>* list = target.List();
    if (!list)
        return kCifNoValue;
    if (k < list->size())
        return (*list)[k].AssignIfSameType(*value);
    // The list may grow only at its end. With a structureCount of 3 and 2 elements present, k = 1
    // replaces the second, k = 2 appends the third and k = 3 is refused.
    if (k == list->size() && k < std::uint32_t(definition.structureCount))
        return target.AppendElement(*value);
    return kCifNoValue;
}

// Sets the lowest flag bit and passes the setting to the values present now; a value added later
// does not get it from here.
void CifDataItem::SetCaseSensitive(bool on)
{
    definition.flags = on ? (definition.flags | 1u) : (definition.flags & ~1u);
    for (CifItemValue& v : values)
        v.SetCaseSensitive(on);
}

namespace {

int MakeItemName(std::string_view category, std::string_view item, CifString* out)
{
    // Built apart from out, so category or item may be a view of the string that out replaces.
    CifString s("_");
    s.Append(category);
    s.Append('.');
    s.Append(item);
    *out = std::move(s);
    return 1;
}

} // namespace

int CifMakeItemName(const char* category, const char* item, CifString* out)
{
    // Tested before the call because a null char pointer cannot be turned into a string_view.
    if (!category || !item || !out)
        return 0;
    return MakeItemName(category, item, out);
}

int CifMakeItemName(const CifString* category, const CifString* item, CifString* out)
{
    if (!category || !item || !out)
        return 0;
    return MakeItemName(category->View(), item->View(), out);
}
