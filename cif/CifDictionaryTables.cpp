// The dictionary side of a data block: item definitions built from the DDL
// categories (item, item_type, item_type_list, item_structure, item_default,
// item_aliases, item_linked), the look-ups by name and alias, and the frame
// placeholders resolved through item_linked and the mandatory codes.
#include "cif/CifDataBlock.h"
#include "cif/CifDictionaryLookups.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace {

// Null stands for three cases at once: no such column (a negative or too large item), no value, or
// a state other than kCifValuePresent such as "?" or ".". Callers can therefore pass a column
// found to be -1 and test the pointer alone.
const CifString* PresentText(const CifCategory& c, int item, std::uint32_t row)
{
    if (item < 0 || std::uint32_t(item) >= c.items.Count())
        return nullptr;
    const CifString* text = nullptr;
    if (c.items[std::uint32_t(item)].GetValueString(row, &text) != kCifValuePresent)
        return nullptr;
    return text;
}

// A missing category gives -1 for its columns too, so the constructor can look up a category and
// its columns in a row and test the columns afterwards.
int Column(const CifDataBlock& b, int category, const char* item)
{
    return category < 0 ? -1 : b.categories[std::uint32_t(category)].FindItem(item);
}

// Rows of a category by the lower-cased text of one column; the first row wins.
void IndexFirst(const CifDataBlock& b, int category, int column, std::unordered_map<std::string, int>& out)
{
    if (category < 0 || column < 0)
        return;
    const CifCategory& c = b.categories[std::uint32_t(category)];
    const std::uint32_t rows = c.items[std::uint32_t(column)].ValueCount();
    // emplace leaves an existing key alone, and rows are taken in rising order, so a name on rows
    // 3 and 9 maps to 3. Rows without a present text are left out of the index.
    for (std::uint32_t r = 0; r < rows; ++r)
        if (const CifString* t = PresentText(c, column, r))
            out.emplace(CifLower(t->View()), int(r));
}

// A code outside the five listed here counts as text, so a dictionary's own codes need no entry in
// this function.
int ValueTypeOfCode(std::string_view code)
{
    if (CifEqualNoCase(code, "int") || CifEqualNoCase(code, "integer"))
        return kCifInteger;
    if (CifEqualNoCase(code, "real") || CifEqualNoCase(code, "float") || CifEqualNoCase(code, "double"))
        return kCifReal;
    return kCifText;
}

} // namespace

