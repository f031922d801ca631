/*
 * Edits a table held as separate columns of values: finds columns by name, adds constant ones,
 * fills or reports mandatory values, splits uncertainties off numbers and folds rows with equal
 * keys. A row is only an index shared by the columns, and columns may differ in length, so the
 * methods compare an index with a column's own count before reading it. Column lookup by name
 * underlies most of the steps, and problems in the data go as messages to a data block passed in
 * by the caller. Row folding turns key values into one text per row, looks that text up in a hash
 * index, merges values into the row found, and only then removes the folded rows in a single pass.
 */
#include "cif/CifCategory.h"

#include "cif/CifDataBlock.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

// Takes the longest column, so a row index below this count can still lie past the end of a
// shorter one.
std::uint32_t CifCategory::GetRowCount() const
{
    std::uint32_t rows = 0;
    for (const CifDataItem& item : items)
        rows = std::max(rows, item.ValueCount());
    return rows;
}

// Two passes, so that an exact name wins over the structured fallback wherever the two stand.
// "matrix[1][2]" first looks for an item of just that name; only then is it cut at the first
// bracket to "matrix", which matches only an item whose definition has a structureCount above 1.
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

// "_cell.length_a" loses its underscore, the dot is then at position 4, and the four characters
// before it give "cell". A name without a dot is taken whole.
void CifCategory::SetNameFromItemName(std::string_view itemName)
{
    if (!itemName.empty() && itemName.front() == '_')
        itemName.remove_prefix(1);
    const std::size_t dot = itemName.find('.');
    name = CifString(dot == std::string_view::npos ? itemName : itemName.substr(0, dot));
}

