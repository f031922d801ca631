// Folding rows that repeat a category's key, for a dictionary that checks
// itself. Rows are grouped through a hash of their key texts, so a category of
// n rows costs O(n) instead of comparing every pair.
#include "cif/CifDataBlock.h"

#include <string>
#include <unordered_map>

void CifDataBlock::DeleteDuplicateRows()
{
    Progress("Deleting duplicate rows ");
    for (CifCategory& c : categories) {
        if (c.keyNames.IsEmpty())
            continue;
        std::vector<const CifDataItem*> keyItems;
        bool ownKeyFound = false;
        for (const CifString& key : c.keyNames) {
            const bool own = key.View() != "datablock_id";
            for (const CifDataItem& item : c.items)
                if (item.itemName.View() == key.View()) {
                    keyItems.push_back(&item);
                    ownKeyFound = ownKeyFound || own;
                    break;
                }
        }
        // The block id is the same in every row: without an item of the
        // category's own key every row would look alike, so the category is
        // left whole rather than folded into one row.
        if (!ownKeyFound)
            continue;

        const std::uint32_t rows = c.GetRowCount();
        std::unordered_map<std::string, std::uint32_t> firstRow;
        std::vector<bool> keep(rows, true);
        for (std::uint32_t r = 0; r < rows; ++r) {
            std::string key;
            for (const CifDataItem* item : keyItems) {
                if (r < item->ValueCount())
                    key += CifLower(item->values[r].Text().View());
                key.push_back('\0');
            }
            const auto [it, fresh] = firstRow.try_emplace(std::move(key), r);
            if (fresh)
                continue;
            keep[r] = false;
            const std::uint32_t j = it->second;
            for (CifDataItem& item : c.items)
                if (r < item.ValueCount() && j < item.ValueCount() &&
                    item.values[j].GetState() != kCifValuePresent && item.values[r].GetState() == kCifValuePresent)
                    item.values[j] = item.values[r];
        }
        c.KeepRows(keep);
    }
}