// Goes through the DDL categories one after another. A category or column that is absent leaves
// its index at -1 and its map empty, which the readers below take as "nothing defined". The row
// and column numbers kept here hold only while the block's categories stay as they are; after a
// change ResetLookups must drop the object.
CifDictionaryLookups::CifDictionaryLookups(const CifDataBlock& b)
{
    itemType = b.FindCategory("item_type");
    itemTypeName = Column(b, itemType, "name");
    itemTypeCode = Column(b, itemType, "code");
    IndexFirst(b, itemType, itemTypeName, itemTypeRow);
    typeList = b.FindCategory("item_type_list");
    typeListCode = Column(b, typeList, "code");
    typeListPrimitive = Column(b, typeList, "primitive_code");
    IndexFirst(b, typeList, typeListCode, typeListRow);
    structure = b.FindCategory("item_structure");
    structureName = Column(b, structure, "name");
    structureOrganisation = Column(b, structure, "organization");
    structureCode = Column(b, structure, "code");
    IndexFirst(b, structure, structureName, structureRow);
    structureList = b.FindCategory("item_structure_list");
    structureListCode = Column(b, structureList, "code");
    structureListDimension = Column(b, structureList, "dimension");
    structureListIndex = Column(b, structureList, "index");
    IndexFirst(b, structureList, structureListCode, structureListRow);
    itemDefault = b.FindCategory("item_default");
    itemDefaultName = Column(b, itemDefault, "name");
    itemDefaultValue = Column(b, itemDefault, "value");
    IndexFirst(b, itemDefault, itemDefaultName, defaultRow);
    aliases = b.FindCategory("item_aliases");
    aliasesName = Column(b, aliases, "name");
    aliasesAlias = Column(b, aliases, "alias_name");
    aliasesDictionary = Column(b, aliases, "dictionary");
    aliasesVersion = Column(b, aliases, "version");
    // An item may have several aliases, so all its rows are kept, unlike the first-row maps above.
    // An entry in aliasRows also proves that the category and both columns exist, which
    // ReadAliasesInto relies on.
    if (aliases >= 0 && aliasesName >= 0 && aliasesAlias >= 0) {
        const CifCategory& c = b.categories[std::uint32_t(aliases)];
        for (std::uint32_t r = 0; r < c.items[std::uint32_t(aliasesName)].ValueCount(); ++r)
            if (const CifString* t = PresentText(c, aliasesName, r))
                aliasRows[CifLower(t->View())].push_back(int(r));
    }
    linked = b.FindCategory("item_linked");
    linkedChild = Column(b, linked, "child_name");
    linkedParent = Column(b, linked, "parent_name");
    hasItemLinked = linked >= 0;
    hasItemLinkedColumns = linkedChild >= 0 && linkedParent >= 0;
    // One item_linked row feeds both directions. Keys are lower-cased for the search, while the
    // listed names keep the dictionary's spelling, so a caller must lower-case a listed name
    // before it looks that name up again.
    if (hasItemLinkedColumns) {
        const CifCategory& c = b.categories[std::uint32_t(linked)];
        const std::uint32_t rows = c.GetRowCount();
        for (std::uint32_t r = 0; r < rows; ++r) {
            const CifString* child = PresentText(c, linkedChild, r);
            const CifString* parent = PresentText(c, linkedParent, r);
            if (child && parent) {
                parents[CifLower(child->View())].push_back(parent->Str());
                children[CifLower(parent->View())].push_back(child->Str());
            }
        }
    }
    const int enumeration = b.FindCategory("item_enumeration");
    const int enumName = Column(b, enumeration, "name"), enumValue = Column(b, enumeration, "value");
    if (enumName >= 0 && enumValue >= 0) {
        const CifCategory& c = b.categories[std::uint32_t(enumeration)];
        // Set from the number of rows, before rows without a name are skipped, so it can be true
        // while the map is empty.
        hasEnumerations = c.GetRowCount() > 0;
        for (std::uint32_t r = 0; r < c.GetRowCount(); ++r) {
            const CifString* n = PresentText(c, enumName, r);
            if (!n)
                continue;
            // The value is stripped in a copy, which leaves the category's own text as it was
            // read.
            CifString stripped;
            const CifString* v = PresentText(c, enumValue, r);
            if (v) {
                stripped = *v;
                stripped.Strip();
            }
            // A row whose value is "?" or "." is still stored, with an empty text and readable
            // false, so the item is known to have an enumeration row.
            enumerations[CifLower(n->View())].push_back({n->Str(), stripped.Str(), v != nullptr});
        }
    }
    const int range = b.FindCategory("item_range");
    const int rangeName = Column(b, range, "name"), rangeMin = Column(b, range, "minimum"),
              rangeMax = Column(b, range, "maximum");
    if (rangeName >= 0 && rangeMin >= 0 && rangeMax >= 0) {
        // True as soon as the three columns exist, even with no rows; hasEnumerations in contrast
        // needs at least one row.
        hasRanges = true;
        const CifCategory& c = b.categories[std::uint32_t(range)];
        for (std::uint32_t r = 0; r < c.GetRowCount(); ++r) {
            const CifString* n = PresentText(c, rangeName, r);
            if (!n)
                continue;
            RangeRow row;
            row.name = n->Str();
            // An absent bound leaves the number at 0 and the flag false, so a reader must test
            // hasMinimum or hasMaximum before using the number: a "." minimum means no lower
            // bound, not 0.
            if (const CifString* t = PresentText(c, rangeMin, r)) {
                row.hasMinimum = true;
                row.minimum = std::atof(t->c_str());
            }
            if (const CifString* t = PresentText(c, rangeMax, r)) {
                row.hasMaximum = true;
                row.maximum = std::atof(t->c_str());
            }
            ranges[CifLower(n->View())].push_back(row);
        }
    }
    const int relatedRows = b.FindCategory("item_related");
    const int relatedName = Column(b, relatedRows, "name"), relatedTo = Column(b, relatedRows, "related_name"),
              relatedCode = Column(b, relatedRows, "function_code");
    if (relatedName >= 0 && relatedTo >= 0 && relatedCode >= 0) {
        const CifCategory& c = b.categories[std::uint32_t(relatedRows)];
        for (std::uint32_t r = 0; r < c.GetRowCount(); ++r) {
            const CifString* n = PresentText(c, relatedName, r);
            // The related name is tested less strictly than the item name: the row is dropped for
            // kCifNoValue or a null text, not for the other states that PresentText turns away.
            const CifString* to = nullptr;
            if (!n || c.items[std::uint32_t(relatedTo)].GetValueString(r, &to) == kCifNoValue || !to)
                continue;
            const CifString* code = PresentText(c, relatedCode, r);
            related[CifLower(n->View())].push_back({to->Str(), code ? code->Str() : std::string()});
        }
    }
    const int item = b.FindCategory("item");
    hasItemCategory = item >= 0;
    const int itemName = Column(b, item, "name");
    const int mandatoryCode = Column(b, item, "mandatory_code");
    if (itemName >= 0 && mandatoryCode >= 0) {
        const CifCategory& c = b.categories[std::uint32_t(item)];
        // The first row with both a name and a code decides, because emplace does not replace an
        // entry.
        for (std::uint32_t r = 0; r < c.GetRowCount(); ++r) {
            const CifString* n = PresentText(c, itemName, r);
            const CifString* m = PresentText(c, mandatoryCode, r);
            if (n && m)
                mandatory.emplace(CifLower(n->View()), m->Str());
        }
    }
}

// Builds the tables on the first call, even though the method is const. That first call writes
// fLookups without a lock, which is why LoadCifDictionaries has the lookups prepared before the
// blocks are shared.
const CifDictionaryLookups& CifDataBlock::Lookups() const
{
    if (!fLookups)
        fLookups = std::make_unique<CifDictionaryLookups>(*this);
    return *fLookups;
}

// References obtained from Lookups() are dead after this call; the next call of Lookups() builds
// the tables again from the categories as they then stand.
void CifDataBlock::ResetLookups()
{
    fLookups.reset();
}

