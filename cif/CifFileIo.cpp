#include "cif/CifFileIo.h"

#include "cif/CifDataBlock.h"
#include "core/platform/ProcessorCount.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

bool IsWhite(int c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

bool StartsWithNoCase(std::string_view text, std::string_view lowerWord)
{
    if (text.size() < lowerWord.size())
        return false;
    for (std::size_t i = 0; i < lowerWord.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != lowerWord[i])
            return false;
    }
    return true;
}

} // namespace

bool CifFileIo::StartsWithWord(std::string_view lowerWord) const
{
    return StartsWithNoCase(tokenText, lowerWord);
}

void CifFileIo::ReportError(CifDataBlock* block, std::string_view text)
{
    if (!block)
        return;
    block->AddMessage(CifDataBlock::kError, GetLine(), text);
    lastGrammarError = block->errors[block->errors.Count() - 1].Str();
}

void CifFileIo::ReportDamage(CifDataBlock* block, int line, std::string_view text)
{
    if (block) {
        block->AddMessage(CifDataBlock::kError, line, text);
        lastGrammarError = block->errors[block->errors.Count() - 1].Str();
    }
    if (damageLine == 0) {
        damageLine = std::max(line, 1);
        damageMessage = std::string(text);
    }
}

std::size_t CifFileIo::ReadWord()
{
    const std::size_t begin = fPosition - 1;
    std::size_t end = begin;
    while (end < fText.size() && !IsWhite(static_cast<unsigned char>(fText[end])))
        ++end;
    fPosition = end;
    tokenText.assign(fText, begin, end - begin);
    return begin;
}

int CifFileIo::NextToken(CifDataBlock* block, const CifDataBlock* dictionary)
{
    tokenText.clear();
    tokenOffset = std::string::npos;
    qualifier = 0;
    int c = NextChar();
    for (;;) {
        while (IsWhite(c))
            c = NextChar();
        if (c != '#')
            break;
        while (c != '\n' && c != -1)
            c = NextChar();
    }
    if (c == -1) {
        fTokenStart = GetMark();
        return tokenCode = kCifTokenEnd;
    }
    fTokenStart = {fPosition - 1, fLine};
    const std::string& text = fText;
    if (c == '_') {
        ReadWord();
        writtenName = tokenText;
        if (dictionary) {
            CifString canonical;
            if (dictionary->GetCanonicalName(tokenText, canonical))
                tokenText = canonical.Str();
        }
        return tokenCode = kCifTokenItemName;
    }
    if (c == '\'' || c == '"') {
        const char q = char(c);
        tokenOffset = fPosition;
        for (;;) {
            const int d = NextChar();
            if (d == -1 || d == '\n') {
                if (d == '\n')
                    Seek(-1);   // the message names the line of the quote
                ReportDamage(block, GetLine(), q == '\'' ? "Unmatched '" : "Unmatched \"");
                break;
            }
            if (d == q) {
                const int next = PeekChar();
                const bool escaped = !tokenText.empty() && tokenText.back() == '\\';
                if ((next == -1 || IsWhite(next)) && !escaped) {
                    if (next != -1)
                        NextChar();
                    break;
                }
            }
            tokenText.push_back(char(d));
        }
        return tokenCode = kCifTokenValue;
    }
    if (c == ';') {
        std::size_t begin = fPosition;
        bool dropped = false;
        if (begin < text.size() && text[begin] == '\n') {
            NextChar();
            ++begin;
            dropped = true;
        }
        tokenOffset = begin;
        // The dropped newline may itself be the one before the closing ";".
        const std::size_t close = text.find("\n;", dropped ? begin - 1 : begin);
        if (close == std::string::npos) {
            ReportDamage(block, fTokenStart.line, "Text field starting with ';' is not terminated");
            tokenText.assign(text, begin, std::string::npos);
            Seek(std::int64_t(text.size()) - std::int64_t(fPosition));
        } else {
            if (close >= begin)
                tokenText.assign(text, begin, close - begin);
            Seek(std::int64_t(close + 2) - std::int64_t(fPosition));
            NextChar(); // the character after the closing ";"
        }
        return tokenCode = kCifTokenValue;
    }
    const std::size_t begin = ReadWord();
    tokenOffset = begin;
    // Reserved words begin with one of these letters; other values skip the tests.
    const char first = char(c | 0x20);
    if (first != 'g' && first != 'd' && first != 's' && first != 'i' && first != 'l') {
        qualifier = tokenText.size() == 1 ? (c == '?' ? 1 : c == '.' ? 2 : 0) : 0;
        return tokenCode = kCifTokenValue;
    }
    if (StartsWithWord("global_"))
        return tokenCode = kCifTokenGlobal;
    if (StartsWithWord("data_")) {
        categoriesSeen.RemoveAll();
        return tokenCode = kCifTokenData;
    }
    if (StartsWithWord("save_")) {
        categoriesSeen.RemoveAll();
        const bool dotted = tokenText.find('.') != std::string::npos;
        if (inFrame) {
            if (tokenText.size() == 5) {
                inFrame = false;
                return tokenCode = kCifTokenFrameEnd;
            }
            ReportError(block, "Reserved word 'save_' missing");
            return tokenCode = dotted ? kCifTokenItemFrame : kCifTokenCategoryFrame;
        }
        if (tokenText.size() == 5) {
            ReportError(block, "Reserved word 'save' redundent");
            return tokenCode = kCifTokenFrameEnd;
        }
        inFrame = true;
        frameStart = std::int64_t(begin) + 1;
        return tokenCode = dotted ? kCifTokenItemFrame : kCifTokenCategoryFrame;
    }
    if (StartsWithWord("include_"))
        return tokenCode = kCifTokenInclude;
    if (StartsWithWord("loop_"))
        return tokenCode = kCifTokenLoop;
    if (tokenText == "?")
        qualifier = 1;
    else if (tokenText == ".")
        qualifier = 2;
    return tokenCode = kCifTokenValue;
}

