// Checks of one value against the dictionary: the construct (regular expression)
// of its type, the enumeration list and the ranges of the item or its ancestors.
// Constructs are compiled once per dictionary row and ancestors, enumerations and
// ranges looked up by hash: one check costs no scan of the dictionary.
#include "cif/CifDataBlock.h"
#include "cif/CifDictionaryLookups.h"

#include <cstdio>

namespace {

// The list is worked out once per name and kept under the lower-cased name, so spellings that
// differ in case share one entry. The cache is filled through a const_cast: a check on a const
// dictionary still changes its lookups.
const std::vector<std::string>& AncestorsOf(const CifDataBlock& dictionary, const CifDictionaryLookups& L,
                                            const std::string& fullName)
{
    auto& cache = const_cast<CifDictionaryLookups&>(L).ancestors;
    const std::string key = CifLower(fullName);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, dictionary.GetAncestorNames(fullName)).first;
    return it->second;
}

// Rows of a table that apply to an item: its own name exactly, or an ancestor's without case.
template <class Row, class Visit>
bool VisitApplying(const std::unordered_map<std::string, std::vector<Row>>& table, const std::string& fullName,
                   const std::vector<std::string>& ancestors, Visit visit)
{
    // Tells "no row applies" from "rows apply but none accepts": the first passes, the second
    // fails. One accepting row is enough, whether it belongs to the item or to an ancestor.
    bool applied = false;
    // The search key is lower-cased, so rows whose names differ only in case can come back
    // together; the exact comparison below then skips the item's own rows spelled otherwise, and
    // they do not count as applying.
    const auto own = table.find(CifLower(fullName));
    if (own != table.end())
        for (const Row& r : own->second)
            if (r.name == fullName) {
                applied = true;
                if (visit(r))
                    return true;
            }
    for (const std::string& a : ancestors) {
        const auto rows = table.find(CifLower(a));
        if (rows == table.end())
            continue;
        for (const Row& r : rows->second) {
            applied = true;
            if (visit(r))
                return true;
        }
    }
    if (!applied)
        return true;
    return false;
}

} // namespace

// Returns 0 when found, which here means success although kCifFailed has the same value. On
// kCifNoCategory or kCifNoItem the out pointer is left untouched.
int CifDataBlock::LocateItem(int category, int item, const CifDataItem** out) const
{
    if (category < 0 || std::uint32_t(category) >= categories.Count())
        return kCifNoCategory;
    const CifCategory& c = categories[std::uint32_t(category)];
    if (item < 0 || std::uint32_t(item) >= c.items.Count())
        return kCifNoItem;
    *out = &c.items[std::uint32_t(item)];
    return 0;
}

// Returns kCifOk, kCifFailed for a value that misses the pattern or a pattern that does not
// compile, or the code from LocateItem. The value itself is not changed; CheckItemValue turns
// kCifFailed into a state.
int CifDataBlock::CheckConstruct(const CifDataBlock& dictionary, const CifItemValue& value, int category, int item,
                                 int line)
{
    const CifDataItem* located = nullptr;
    if (const int where = LocateItem(category, item, &located))
        return where;
    const CifDataItem& d = *located;
    const int n = d.definition.typeIndex;
    // An unknown type is reported but passes, since there is no pattern to hold the value against.
    if (n < 0 || std::uint32_t(n) >= dictionary.constructList.Count()) {
        std::string m = "item_type.code  for item '" + d.FullName().Str();
        if (d.alias && !d.alias->aliasName.IsEmpty())
            m += "' aliasname '" + d.alias->aliasName.Str();
        AddMessage(kError, line, m + "' is not recognized");
        return kCifOk;
    }
    const CifString& construct = dictionary.constructList[std::uint32_t(n)];
    if (construct.IsEmpty())
        return kCifOk;   // a "?" construct: no pattern to meet
    auto& compiled = const_cast<CifDictionaryLookups&>(dictionary.Lookups()).compiled;
    auto it = compiled.find(n);
    // A pattern that fails to compile is kept too, with its error text, so it is not compiled
    // again; each value checked against it still fails and adds a message.
    if (it == compiled.end()) {
        auto entry = std::make_unique<CifDictionaryLookups::Compiled>();
        const int code = regcomp(&entry->expression, construct.c_str(), REG_EXTENDED);
        entry->ok = code == 0;
        if (!entry->ok) {
            char text[256];
            regerror(code, &entry->expression, text, sizeof text);
            entry->error = text;
        }
        it = compiled.emplace(n, std::move(entry)).first;
    }
    if (!it->second->ok) {
        // The message goes to the dictionary block, which owns the bad pattern, while messages
        // about values go to this block.
        const_cast<CifDataBlock&>(dictionary).AddMessage(kError, line,
                                                         "Regular expression compilation error '" + it->second->error +
                                                             "' category item_type_list row " + std::to_string(n));
        return kCifFailed;
    }
    const std::string& text = value.Text().Str();
    regmatch_t match[1];
    const int found = regexec(&it->second->expression, text.c_str(), 1, match, 0);
    // regexec accepts a match anywhere in the text, so the match must also start at 0 and end at
    // the last character. With [0-9]+ the text "12a" matches from 0 to 2, but its size is 3, so it
    // fails.
    if (found == 0 && match[0].rm_so == 0 && std::size_t(match[0].rm_eo) == text.size())
        return kCifOk;
    // For a match that starts at 0 this is the position of the first character not covered: 2 for
    // "12a", and the message then shows 'a'. With no match, the code REG_NOMATCH is used instead.
    const std::size_t k = found == 0 ? std::size_t(match[0].rm_eo - match[0].rm_so) : std::size_t(REG_NOMATCH);
    std::string m = "Value '" + text + "' of item '" + d.FullName().Str() + "' does not match regular expression " +
                    construct.Str() + " " + std::to_string(k);
    // The character at k only when the text has one.
    if (k < text.size())
        m += std::string(" '") + text[k] + "'";
    AddMessage(kError, line, m);
    return kCifFailed;
}