// ---- definitions ----

int CifDataBlock::FindDefinitionPlace(std::string_view fullName) const
{
    // Searches by name and needs nameAttributes in the case-blind order that BuildNameAttributes
    // leaves. The place found may be the end of the list or hold another name, so the caller has
    // to compare.
    return CifSortedPlace(nameAttributes, fullName, [](const CifNameAttribute& a) { return a.fullName.View(); });
}

// An item's own name is tried before the aliases, so a name that is both a definition and an alias
// of another item finds the definition. The result is an index into nameAttributes, or -1.
int CifDataBlock::FindDefinition(std::string_view fullName) const
{
    const int p = FindDefinitionPlace(fullName);
    if (p < int(nameAttributes.Count()) && nameAttributes[std::uint32_t(p)].fullName.EqualsNoCase(fullName))
        return p;
    const auto a = fAliasIndex.find(CifLower(fullName));
    return a == fAliasIndex.end() ? -1 : a->second;
}

// Turns an alias into the name of the item it stands for. When nothing is found, out keeps its old
// content.
bool CifDataBlock::GetCanonicalName(std::string_view fullName, CifString& out) const
{
    const int d = FindDefinition(fullName);
    if (d < 0)
        return false;
    out = nameAttributes[std::uint32_t(d)].fullName;
    return true;
}

// Runs on the dictionary block and fills an item of some other category or block. A defined item
// takes the whole definition; file_offset, datablock_id and the two temp placeholders get a type
// by rule when the dictionary does not define them; other names are left untouched.
void CifDataBlock::ApplyNameAttributes(CifDataItem& item) const
{
    const int d = FindDefinition(item.FullName().View());
    if (d >= 0) {
        const CifNameAttribute& def = nameAttributes[std::uint32_t(d)];
        item.definition = def;
        // The item was written under an alias: the dictionary and version of that very alias are
        // added, as one definition may list several.
        if (item.alias && !item.alias->aliasName.IsEmpty() && def.aliases)
            for (const CifAlias& a : *def.aliases)
                if (a.aliasName.EqualsNoCase(item.alias->aliasName.View())) {
                    item.alias->dictionary = a.dictionary;
                    item.alias->version = a.version;
                    break;
                }
        return;
    }
    const std::string_view n = item.itemName.View();
    if (CifEqualNoCase(n, "file_offset")) {
        item.definition.valueType = kCifInteger;
        // There is no type code to look up for file_offset, so it borrows the type index of the
        // first integer definition. Without such a definition the index stays as it was.
        for (const CifNameAttribute& a : nameAttributes)
            if (a.valueType == kCifInteger) {
                item.definition.typeIndex = a.typeIndex;
                break;
            }
        return;
    }
    // The codes are spelled in lower case because they are used below as keys of typeListRow,
    // whose keys are lower-cased.
    const char* code = CifEqualNoCase(n, "datablock_id")       ? "code"
                       : CifEqualNoCase(n, "temp.category_id") ? "idname"
                       : CifEqualNoCase(n, "temp.name")        ? "name"
                                                               : nullptr;
    if (!code)
        return;
    // Clears the same bit that ReadTypeInto clears for "uchar" types and sets for other primitive
    // codes.
    item.definition.flags &= ~1u;
    item.definition.valueType = kCifText;
    // A code that is not in item_type_list leaves the type index alone; the item is still text.
    const auto row = Lookups().typeListRow.find(code);
    if (row != Lookups().typeListRow.end())
        item.definition.typeIndex = row->second;
}

// Translates the escapes in the construct column and appends one entry per row. The list is not
// emptied here, so it must be empty on entry for entry n to match row n, the number that typeIndex
// holds.
void CifDataBlock::BuildConstructList()
{
    const int t = FindCategory("item_type_list");
    if (t < 0)
        return;
    const CifCategory& c = categories[std::uint32_t(t)];
    const int construct = c.FindItem("construct");
    if (construct < 0)
        return;
    const CifDataItem& item = c.items[std::uint32_t(construct)];
    for (std::uint32_t r = 0; r < item.ValueCount(); ++r) {
        // Every row keeps its place, so that entry n stays the construct of row n;
        // a "?" or "." construct is an empty entry that every value passes.
        const CifString* text = nullptr;
        std::string out;
        if (item.GetValueString(r, &text) == kCifValuePresent && text) {
            const std::string& s = text->Str();
            for (std::size_t i = 0; i < s.size(); ++i) {
                // A backslash at the very end has no partner and is copied like an ordinary
                // character.
                if (s[i] != '\\' || i + 1 >= s.size() || s.size() <= 1) {
                    out.push_back(s[i]);
                    continue;
                }
                const char n = s[i + 1];
                if (n == 'n') {
                    out.push_back('\n');
                    ++i;
                } else if (n == 't') {
                    out.push_back('\t');
                    ++i;
                } else if (n >= '0' && n <= '9') {
                    std::size_t j = i + 1;
                    // Unsigned: a long run of digits wraps instead of overflowing; the
                    // character keeps the low byte either way.
                    unsigned code = 0;
                    // Reads the digits as an octal number: "\101" gives 1*64 + 0*8 + 1 = 65, the
                    // letter A. Reading stops at an 8 or a 9.
                    while (j < s.size() && s[j] >= '0' && s[j] <= '7')
                        code = code * 8u + unsigned(s[j++] - '0');
                    out.push_back(char(code));
                    // The skip covers the whole run of decimal digits, also those after the octal
                    // part. Setting i to j - 1 lets the ++i of the loop land on the first
                    // character after the run.
                    j = i + 1;
                    while (j < s.size() && s[j] >= '0' && s[j] <= '9')
                        ++j;
                    i = j - 1;
                } else {
                    // Other escapes keep their backslash, so "\." still reaches the regular
                    // expression as an escaped dot; the next pass copies the dot.
                    out.push_back(s[i]);
                }
            }
        }
        constructList.Append(CifString(std::move(out)));
    }
}