// ---- item runs and loops ----

namespace {

// The plain values of a loop's columns as read: where their texts stand in the
// file's text (a text that is not found there is kept in a block of its own), a
// qualifier each.
class CifLoopValues {
public:
    CifLoopValues(std::size_t columns, const std::string& file) : fColumns(columns), fFile(file) {}

    void Add(std::size_t column, int qualifier, const std::string& text, std::size_t offset)
    {
        const std::uint32_t length = std::uint32_t(text.size());
        if (offset > fFile.size() || std::string_view(fFile).substr(offset, text.size()) != text) {
            offset = fFile.size() + fOwn.size();
            fOwn += text;
        }
        fColumns[column].push_back({offset, length, qualifier});
    }

    // Appends each column's values to its item of category (columns[k]: the item's
    // index, or -1), the items on threads of their own: each touches only its item.
    void MakeValues(CifCategory& category, const std::vector<int>& columns) const
    {
        std::vector<std::size_t> work;
        std::size_t values = 0;
        for (std::size_t k = 0; k < fColumns.size(); ++k)
            if (columns[k] >= 0 && !fColumns[k].empty()) {
                work.push_back(k);
                values += fColumns[k].size();
            }
        std::atomic<std::size_t> next{0};
        auto run = [&] {
            for (std::size_t w = next++; w < work.size(); w = next++)
                MakeColumn(category.items[std::uint32_t(columns[work[w]])], fColumns[work[w]]);
        };
        // Threads only where there is enough to share.
        const std::size_t threads =
            values < 100000 ? 1 : std::min<std::size_t>(work.size(), std::size_t(UsableThreadCount()));
        std::vector<std::thread> helpers;
        for (std::size_t t = 1; t < threads; ++t)
            helpers.emplace_back(run);
        run();
        for (std::thread& t : helpers)
            t.join();
    }

private:
    struct Entry {
        std::size_t offset;
        std::uint32_t length;
        int qualifier;
    };

    const char* TextAt(std::size_t offset) const
    {
        return offset < fFile.size() ? fFile.data() + offset : fOwn.data() + (offset - fFile.size());
    }