void CifCategory::AddConstant(const CifDataBlock* dictionary, std::string_view itemName, const CifItemValue& value)
{
    // FindItem may answer "matrix[1]" with the structured item "matrix". The second comparison
    // lets only an item of exactly this name stop the addition.
    if (FindItem(itemName) >= 0 && items[std::uint32_t(FindItem(itemName))].itemName.EqualsNoCase(itemName))
        return;
    CifDataItem item;
    item.SetName(name.View(), itemName, std::string_view());
    if (dictionary)
        dictionary->ApplyNameAttributes(item);
    // Counted before the new item joins, so the column gets the length of the present table. In a
    // category without items that is 0, and the item is added with no values.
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

void CifCategory::ApplyMandatoryCode(const CifDataBlock& dictionary, CifDataBlock& messages,
                                     std::string_view placeholder, const char* value, int line)
{
    // A nonzero result means that the placeholder stands for no item in this category, so there is
    // nothing to check.
    std::string implied;
    if (dictionary.GetImplicitItemName(name.View(), placeholder, implied) != 0)
        return;
    const std::string full = CifLower("_" + name.Str() + "." + implied);
    std::string code;
    if (dictionary.GetMandatoryCode(full, code) != 0 || CifEqualNoCase(code, "no"))
        return;
    // Only an item of exactly the implied name counts as existing; a structured item found through
    // the bracket fallback is treated as absent.
    int existing = FindItem(implied);
    if (existing >= 0 && !items[std::uint32_t(existing)].itemName.EqualsNoCase(implied))
        existing = -1;
    // A missing column is created whole with the value. In an existing one, unknown values are
    // replaced, present ones stay, and values in another state are kept and reported. The loop
    // runs to the item's own count, so a column shorter than the table is not lengthened.
    if (CifEqualNoCase(code, "implicit")) {
        if (existing < 0) {
            AddConstantItem(&dictionary, implied, value);
            return;
        }
        CifItemValue text;
        text.SetFromToken(kCifText, 0, value);
        CifDataItem& item = items[std::uint32_t(existing)];
        for (std::uint32_t r = 0; r < item.ValueCount(); ++r) {
            const int state = item.values[r].GetState();
            if (state == kCifUnknown)
                item.SetValue(r, &text, 0);
            else if (state != kCifValuePresent)
                messages.AddMessage(CifDataBlock::kWarning, line,
                                    "Value for implicit mandatory item '" + full + "' specified as n.a.");
        }
    } else if (CifEqualNoCase(code, "yes")) {
        // Nothing is filled in for "yes": a missing column gives one error, while an existing one
        // is judged value by value, with a warning for inapplicable and an error for other values
        // that are not present.
        if (existing < 0) {
            messages.AddMessage(CifDataBlock::kError, line, "Value for mandatory item '" + full + "' is missing");
            return;
        }
        const CifDataItem& item = items[std::uint32_t(existing)];
        for (std::uint32_t r = 0; r < item.ValueCount(); ++r) {
            const int state = item.values[r].GetState();
            if (state == kCifInapplicable)
                messages.AddMessage(CifDataBlock::kWarning, line,
                                    "Value for mandatory item '" + full + "' specified as n.a.");
            else if (state != kCifValuePresent)
                messages.AddMessage(CifDataBlock::kError, line, "Value for mandatory item '" + full + "' is missing");
        }
    } else {
        messages.AddMessage(CifDataBlock::kWarning, line,
                            "Mandatory value '" + code + "' of data item '" + full + "' is not recognized");
    }
}

// The name and index stay, so the category can be filled again under the same name.
void CifCategory::Clear()
{
    items.RemoveAll();
    keyNames.RemoveAll();
}

void CifCategory::SplitAssociatedEsd(const CifDataBlock* dictionary, CifDataBlock& messages, std::string_view esdName,
                                     int item)
{
    // An index outside the items, such as the -1 of a failed FindItem, ends the call without a
    // message.
    if (item < 0 || std::uint32_t(item) >= items.Count())
        return;
    const int type = items[std::uint32_t(item)].definition.valueType;
    if (type != kCifInteger && type != kCifReal)
        return;
    // The esd item is matched by its full name, not by the bare item name that FindItem compares.
    int target = -1;
    for (std::uint32_t i = 0; i < items.Count(); ++i)
        if (items[i].FullName().EqualsNoCase(esdName)) {
            target = int(i);
            break;
        }
    const bool create = target < 0;
    // Most numbers carry no uncertainty: a new item is made only for one that does.
    if (create) {
        bool anyWritten = false;
        for (const CifItemValue& v : items[std::uint32_t(item)].values) {
            const std::string& text = v.Text().Str();
            const std::size_t open = text.find('(');
            // Only a parenthesis directly followed by a digit counts as an uncertainty: "1.234(5)"
            // does, "1.234" and "1.2(x)" do not. The filling loop below applies the same test, and
            // the two must stay in step.
            if (open != std::string::npos && open + 1 < text.size() && text[open + 1] >= '0' && text[open + 1] <= '9') {
                anyWritten = true;
                break;
            }
        }
        if (!anyWritten)
            return;
    }
    // The new item is built outside the items and inserted last. Inserting it now would shift the
    // items while the references to the number and esd columns are in use.
    CifDataItem created;
    if (create) {
        created.SetName(esdName, std::string_view());
        if (dictionary)
            dictionary->ApplyNameAttributes(created);
        // One value is made for each value of the number column, so that both columns share row
        // indices from the start.
        const std::uint32_t rows = items[std::uint32_t(item)].ValueCount();
        created.values.Reserve(rows);
        for (std::uint32_t r = 0; r < rows; ++r)
            created.values.Append(CifItemValue(created.definition.valueType, 1, created.definition.CaseSensitive()));
    }
    CifDataItem& esd = create ? created : items[std::uint32_t(target)];
    const CifDataItem& numbers = items[std::uint32_t(item)];
    bool any = false;
    // Stops at the shorter column. An existing esd item with fewer values than the number column
    // is not extended.
    for (std::uint32_t r = 0; r < numbers.ValueCount() && r < esd.ValueCount(); ++r) {
        const std::string& text = numbers.values[r].Text().Str();
        const std::size_t open = text.find('(');
        if (open == std::string::npos || open + 1 >= text.size() || text[open + 1] < '0' || text[open + 1] > '9')
            continue;
        // For "1.234(5)" the parentheses are at 5 and 7, so one character from position 6 is
        // taken, "5". Without a closing parenthesis the rest of the text is taken. The number's
        // own text is only read here.
        const std::size_t close = text.find(')', open + 1);
        CifString uncertainty(text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
        uncertainty.Strip();
        if (uncertainty.IsEmpty())
            continue;
        CifItemValue& v = esd.values[r];
        // A present esd value wins over the one in parentheses, which is then only named in the
        // warning.
        if (v.GetState() != kCifValuePresent) {
            v.SetFromToken(esd.definition.valueType, 0, uncertainty.c_str());
            any = true;
        } else {
            messages.AddMessage(CifDataBlock::kWarning, -1,
                                "Duplicate Values '" + v.Text().Str() + "' and '" + uncertainty.Str() + "' of item '" +
                                    esd.FullName().Str() + "'");
        }
    }
    // The insertion moves later items up by one, so indices above item that a caller holds from
    // before the call no longer fit.
    if (create && any)
        items.InsertMoved(std::uint32_t(item) + 1, std::move(created));
}

namespace {

// The key of a row as one text (lengths keep the parts apart); false when a key
// item has no value in that row.
bool RowKey(const CifCategory& c, const std::vector<int>& keyItems, std::uint32_t row, std::string& out)
{
    // The caller reuses one string for all rows, so the previous key must go first.
    out.clear();
    for (const int k : keyItems) {
        const CifDataItem& item = c.items[std::uint32_t(k)];
        // A key column too short for this row leaves the row without a key, and the caller then
        // neither indexes nor folds it.
        if (row >= item.ValueCount())
            return false;
        const std::string& text = item.values[row].Text().Str();
        // The length prefix keeps different splits apart: "ab" and "c" give "2:ab1:c", while "a"
        // and "bc" give "1:a2:bc".
        out += std::to_string(text.size());
        out += ':';
        // Case folding follows each key item's definition and touches only the letters A to Z;
        // other bytes are compared as they are.
        if (item.definition.CaseSensitive())
            out += text;
        else
            for (const char ch : text)
                out += ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch;
    }
    return true;
}

// Row numbers by key text, the first row of each key kept: open addressing over
// the rows, so that a category of a million rows costs no allocation per row.
class CifRowKeyIndex {
public:
    // The slot count is a power of two, because probing wraps with a mask, and at least twice the
    // expected rows. For 100 rows it doubles from 16 to 256.
    explicit CifRowKeyIndex(std::size_t expected)
    {
        std::size_t n = 16;
        while (n < 2 * expected)
            n <<= 1;
        fSlots.assign(n, kEmpty);
        fTexts.reserve(expected);
        fRows.reserve(expected);
    }
    // The row stored under key, or -1.
    std::int64_t Find(const std::string& key) const
    {
        // Linear probing ends at an empty slot, and one is always there because Insert keeps the
        // table at most half full.
        for (std::size_t s = Start(key);; s = (s + 1) & (fSlots.size() - 1)) {
            const std::uint32_t k = fSlots[s];
            if (k == kEmpty)
                return -1;
            if (fTexts[k] == key)
                return fRows[k];
        }
    }
    // Stores row under key unless the key is stored already.
    void Insert(const std::string& key, std::uint32_t row)
    {
        // Checked before the search, with the new entry counted in: 16 slots take 8 keys, and an
        // insertion after that doubles them first.
        if (2 * (fTexts.size() + 1) > fSlots.size())
            Grow();
        std::size_t s = Start(key);
        for (; fSlots[s] != kEmpty; s = (s + 1) & (fSlots.size() - 1))
            if (fTexts[fSlots[s]] == key)
                return;
        // A slot holds the position in fTexts and fRows, not the row itself, so both vectors must
        // grow together.
        fSlots[s] = std::uint32_t(fTexts.size());
        fTexts.push_back(key);
        fRows.push_back(row);
    }

private:
    // Marks a free slot, and so can never serve as a position in fTexts.
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    std::size_t Start(const std::string& key) const { return std::hash<std::string>()(key) & (fSlots.size() - 1); }
    void Grow()
    {
        // Resizing changes the mask and with it the start slots, so the table is emptied and
        // refilled from fTexts. Those texts are distinct, so no comparison is needed.
        fSlots.assign(fSlots.size() * 2, kEmpty);
        for (std::uint32_t k = 0; k < fTexts.size(); ++k) {
            std::size_t s = Start(fTexts[k]);
            while (fSlots[s] != kEmpty)
                s = (s + 1) & (fSlots.size() - 1);
            fSlots[s] = k;
        }
    }

    TLargeVector<std::uint32_t> fSlots;
    TLargeVector<std::string> fTexts;
    TLargeVector<std::uint32_t> fRows;
};

// Ignores case even for items defined as case sensitive, unlike the row keys.
bool SameNoCase(const CifItemValue& a, const CifItemValue& b)
{
    return a.Text().EqualsNoCase(b.Text().View());
}

} // namespace

void CifCategory::MergeDuplicateRows(CifCategory& other, const ReVarCifArray<CifString>& keys, CifDataBlock& messages,
                                     int line)
{
    // Without keys every row would have the same empty key and fold into the first one.
    if (keys.IsEmpty() || items.IsEmpty() || other.items.IsEmpty())
        return;
    const bool self = &other == this;
    // All key columns are resolved in both categories before any value changes, so a missing key
    // item ends the call with one message and both tables as they were.
    std::vector<int> mine, theirs;
    for (const CifString& k : keys) {
        const int i = FindItem(k.View());
        if (i < 0) {
            messages.AddMessage(CifDataBlock::kError, line,
                                "Category key '_" + name.Str() + "." + k.Str() + "' is missing");
            return;
        }
        mine.push_back(i);
    }
    if (!self)
        for (const CifString& k : keys) {
            const int i = other.FindItem(k.View());
            if (i < 0) {
                messages.AddMessage(CifDataBlock::kError, line,
                                    "Category key value of item '_" + name.Str() + "." + k.Str() + "' is missing");
                return;
            }
            theirs.push_back(i);
        }
    else
        theirs = mine;
    // Item pairing, and which items are compared for conflicts.
    std::vector<int> partner(items.Count(), -1);
    for (std::uint32_t i = 0; i < items.Count(); ++i)
        partner[i] = self ? int(i) : other.FindItem(items[i].itemName.View());
    // Differences in these three bookkeeping names give no conflict warning, unless the other
    // category has just as many items as there are keys.
    const bool compareAll = other.items.Count() == keys.Count();
    auto compared = [&](std::uint32_t i) {
        const CifString& n = items[i].itemName;
        return compareAll || !(n.EqualsNoCase("datablock_id") || n.EqualsNoCase("file_offset") || n.EqualsNoCase("id"));
    };
    // Unknown key values are reported but do not stop the merge.
    for (std::uint32_t k = 0; k < keys.Count(); ++k) {
        const CifDataItem& item = items[std::uint32_t(mine[k])];
        for (std::uint32_t r = 0; r < item.ValueCount(); ++r)
            if (item.values[r].GetState() == kCifUnknown)
                messages.AddMessage(CifDataBlock::kError, line,
                                    "Category key value of item '_" + name.Str() + "." + keys[k].Str() + "' is missing");
    }
    // First row of each key in the other category (for itself: the rows kept so far).
    const std::uint32_t rows = GetRowCount();
    // For a merge into itself the index starts empty and is filled during the scan below, so a row
    // can only match an earlier one.
    CifRowKeyIndex first(self ? rows : other.GetRowCount());
    std::string key;
    if (!self)
        for (std::uint32_t d = 0, n = other.GetRowCount(); d < n; ++d)
            if (RowKey(other, theirs, d, key))
                first.Insert(key, d);
    std::vector<bool> remove(rows, false);
    // Rows of this category kept so far, for merging into an earlier row of itself.
    std::vector<std::uint32_t> keptIndex(rows, 0);
    for (std::uint32_t c = 0; c < rows; ++c) {
        if (!RowKey(*this, mine, c, key))
            continue;
        const std::int64_t found = first.Find(key);
        // In a self merge this row becomes the target for later rows with its key. Targets are
        // therefore never removed themselves: with equal keys in rows 0, 2 and 5, both 2 and 5
        // fold into 0.
        if (found < 0) {
            if (self)
                first.Insert(key, c);
            continue;
        }
        const std::uint32_t d = std::uint32_t(found);
        // Decides between one warning per key for rows that agree and warnings per differing item.
        // All paired items count here, the bookkeeping ones too, but only where both values are
        // present.
        bool agree = true;
        for (std::uint32_t i = 0; i < items.Count() && agree; ++i) {
            if (partner[i] < 0)
                continue;
            const CifDataItem& a = items[i];
            const CifDataItem& b = other.items[std::uint32_t(partner[i])];
            if (c < a.ValueCount() && d < b.ValueCount() && a.values[c].GetState() == kCifValuePresent &&
                b.values[d].GetState() == kCifValuePresent && !SameNoCase(a.values[c], b.values[d]))
                agree = false;
        }
        if (agree)
            for (std::uint32_t k = 0; k < keys.Count(); ++k)
                messages.AddMessage(CifDataBlock::kWarning, line,
                                    "Duplicate key values '" + items[std::uint32_t(mine[k])].values[c].Text().Str() +
                                        "' of item '" + keys[k].Str() + "' are detected");
        // Rows that differ are folded as well: the value in the target row stays and the later one
        // is lost after its warning.
        for (std::uint32_t i = 0; i < items.Count(); ++i) {
            if (partner[i] < 0)
                continue;
            CifDataItem& a = items[i];
            CifDataItem& b = other.items[std::uint32_t(partner[i])];
            if (c >= a.ValueCount() || d >= b.ValueCount())
                continue;
            const bool presentHere = a.values[c].GetState() == kCifValuePresent;
            const bool presentThere = b.values[d].GetState() == kCifValuePresent;
            if (compared(i) && presentHere && presentThere && !SameNoCase(a.values[c], b.values[d]))
                messages.AddMessage(CifDataBlock::kWarning, line,
                                    "Duplicate key values '" + a.values[c].Text().Str() + "' of item '" +
                                        a.FullName().Str() + "' are detected");
            // Filled at once, so a third row with the same key is compared with the completed
            // target row.
            if (presentHere && !presentThere)
                b.values[d] = a.values[c];
        }
        // Only marked here, because removing the row now would shift the indices that the scan and
        // the key index rely on.
        remove[c] = true;
    }
    // The folded rows leave every paired item (later rows move up).
    if (std::find(remove.begin(), remove.end(), true) == remove.end())
        return;
    // Rebuilding each column once keeps the cost linear, however many rows were folded.
    for (std::uint32_t i = 0; i < items.Count(); ++i) {
        if (partner[i] < 0)
            continue;
        CifDataItem& a = items[i];
        ReVarCifArray<CifItemValue> kept;
        kept.Reserve(a.ValueCount());
        for (std::uint32_t r = 0; r < a.ValueCount(); ++r)
            if (r >= rows || !remove[r])
                kept.Append(std::move(a.values[r]));
        a.values = std::move(kept);
    }
}

// Each column is filtered by the same row numbers, which keeps the remaining rows aligned. With
// keep {true, false}, a column of three values retains its values 0 and 2.
void CifCategory::KeepRows(const std::vector<bool>& keep)
{
    for (CifDataItem& item : items) {
        ReVarCifArray<CifItemValue> kept;
        kept.Reserve(item.ValueCount());
        for (std::uint32_t r = 0; r < item.ValueCount(); ++r)
            if (r >= keep.size() || keep[r])
                kept.Append(std::move(item.values[r]));
        item.values = std::move(kept);
    }
}