namespace {

// The first item_type row, in table order, of the item or of any of its ancestors
// gives the type; the message names the item as the dictionary wrote it (given).
void ReadTypeInto(const CifDataBlock& b, const CifDictionaryLookups& L, const std::string& name,
                  std::string_view given, const std::vector<std::string>& ancestors, CifNameAttribute& e,
                  CifDataBlock& messages)
{
    // Without both columns the item keeps the defaults of CifNameAttribute, with no message.
    if (L.itemTypeName < 0 || L.itemTypeCode < 0)
        return;
    // Row numbers are compared, not distance in the family: with the item on row 40 and an
    // ancestor on row 12, row 12 gives the type. An item without a row of its own gets its type
    // from an ancestor in the same way.
    auto row = L.itemTypeRow.find(name);
    for (const std::string& ancestor : ancestors) {
        const auto other = L.itemTypeRow.find(CifLower(ancestor));
        if (other != L.itemTypeRow.end() && (row == L.itemTypeRow.end() || other->second < row->second))
            row = other;
    }
    if (row == L.itemTypeRow.end())
        return;
    const CifCategory& c = b.categories[std::uint32_t(L.itemType)];
    const CifString* code = PresentText(c, L.itemTypeCode, std::uint32_t(row->second));
    e.typeCode = code ? *code : CifString();
    // The value type follows from the code alone, so it is set even when the code turns out not to
    // be in item_type_list.
    e.valueType = code ? ValueTypeOfCode(code->View()) : kCifText;
    if (L.typeListCode < 0 || L.typeListPrimitive < 0)
        return;
    // A missing code is treated like an unknown one and is reported with an empty value in the
    // message.
    const auto t = code ? L.typeListRow.find(CifLower(code->View())) : L.typeListRow.end();
    if (t == L.typeListRow.end()) {
        messages.AddMessage(CifDataBlock::kError, -1,
                            "Value '" + e.typeCode.Str() + "' of item_type.code for item '" + std::string(given) +
                                "' is not recognized");
        return;
    }
    // This is a row number of item_type_list and thereby also the place of the construct in
    // constructList.
    e.typeIndex = t->second;
    const CifString* primitive =
        PresentText(b.categories[std::uint32_t(L.typeList)], L.typeListPrimitive, std::uint32_t(t->second));
    e.primitiveCode = primitive ? *primitive : CifString();
    // A missing primitive code counts as "not uchar" and sets the bit.
    if (primitive && primitive->EqualsNoCase("uchar"))
        e.flags &= ~1u;
    else
        e.flags |= 1u;
}

// Fills organisation, dimension, indexCount and structureCount. The fields are set step by step,
// so an early return leaves the later ones at their defaults.
void ReadStructureInto(const CifDataBlock& b, const CifDictionaryLookups& L, const std::string& name,
                       const std::vector<std::string>& ancestors, CifNameAttribute& e, CifDataBlock& messages)
{
    if (L.structureName < 0 || L.structureOrganisation < 0 || L.structureCode < 0)
        return;
    // As for the type: the first row in table order of the item or of any
    // of its ancestors.
    auto row = L.structureRow.find(name);
    for (const std::string& ancestor : ancestors) {
        const auto other = L.structureRow.find(CifLower(ancestor));
        if (other != L.structureRow.end() && (row == L.structureRow.end() || other->second < row->second))
            row = other;
    }
    if (row == L.structureRow.end())
        return;
    const CifCategory& c = b.categories[std::uint32_t(L.structure)];
    // A text other than "columnwise" gives 0; without a present text the default of the field
    // stays.
    if (const CifString* o = PresentText(c, L.structureOrganisation, std::uint32_t(row->second)))
        e.organisation = o->EqualsNoCase("columnwise") ? 1 : 0;
    const CifString* code = PresentText(c, L.structureCode, std::uint32_t(row->second));
    if (!code)
        return;
    if (L.structureList < 0 || L.structureListDimension < 0 || L.structureListIndex < 0) {
        messages.AddMessage(CifDataBlock::kError, -1,
                            "Item '" + name + "' has a structure but the dictionary has no item_structure_list");
        return;
    }
    // A code that item_structure_list lacks ends the work without a message, unlike an unknown
    // type code.
    const auto s = L.structureListRow.find(CifLower(code->View()));
    if (s == L.structureListRow.end())
        return;
    const CifCategory& list = b.categories[std::uint32_t(L.structureList)];
    const CifString* dim = PresentText(list, L.structureListDimension, std::uint32_t(s->second));
    const CifString* index = PresentText(list, L.structureListIndex, std::uint32_t(s->second));
    // strtol saturates where atoi is undefined; the bound below then applies.
    e.dimension = dim ? int(std::clamp(std::strtol(dim->c_str(), nullptr, 10), -1L, 1L << 20)) : 1;
    // A missing index counts as 1, so the item then holds as many elements as its dimension says.
    e.indexCount = index ? int(std::clamp(std::strtol(index->c_str(), nullptr, 10), -1L, 1L << 20)) : 1;
    // A structured value holds dimension^index elements; bounded so that a damaged
    // dictionary cannot ask for an enormous list.
    long long count = 1;
    // Dimension 3 with index 2 gives 3 * 3 = 9. The loop stops once count passes 4096, so the
    // largest product is 4096 * 2^20 = 2^32, which fits long long but not a 32-bit int. A
    // dimension of 0 or -1 counts as 1, and an index of 0 or -1 leaves one element.
    for (int i = 0; i < e.indexCount && count <= 4096; ++i)
        count *= std::max(e.dimension, 1);
    // Dimension 4 with index 7 reaches 16384 in the loop and is cut to 4096 here.
    e.structureCount = int(std::clamp<long long>(count, 1, 4096));
}

// Looks at the item's own name alone: a default is not inherited from ancestors, unlike the type
// and the structure.
void ReadDefaultInto(const CifDataBlock& b, const CifDictionaryLookups& L, const std::string& name,
                     CifNameAttribute& e)
{
    if (L.itemDefaultName < 0 || L.itemDefaultValue < 0)
        return;
    const auto row = L.defaultRow.find(name);
    if (row == L.defaultRow.end())
        return;
    const CifItemValue* v = nullptr;
    const CifCategory& c = b.categories[std::uint32_t(L.itemDefault)];
    // The definition owns a copy of the value, so it does not depend on the category afterwards.
    if (c.items[std::uint32_t(L.itemDefaultValue)].GetItemValue(std::uint32_t(row->second), &v) == kCifValuePresent)
        e.defaultValue = std::make_unique<CifItemValue>(*v);
}

// Like defaults, aliases belong to the item itself and are not inherited. Rows without an alias
// name are skipped; dictionary and version stay empty when their columns or values are missing.
void ReadAliasesInto(const CifDataBlock& b, const CifDictionaryLookups& L, const std::string& name,
                     CifNameAttribute& e)
{
    const auto rows = L.aliasRows.find(name);
    if (rows == L.aliasRows.end())
        return;
    const CifCategory& c = b.categories[std::uint32_t(L.aliases)];
    for (const int r : rows->second) {
        const CifString* alias = PresentText(c, L.aliasesAlias, std::uint32_t(r));
        if (!alias)
            continue;
        CifAlias a;
        a.aliasName = *alias;
        if (const CifString* d = PresentText(c, L.aliasesDictionary, std::uint32_t(r)))
            a.dictionary = *d;
        if (const CifString* v = PresentText(c, L.aliasesVersion, std::uint32_t(r)))
            a.version = *v;
        // The array is made with the first usable alias, so a null pointer means that the item has
        // none.
        if (!e.aliases)
            e.aliases = std::make_unique<ReVarCifArray<CifAlias>>();
        e.aliases->Append(std::move(a));
    }
}

} // namespace