    void MakeColumn(CifDataItem& item, const TLargeVector<Entry>& entries) const
    {
        const CifNameAttribute& def = item.definition;
        item.values.Reserve(std::uint32_t(entries.size()));
        for (const Entry& e : entries) {
            CifItemValue value(def.valueType, 1, def.CaseSensitive());
            value.SetFromToken(def.valueType, e.qualifier, TextAt(e.offset), e.length);
            item.AddValue(std::move(value));
        }
    }

    std::vector<TLargeVector<Entry>> fColumns;
    const std::string& fFile;
    std::string fOwn;
};

} // namespace

namespace {

// t belongs to category c when its characters after "_" up to c's length equal c
// and it ends there or goes on with ".".
bool InCategoryGroup(std::string_view t, std::string_view c)
{
    const std::size_t n = c.size();
    if (t.size() < n + 1 || CifCompareNoCaseN(t.substr(1), c, n) != 0)
        return false;
    return t.size() == n + 1 || t[n + 1] == '.';
}

bool HasDotAfterCategory(std::string_view t, std::string_view c)
{
    return t.size() > c.size() + 2 && t[c.size() + 1] == '.';
}

} // namespace

int CifFileIo::NoteCategory(std::string_view itemName, CifDataBlock* block)
{
    std::string_view category = itemName;
    if (!category.empty() && category.front() == '_')
        category.remove_prefix(1);
    category = category.substr(0, category.find('.'));
    for (const CifString& seen : categoriesSeen)
        if (seen.EqualsNoCase(category)) {
            ReportError(block, "Repeated category '" + std::string(category) + "' at item name '" +
                                   std::string(itemName) + "'");
            return 0;
        }
    categoriesSeen.Append(CifString(category));
    return 1;
}

void CifFileIo::SetValue(int type, CifItemValue& value) const
{
    value.SetFromToken(type, qualifier, tokenText.data(), tokenText.size());
}

namespace {

// Names a new item of category from the current token and gives it the
// dictionary's definition.
void NameItem(CifDataItem& item, const CifCategory& category, const std::string& token, const std::string& written,
              const CifDataBlock* dictionary, const CifDataBlock* block)
{
    const std::string_view c = category.name.View();
    if (HasDotAfterCategory(token, c))
        item.SetName(c, std::string_view(token).substr(c.size() + 2), written != token ? written : std::string());
    else
        item.SetName(c, token, written);
    if (dictionary && dictionary != block)
        dictionary->ApplyNameAttributes(item);
}

} // namespace

void CifFileIo::ParseItems(const CifDataBlock* dictionary, CifDataBlock* block, CifCategory& category)
{
    category.SetNameFromItemName(tokenText);
    bool fixed = false;
    while (tokenCode == kCifTokenItemName && InCategoryGroup(tokenText, category.name.View())) {
        if (!fixed) {
            category.SetNameFromItemName(tokenText);
            if (tokenText.size() > category.name.Length() + 2) {
                fixed = true;
                NoteCategory(tokenText, block);
            }
        }
        bool duplicate = false;
        for (const CifDataItem& item : category.items)
            if (item.FullName().EqualsNoCase(tokenText) ||
                (!HasDotAfterCategory(tokenText, category.name.View()) && item.itemName.EqualsNoCase(tokenText))) {
                duplicate = true;
                break;
            }
        if (duplicate) {
            ReportError(block, "Duplicate item names");
            NextToken(block, dictionary);
            NextToken(block, dictionary);
            continue;
        }
        CifDataItem item;
        NameItem(item, category, tokenText, writtenName, dictionary, block);
        CifItemValue value(item.definition.valueType, 1, item.definition.CaseSensitive());
        const int nameLine = GetLine();
        if (NextToken(block, dictionary) == kCifTokenValue) {
            SetValue(item.definition.valueType, value);
        } else {
            ReportDamage(block, nameLine, "Item value expected");
            StepBack();
        }
        item.AddValue(std::move(value));
        category.items.Append(std::move(item));
        NextToken(block, dictionary);
    }
}