// The value passes when the dictionary has no enumerations, when no row applies to the item or its
// ancestors, or when one applicable row equals it. An index outside the block fails without a
// message.
int CifDataBlock::CheckEnumeration(const CifDataBlock& dictionary, const CifItemValue& value, int category, int item,
                                   int line)
{
    const CifDataItem* located = nullptr;
    if (LocateItem(category, item, &located))
        return kCifFailed;
    const CifDictionaryLookups& L = dictionary.Lookups();
    if (!L.hasEnumerations)
        return kCifOk;
    const CifDataItem& d = *located;
    const std::string full = d.FullName().Str();
    CifString compared = value.Text();
    // Blanks, tabs and newlines are left out of the comparison, so "a b" matches the entry "ab".
    // ReplaceNullValues strips the values of item_enumeration in the same way.
    compared.Strip();
    const bool caseFree = !d.definition.CaseSensitive();
    const bool passed = VisitApplying(L.enumerations, full, AncestorsOf(dictionary, L, full),
                                      [&](const CifDictionaryLookups::EnumerationRow& r) {
                                          // A row that is not readable accepts nothing but still
                                          // counts as applying, so an item with only such rows
                                          // fails.
                                          return r.readable && (r.value == compared.Str() ||
                                                                (caseFree && compared.EqualsNoCase(r.value)));
                                      });
    if (passed)
        return kCifOk;
    AddMessage(kError, line, "Value '" + value.Text().Str() + "' of item '" + full + "' is not in enumeration list");
    return kCifFailed;
}

int CifDataBlock::CheckRange(const CifDataBlock& dictionary, double x, int category, int item, int line)
{
    const CifDataItem* located = nullptr;
    if (LocateItem(category, item, &located))
        return kCifFailed;
    const CifDictionaryLookups& L = dictionary.Lookups();
    if (!L.hasRanges)
        return kCifOk;
    const std::string full = located->FullName().Str();
    const bool passed =
        VisitApplying(L.ranges, full, AncestorsOf(dictionary, L, full), [x](const CifDictionaryLookups::RangeRow& r) {
            // Bounds are exclusive, and a row with equal bounds admits just that number. A closed
            // range 0 to 10 therefore takes the rows (0, 0), (0, 10) and (10, 10): x = 10 fails
            // the second row and passes by the third.
            if (r.hasMinimum && r.hasMaximum)
                return (r.minimum == r.maximum && x == r.minimum) || (r.minimum < x && x < r.maximum);
            if (r.hasMinimum)
                return x > r.minimum;
            if (r.hasMaximum)
                return x < r.maximum;
            return false;
        });
    if (passed)
        return kCifOk;
    CifString number;
    number.AppendReal(x);
    AddMessage(kError, line, "Value '" + number.Str() + "' of item '" + full + "' is out of item range");
    return kCifFailed;
}

// Runs the checks in the order construct, parent, then enumeration or range, and stops at the
// first failure, so the state names that one. Row -1 asks for all of them; with a real row the
// parent check is skipped, and the construct check too when the dictionary is this block itself.
// "?" and "." pass unchecked.
int CifDataBlock::CheckItemValue(const CifDataBlock& dictionary, CifItemValue& value, int category, int item, int row,
                                 int line)
{
    const int state = value.GetState();
    if (state == kCifUnknown || state == kCifInapplicable)
        return kCifOk;
    // A new state sets every flag: the failed check's bit is cleared after it.
    if (row == -1 || &dictionary != this) {
        const int r = CheckConstruct(dictionary, value, category, item, line);
        if (r == kCifFailed) {
            value.SetState(kCifBadConstruct);
            value.ClearFlag(2);
            return kCifFailed;
        }
        // A location code such as kCifNoItem says nothing about the value, so it is returned with
        // state and flags unchanged.
        if (r != kCifOk)
            return r;
    }
    if (row == -1) {
        const int r = CheckParentValue(value, category, item);
        if (r == kCifFailed) {
            value.SetState(kCifNotInParent);
            value.ClearFlag(8);
            return kCifFailed;
        }
        if (r != kCifOk)
            return r;
    }
    // With a real row and this block as its own dictionary, no step above has tested the indexes.
    // StoreValue tests them before calling, and CheckCategoryValues loops only over existing
    // items.
    const int type = categories[std::uint32_t(category)].items[std::uint32_t(item)].definition.valueType;
    if (type == kCifText) {
        if (CheckEnumeration(dictionary, value, category, item, line) == kCifOk)
            return kCifOk;
        value.SetState(kCifNotInEnumeration);
        // Enumeration and range failures clear the same bit, taking the flags from 15 to 11; the
        // state, 10005 or 10006, tells them apart.
        value.ClearFlag(4);
        return kCifFailed;
    }
    // The item's definition chose the range check, but the value may be of another type; Number
    // then reads the number from its text.
    const double x = value.Type() == kCifInteger ? double(value.Integer()) : value.Number();
    if (CheckRange(dictionary, x, category, item, line) == kCifOk)
        return kCifOk;
    value.SetState(kCifOutOfRange);
    value.ClearFlag(4);
    return kCifFailed;
}