// Makes nameAttributes and the alias index from the item category: one entry per item row, plus
// one for each descendant in item_linked that has no entry yet. If the category or its name column
// is missing, it returns before clearing, and earlier definitions stay.
void CifDataBlock::BuildNameAttributes()
{
    const int item = FindCategory("item");
    if (item < 0)
        return;
    const CifCategory& c = categories[std::uint32_t(item)];
    const int nameColumn = c.FindItem("name");
    if (nameColumn < 0)
        return;
    const int offsetColumn = c.FindItem("file_offset");
    nameAttributes.RemoveAll();
    fAliasIndex.clear();
    // This reference is used through the whole loop, so the categories must not change and
    // ResetLookups must not run before the loop ends.
    const CifDictionaryLookups& L = Lookups();

    // Entries in order of definition; sorted once at the end (one entry per name,
    // the first definition wins, as a sorted insertion would keep it).
    std::vector<CifNameAttribute> entries;
    std::unordered_set<std::string> defined;
    const std::uint32_t rows = c.items[std::uint32_t(nameColumn)].ValueCount();
    for (std::uint32_t r = 0; r < rows; ++r) {
        const CifString* n = PresentText(c, nameColumn, r);
        if (!n)
            continue;
        const std::string lower = CifLower(n->View());
        // The name may be taken by an earlier row or by an earlier ancestor that listed it as a
        // descendant. In the second case the item's own row is skipped and the entry made from the
        // ancestor stands.
        if (!defined.insert(lower).second)
            continue;
        CifNameAttribute e;
        e.fullName = CifString(lower);
        if (offsetColumn >= 0) {
            const CifItemValue* v = nullptr;
            if (c.items[std::uint32_t(offsetColumn)].GetItemValue(r, &v) == kCifValuePresent)
                e.fileOffset = std::int32_t(v->Number());
        }
        const std::vector<std::string> ancestors = GetAncestorNames(lower);
        ReadTypeInto(*this, L, lower, n->View(), ancestors, e, *this);
        ReadStructureInto(*this, L, lower, ancestors, e, *this);
        ReadDefaultInto(*this, L, lower, e);
        ReadAliasesInto(*this, L, lower, e);
        const std::vector<std::string> descendants = GetDescendantNames(lower);
        entries.push_back(std::move(e));
        if (descendants.empty())
            continue;
        // A copy, not a reference, because push_back below may move the entries. It is taken from
        // the list since e was moved away above.
        CifNameAttribute model = entries.back();
        // Type, structure and file offset pass on to the descendants; default and aliases are
        // cleared and read below for each descendant's own name.
        model.defaultValue.reset();
        model.aliases.reset();
        for (const std::string& d : descendants) {
            const std::string dl = CifLower(d);
            if (!defined.insert(dl).second)
                continue;
            CifNameAttribute child = model;
            // Keeps the spelling of the item_linked row, while entries made from item rows are
            // lower-cased. Sorting and searching ignore case, so both kinds work together.
            child.fullName = CifString(d);
            ReadAliasesInto(*this, L, dl, child);
            ReadDefaultInto(*this, L, dl, child);
            entries.push_back(std::move(child));
        }
    }
    // FindDefinitionPlace depends on this order, so the comparison here and the one in the search
    // must agree.
    std::stable_sort(entries.begin(), entries.end(), [](const CifNameAttribute& a, const CifNameAttribute& b) {
        return CifCompareNoCase(a.fullName.View(), b.fullName.View()) < 0;
    });
    nameAttributes.Reserve(std::uint32_t(entries.size()));
    for (CifNameAttribute& e : entries)
        nameAttributes.Append(std::move(e));
    // Done after sorting, since the index stores final places in nameAttributes. If two items
    // claim the same alias, the first in name order gets it.
    for (std::uint32_t i = 0; i < nameAttributes.Count(); ++i)
        if (nameAttributes[i].aliases)
            for (const CifAlias& a : *nameAttributes[i].aliases)
                fAliasIndex.emplace(CifLower(a.aliasName.View()), int(i));
}