void CifFileIo::ParseLoop(const CifDataBlock* dictionary, CifDataBlock* block, CifCategory& category)
{
    if (NextToken(block, dictionary) != kCifTokenItemName) {
        ReportError(block, "Item name expected");
        return;
    }
    // Columns: the item index in the category, or -1 for an ignored one.
    std::vector<int> columns;
    bool fixed = false;
    category.SetNameFromItemName(tokenText);
    while (tokenCode == kCifTokenItemName) {
        if (!fixed) {
            if (category.items.IsEmpty())
                category.SetNameFromItemName(tokenText);
            if (tokenText.size() > category.name.Length() + 2 && InCategoryGroup(tokenText, category.name.View())) {
                fixed = true;
                NoteCategory(tokenText, block);
            }
        }
        int column = -1;
        const std::string_view c = category.name.View();
        bool duplicate = false;
        for (const CifDataItem& item : category.items)
            if (item.FullName().EqualsNoCase(tokenText) || item.itemName.EqualsNoCase(tokenText))
                duplicate = true;
        if (duplicate) {
            ReportError(block, "Duplicate item names");
        } else if (!InCategoryGroup(tokenText, c) || (category.items.Count() > 0 && !HasDotAfterCategory(tokenText, c))) {
            ReportError(block, "Item name '" + tokenText + "' is not in the same category group '" +
                                   std::string(c) + "'");
        } else {
            CifDataItem item;
            NameItem(item, category, tokenText, writtenName, dictionary, block);
            column = int(category.items.Count());
            category.items.Append(std::move(item));
        }
        columns.push_back(column);
        NextToken(block, dictionary);
    }
    if (tokenCode == kCifTokenEnd)
        ReportDamage(block, GetLine(), "Item value expected");

    // Where rows start and end, to name the line of a row that lost or gained a
    // value: written one row per line, that row is the first to span two lines or
    // to start on the line where the row before it ended.
    std::size_t col = 0;
    bool rowOpen = false;
    int rowStart = 0, previousRowEnd = 0, suspect = 0;
    bool singleLineRows = true;
    std::uint32_t rows = 0;
    // A loop's plain values are kept as texts in one block while it is read and become
    // values once their number is known: each item's values are then made in one
    // allocation, the items side by side. A large loop (a million sites) otherwise
    // spends most of its time growing and moving its value arrays.
    CifLoopValues pending(columns.size(), Text());
    while (tokenCode == kCifTokenValue) {
        const int valueLine = fTokenStart.line;
        if (col == 0) {
            rowStart = valueLine;
            if (suspect == 0 && rows > 0 && singleLineRows && rowStart == previousRowEnd)
                suspect = previousRowEnd;
        }
        const int target = columns[col];
        if (target >= 0) {
            CifDataItem& item = category.items[std::uint32_t(target)];
            const CifNameAttribute& def = item.definition;
            if (def.structureCount > 1) {
                CifItemValue list(def.valueType, std::uint32_t(def.structureCount), def.CaseSensitive());
                for (int s = 0; s < def.structureCount && tokenCode == kCifTokenValue; ++s) {
                    CifItemValue element(def.valueType, 1, def.CaseSensitive());
                    SetValue(def.valueType, element);
                    list.AppendElement(element);
                    if (s + 1 < def.structureCount)
                        NextToken(block, dictionary);
                }
                item.AddValue(std::move(list));
            } else {
                pending.Add(col, qualifier, tokenText, tokenOffset);
            }
        }
        rowOpen = true;
        if (++col == columns.size()) {
            col = 0;
            rowOpen = false;
            const int rowEnd = fTokenStart.line + int(std::count(tokenText.begin(), tokenText.end(), '\n'));
            if (rowEnd != rowStart) {
                if (rows == 0)
                    singleLineRows = false;
                else if (singleLineRows && suspect == 0)
                    suspect = rowStart;
            }
            previousRowEnd = rowEnd;
            ++rows;
        }
        NextToken(block, dictionary);
    }
    pending.MakeValues(category, columns);
    if (rowOpen) {
        ReportDamage(block, suspect > 0 ? suspect : rowStart,
                     "Number of item values does not match number of item names");
        for (; col < columns.size(); ++col)
            if (columns[col] >= 0) {
                CifDataItem& item = category.items[std::uint32_t(columns[col])];
                item.AddValue(CifItemValue(item.definition.valueType, 1, item.definition.CaseSensitive()));
            }
    }
}