// Checks the values in place and ignores the results: the outcome is left in each value's state
// and flags. With onItsOwn set, row -1 is passed and the parent check runs as well.
void CifDataBlock::CheckCategoryValues(const CifDataBlock& dictionary, int category, bool onItsOwn, int line)
{
    if (category < 0 || std::uint32_t(category) >= categories.Count())
        return;
    CifCategory& c = categories[std::uint32_t(category)];
    for (std::uint32_t i = 0; i < c.items.Count(); ++i)
        for (std::uint32_t r = 0; r < c.items[i].ValueCount(); ++r)
            CheckItemValue(dictionary, c.items[i].values[r], category, int(i), onItsOwn ? -1 : int(r), line);
}

namespace {

// A "?" or "." takes the default (with the default's own state).
void TakeDefault(CifItemValue& value, int type, const CifItemValue& fallback)
{
    // A value that failed a check keeps its state and text, so a default never hides a failure.
    const int state = value.GetState();
    if (state != kCifUnknown && state != kCifInapplicable)
        return;
    // The default's state serves as the qualifier: a default of "." turns a "?" into ".".
    value.SetFromToken(type, fallback.GetState(), fallback.Text().c_str(), fallback.Text().Length());
}

} // namespace

// Takes the value by copy, so the check marks the copy that is then inserted and the caller's
// value stays as it was. A value that fails its check is still stored, with the failure as its
// state.
int CifDataBlock::StoreValue(const CifDataBlock& dictionary, CifItemValue value, int category, int item,
                             std::int64_t row, bool check, int line)
{
    if (category < 0 || std::uint32_t(category) >= categories.Count())
        return kCifNoCategory;
    CifCategory& c = categories[std::uint32_t(category)];
    if (item < 0 || std::uint32_t(item) >= c.items.Count())
        return kCifNoItem;
    if (check)
        CheckItemValue(dictionary, value, category, item, int(row), line);
    CifDataItem& target = c.items[std::uint32_t(item)];
    // Line -1 asks for defaults. This runs after the check, so a default taken here is not itself
    // checked.
    if (line == -1 && target.definition.defaultValue)
        TakeDefault(value, value.Type(), *target.definition.defaultValue);
    const int state = value.GetState();
    // The caller gets the insertion result for a present, "?" or "." value and the failure code,
    // such as 10006, for a bad one.
    const int inserted = target.InsertValue(row, &value);
    // A row outside the item is reported as such, whatever the value's state.
    return state <= kCifInapplicable || inserted == kCifNoValue ? inserted : state;
}

void CifDataBlock::ReplaceNullValues(const CifDataBlock& dictionary)
{
    CheckParentsAndChildren();
    Progress("Replacing null values with default values");
    for (CifCategory& c : categories)
        for (CifDataItem& item : c.items) {
            // The definition is looked up in the given dictionary, not in the item's own copy;
            // items it does not define, or defines without a default, are left alone.
            const int d = dictionary.FindDefinition(item.FullName().View());
            if (d < 0 || !dictionary.nameAttributes[std::uint32_t(d)].defaultValue)
                continue;
            const CifItemValue& fallback = *dictionary.nameAttributes[std::uint32_t(d)].defaultValue;
            for (CifItemValue& v : item.values)
                TakeDefault(v, item.definition.valueType, fallback);
        }
    // The second part concerns only a block that has an item_enumeration category with a "value"
    // item; any other block is finished here.
    const int e = FindCategory("item_enumeration");
    if (e < 0)
        return;
    CifCategory& enumeration = categories[std::uint32_t(e)];
    const int valueItem = enumeration.FindItem("value");
    if (valueItem < 0)
        return;
    CifDataItem& values = enumeration.items[std::uint32_t(valueItem)];
    for (CifItemValue& v : values.values) {
        if (v.GetState() != kCifValuePresent || v.Type() != kCifText)
            continue;
        // Stripping works on a copy and goes back through SetFromToken, so that the kept text and
        // the typed value are set together. Qualifier 0 keeps the value a present text.
        CifString stripped = v.Text();
        stripped.Strip();
        v.SetFromToken(kCifText, 0, stripped.c_str(), stripped.Length());
    }
}