namespace {

// Such a text in a link column names no item, so Walk neither lists nor follows it.
bool IsPlaceholderName(const std::string& s)
{
    return s == "?" || s == ".";
}

// Lists the links depth first, a name before the names it leads to. A name reached by two ways
// appears twice: with x linked to a and b, and both of those to c, the walk from x gives a, c, b,
// c.
void Walk(const std::unordered_map<std::string, std::vector<std::string>>& links, const std::string& name,
          std::unordered_set<std::string>& visited, std::vector<std::string>& out)
{
    const auto it = links.find(CifLower(name));
    if (it == links.end())
        return;
    for (const std::string& next : it->second) {
        if (IsPlaceholderName(next))
            continue;
        out.push_back(next);
        // A name already on the walk is listed but not followed: a cycle of
        // item_linked rows ends here.
        if (visited.insert(CifLower(next)).second)
            Walk(links, next, visited, out);
    }
}

std::vector<std::string> LinkedNames(const CifDictionaryLookups& L, std::string_view fullName, bool up)
{
    std::vector<std::string> out;
    if (!L.hasItemLinkedColumns)
        return out;
    const std::size_t dot = fullName.find('.');
    // An item called datablock_id gets this one fixed name in both directions, whatever the
    // item_linked rows say. The comparison is case-sensitive, so the name should come in lower
    // case, as BuildNameAttributes passes it.
    if (fullName == "datablock_id" || (dot != std::string_view::npos && fullName.substr(dot + 1) == "datablock_id")) {
        out.emplace_back("_datablock.id");
        return out;
    }
    // The starting name counts as visited from the outset. With a linked to b and b back to a, the
    // walk from a lists b, a and stops.
    std::unordered_set<std::string> visited{CifLower(fullName)};
    Walk(up ? L.parents : L.children, std::string(fullName), visited, out);
    return out;
}

} // namespace

std::vector<std::string> CifDataBlock::GetAncestorNames(std::string_view fullName) const
{
    return LinkedNames(Lookups(), fullName, true);
}

std::vector<std::string> CifDataBlock::GetDescendantNames(std::string_view fullName) const
{
    return LinkedNames(Lookups(), fullName, false);
}

