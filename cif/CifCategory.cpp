#include "cif/CifCategory.h"

#include "cif/CifDataBlock.h"

#include <algorithm>

std::uint32_t CifCategory::GetRowCount() const
{
    std::uint32_t rows = 0;
    for (const CifDataItem& item : items)
        rows = std::max(rows, item.ValueCount());
    return rows;
}

int CifCategory::FindItem(std::string_view itemName) const
{
    for (std::uint32_t i = 0; i < items.Count(); ++i)
        if (items[i].itemName.EqualsNoCase(itemName))
            return int(i);
    const std::size_t bracket = itemName.find('[');
    if (bracket != std::string_view::npos) {
        const std::string_view bare = itemName.substr(0, bracket);
        for (std::uint32_t i = 0; i < items.Count(); ++i)
            if (items[i].definition.structureCount > 1 && items[i].itemName.EqualsNoCase(bare))
                return int(i);
    }
    return -1;
}

void CifCategory::SetNameFromItemName(std::string_view itemName)
{
    if (!itemName.empty() && itemName.front() == '_')
        itemName.remove_prefix(1);
    const std::size_t dot = itemName.find('.');
    name = CifString(dot == std::string_view::npos ? itemName : itemName.substr(0, dot));
}

void CifCategory::AddConstant(const CifDataBlock* dictionary, std::string_view itemName, const CifItemValue& value)
{
    if (FindItem(itemName) >= 0 && items[std::uint32_t(FindItem(itemName))].itemName.EqualsNoCase(itemName))
        return;
    CifDataItem item;
    item.SetName(name.View(), itemName, std::string_view());
    if (dictionary)
        dictionary->ApplyNameAttributes(item);
    const std::uint32_t rows = GetRowCount();
    item.values.Reserve(rows);
    for (std::uint32_t r = 0; r < rows; ++r)
        item.AddValue(&value);
    items.Append(std::move(item));
}

void CifCategory::AddConstantItem(const CifDataBlock* dictionary, std::string_view itemName, std::int32_t value)
{
    AddConstant(dictionary, itemName, CifItemValue(value));
}

void CifCategory::AddConstantItem(const CifDataBlock* dictionary, std::string_view itemName, const char* value)
{
    CifItemValue v;
    v.SetFromToken(kCifText, 0, value);
    AddConstant(dictionary, itemName, v);
}

void CifCategory::Clear()
{
    items.RemoveAll();
    keyNames.RemoveAll();
}

void CifCategory::SplitAssociatedEsd(const CifDataBlock* dictionary, CifDataBlock& messages, std::string_view esdName,
                                     int item)
{
    if (item < 0 || std::uint32_t(item) >= items.Count())
        return;
    const int type = items[std::uint32_t(item)].definition.valueType;
    if (type != kCifInteger && type != kCifReal)
        return;
    int target = -1;
    for (std::uint32_t i = 0; i < items.Count(); ++i)
        if (items[i].FullName().EqualsNoCase(esdName)) {
            target = int(i);
            break;
        }
    CifDataItem created;
    const bool create = target < 0;
    if (create) {
        created.SetName(esdName, std::string_view());
        if (dictionary)
            dictionary->ApplyNameAttributes(created);
        const std::uint32_t rows = items[std::uint32_t(item)].ValueCount();
        for (std::uint32_t r = 0; r < rows; ++r)
            created.values.Append(CifItemValue(created.definition.valueType, 1, created.definition.CaseSensitive()));
    }
    CifDataItem& esd = create ? created : items[std::uint32_t(target)];
    const CifDataItem& numbers = items[std::uint32_t(item)];
    bool any = false;
    for (std::uint32_t r = 0; r < numbers.ValueCount() && r < esd.ValueCount(); ++r) {
        const std::string& text = numbers.values[r].Text().Str();
        const std::size_t open = text.find('(');
        if (open == std::string::npos || open + 1 >= text.size() || text[open + 1] < '0' || text[open + 1] > '9')
            continue;
        const std::size_t close = text.find(')', open + 1);
        CifString uncertainty(text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
        uncertainty.Strip();
        if (uncertainty.IsEmpty())
            continue;
        CifItemValue& v = esd.values[r];
        if (v.GetState() != kCifValuePresent) {
            v.SetFromToken(esd.definition.valueType, 0, uncertainty.c_str());
            any = true;
        } else {
            messages.AddMessage(CifDataBlock::kWarning, -1,
                                "Duplicate Values '" + v.Text().Str() + "' and '" + uncertainty.Str() + "' of item '" +
                                    esd.FullName().Str() + "'");
        }
    }
    if (create && any)
        items.InsertMoved(std::uint32_t(item) + 1, std::move(created));
}