// Finds the item of a category that a placeholder stands for, by asking which child of
// "_category.id" or "_item.name" lies in that category. Returns 0 with the bare item name in out,
// or a kCif code with out unchanged.
int CifDataBlock::GetImplicitItemName(std::string_view category, std::string_view placeholder, std::string& out) const
{
    // The categories "category" and "item" hold the parent items themselves, so the answer is
    // given directly instead of being sought among the children.
    if (category == "category" && placeholder == "temp.category_id") {
        out = "id";
        return 0;
    }
    if (category == "item" && placeholder == "temp.name") {
        out = "name";
        return 0;
    }
    // Looked up afresh: a dictionary that checks itself changes its own categories
    // while its placeholders are resolved.
    const int linked = FindCategory("item_linked");
    if (linked < 0)
        return kCifNoCategory;
    const CifCategory& c = categories[std::uint32_t(linked)];
    const int childColumn = c.FindItem("child_name"), parentColumn = c.FindItem("parent_name");
    if (childColumn < 0 || parentColumn < 0)
        return kCifNoItem;
    const char* parent = placeholder == "temp.category_id" ? "_category.id" : "_item.name";
    // The first fitting row wins. For category "item_type" and "temp.name", a row with child
    // "_item_type.name" and parent "_item.name" matches: without its underscore the child splits
    // at the dot into "item_type" and "name", and out becomes "name".
    for (std::uint32_t r = 0; r < c.GetRowCount(); ++r) {
        const CifString* child = PresentText(c, childColumn, r);
        const CifString* p = PresentText(c, parentColumn, r);
        if (!child || !p || !p->EqualsNoCase(parent))
            continue;
        std::string_view cn = child->View();
        if (!cn.empty() && cn.front() == '_')
            cn.remove_prefix(1);
        const std::size_t dot = cn.find('.');
        if (dot != std::string_view::npos && CifEqualNoCase(cn.substr(0, dot), category)) {
            out = std::string(cn.substr(dot + 1));
            return 0;
        }
    }
    return kCifNoValue;
}

// Returns 0 with the code, or kCifNoValue with out unchanged. The full name needs its leading
// underscore, as the item category writes it.
int CifDataBlock::GetMandatoryCode(std::string_view fullName, std::string& out) const
{
    const auto it = Lookups().mandatory.find(CifLower(fullName));
    if (it == Lookups().mandatory.end())
        return kCifNoValue;
    out = it->second;
    return 0;
}

// Replaces or removes the temp placeholders of one category of this block, depending on the
// mandatory code of the item they imply. Messages go to this block, not to the dictionary.
void CifDataBlock::ResolvePlaceholders(CifCategory& category, const CifDataBlock& dictionary)
{
    // The loop has no step of its own: after a removal the next item sits at i, so i grows only
    // where the item stays.
    for (std::uint32_t i = 0; i < category.items.Count();) {
        const std::string placeholder = category.items[i].itemName.Str();
        if (placeholder != "temp.category_id" && placeholder != "temp.name") {
            ++i;
            continue;
        }
        std::string implied;
        // The test is against 10050, not against 0, so the numeric values of the codes returned by
        // GetImplicitItemName decide whether the placeholder is dropped here.
        if (dictionary.GetImplicitItemName(category.name.View(), placeholder, implied) > 10050) {
            category.items.Remove(i, 1);
            continue;
        }
        const std::string full = CifLower("_" + category.name.Str() + "." + implied);
        std::string code;
        // With no mandatory code there is nothing to decide, and the placeholder stays under its
        // temp name.
        if (dictionary.GetMandatoryCode(full, code) != 0) {
            ++i;
            continue;
        }
        // Found before items are removed, so this index has to be corrected after a removal in
        // front of it.
        const int existing = category.FindItem(implied);
        if (CifEqualNoCase(code, "no")) {
            category.items.Remove(i, 1);
        } else if (CifEqualNoCase(code, "implicit")) {
            // The item is absent, so the placeholder itself becomes the item: it keeps its values
            // and gets the real name, and then the definition that belongs to that name.
            if (existing < 0) {
                CifDataItem& item = category.items[i];
                item.SetName(category.name.View(), implied, std::string_view());
                dictionary.ApplyNameAttributes(item);
                ++i;
                continue;
            }
            CifDataItem& target = category.items[std::uint32_t(existing)];
            const CifDataItem& source = category.items[i];
            // The item is present: the placeholder fills in unknown values, and present values are
            // kept. An inapplicable value is reported and not replaced. Rows beyond the shorter of
            // the two are not touched.
            for (std::uint32_t r = 0; r < source.ValueCount() && r < target.ValueCount(); ++r) {
                if (target.values[r].GetState() == kCifUnknown)
                    target.SetValue(r, &source.values[r], 0);
                else if (target.values[r].GetState() == kCifInapplicable)
                    AddMessage(kError, -1, "Value for implicit mandatory item '" + full + "' specified as n.a.");
            }
            category.items.Remove(i, 1);
        } else if (CifEqualNoCase(code, "yes")) {
            // A mandatory item must be given explicitly, so the placeholder's values are not used
            // to fill it.
            category.items.Remove(i, 1);
            if (existing < 0) {
                AddMessage(kError, -1, "Value for mandatory item '" + full + "' is missing");
                continue;
            }
            // Removing item i moves the later items down by one: with the placeholder at 2, an
            // item found at 5 is now at 4, and one found at 1 is still at 1.
            const CifDataItem& target = category.items[std::uint32_t(existing < int(i) ? existing : existing - 1)];
            for (std::uint32_t r = 0; r < target.ValueCount(); ++r) {
                const int s = target.values[r].GetState();
                if (s == kCifInapplicable)
                    AddMessage(kError, -1,
                               "Value for mandatory item '" + full + "' specified as an n.a. at row" + std::to_string(r));
                else if (s != kCifValuePresent)
                    AddMessage(kError, -1, "Value for mandatory item '" + full + "' is missing at row" + std::to_string(r));
            }
        } else {
            // An unknown code ends the work on this category, so placeholders further on stay in
            // it.
            AddMessage(kError, -1, "Mandatory code '" + code + "' for item '" + full + "' is not recognized");
            return;
        }
    }
}

// The dictionary may be this same block. The mandatory codes then still answer correctly while
// columns are removed, because the lookups hold them as copied strings and not as positions.
void CifDataBlock::ResolveImplicitItems(const CifDataBlock& dictionary)
{
    const int datablock = FindCategory("datablock");
    if (datablock >= 0) {
        CifCategory& c = categories[std::uint32_t(datablock)];
        const int id = c.FindItem("datablock_id");
        if (id >= 0)
            c.items.Remove(std::uint32_t(id), 1);
    }
    for (CifCategory& c : categories)
        ResolvePlaceholders(c, dictionary);
    // Removed and renamed columns make the stored column numbers wrong, so the lookups must be
    // built anew at the next request.
    ResetLookups();
}

// Gives the items of this block their related items from the dictionary, splits uncertainties off
// numeric values, and finally brings the links up to date. The dictionary's lookups must stay
// alive throughout, as related refers into them.
void CifDataBlock::BuildRelatedItems(const CifDataBlock& dictionary)
{
    const auto& related = dictionary.Lookups().related;
    if (related.empty())
        return;
    std::size_t itemsBefore = 0, itemsAfter = 0;
    for (const CifCategory& c : categories)
        itemsBefore += c.items.Count();
    for (CifCategory& c : categories)
        // Splitting an uncertainty may insert its item into the category: counted afresh.
        for (std::uint32_t i = 0; i < c.items.Count(); ++i) {
            // A copy of the name, because the split below may insert an item and so move the items
            // of the category.
            const std::string fullName = c.items[i].FullName().Str();
            if (const auto rows = related.find(CifLower(fullName)); rows != related.end())
                for (const CifDictionaryLookups::RelatedRow& row : rows->second) {
                    // A related name already on the item is not added again, so a second run over
                    // the same block makes no duplicates.
                    bool known = false;
                    for (const CifRelatedItem& r : c.items[i].related)
                        known = known || r.name.EqualsNoCase(row.relatedName);
                    if (known)
                        continue;
                    CifRelatedItem entry(-1, -1, CifString(row.relatedName));
                    entry.functionCode = CifString(row.functionCode);
                    c.items[i].related.Append(std::move(entry));
                }
            // Uncertainties are sought in integer and real items only; a bracket in a text item is
            // ordinary text.
            const int type = c.items[i].definition.valueType;
            if (type != kCifInteger && type != kCifReal)
                continue;
            // The first related item with this function code is the one that receives the
            // uncertainties.
            std::string esdName;
            for (const CifRelatedItem& r : c.items[i].related)
                if (r.functionCode.EqualsNoCase("associated_esd")) {
                    esdName = r.name.Str();
                    break;
                }
            if (!esdName.empty()) {
                c.SplitAssociatedEsd(&dictionary, *this, esdName, int(i));
                continue;
            }
            // The dictionary names no place for the uncertainty, so a value such as "1.54(2)" gets
            // a warning and keeps its text.
            for (const CifItemValue& v : c.items[i].values)
                if (v.Text().View().find('(') != std::string_view::npos)
                    AddMessage(kWarning, -1,
                               "Value '" + v.Text().Str() + "' of '" + fullName + "' does not have '" +
                                   "associated_esd" + "' related item");
        }
    for (const CifCategory& c : categories)
        itemsAfter += c.items.Count();
    // An inserted uncertainty item moves the items after it: the links made
    // before point at them by their old places.
    if (itemsAfter != itemsBefore)
        RelocateLinks();
    // Runs whether or not items were inserted, since the related entries appended above were made
    // with -1 for both positions.
    LocateRelatedItems();
}

// Lists the bare names of a category's key items, as the dictionary's category_key gives them.
// False is returned in one case alone: "datablock" is asked for and there is no category_key.
bool CifDataBlock::GetCategoryKeys(std::string_view category, std::vector<std::string>& keys) const
{
    keys.clear();
    const std::string lower = CifLower(category);
    const bool datablock = lower == "datablock";
    const bool hasCategoryKey = FindCategory("category_key") >= 0;
    if (!hasCategoryKey && datablock)
        return false;
    if (hasCategoryKey) {
        CifItemValue id(kCifText, 1, false);
        id.SetFromToken(kCifText, 0, lower.c_str());
        // The selection is a new category owned here; null skips to the end, which still adds
        // datablock_id where it applies.
        if (const std::unique_ptr<CifCategory> rows = SelectWhere(id, "id", "category_key", "name")) {
            const int name = rows->FindItem("_category_key.name");
            // For "entity" the prefix "_entity." has 6 + 2 = 8 characters, so "_entity.id" gives
            // "id". The test is on length alone: a text of 8 characters or fewer is skipped, so
            // substr stays in range and no empty key is added.
            if (name >= 0)
                for (const CifItemValue& v : rows->items[std::uint32_t(name)].values)
                    // The key's item name: the text after "_" + category + ".".
                    if (v.GetState() == 0 && v.Text().Length() > lower.size() + 2)
                        keys.push_back(v.Text().Str().substr(lower.size() + 2));
        }
    }
    // Categories other than "datablock" get datablock_id as their last key, even when the
    // dictionary lists no keys for them.
    if (!datablock)
        keys.emplace_back("datablock_id");
    return true;
}
