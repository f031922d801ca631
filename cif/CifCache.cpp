/*
 * Stores parsed data blocks as text in a cache folder, so that an unchanged source file can be
 * loaded again without parsing. A key made from the identities of the source and its dictionary is
 * hashed into the cache file's name and also written inside the file, where loading compares it in
 * full. Writer and Reader are mirror images: the records carry no field names, so both must handle
 * the same fields in the same order. Loading checks the whole text into scratch blocks before the
 * file object is touched, and writing goes through a temporary file that is then renamed.
 * CifCategory's own Write and Read use the same pair for a single category.
 */
#include "cif/CifCache.h"

#include "cif/CifFile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Joins canonical path, size and modification time with "|", so that two spellings of one path
// agree and an edited file gets a new identity. The contents are not read. Any failure gives an
// empty string, which Key turns into "do not cache".
std::string FileIdentity(const std::string& path)
{
    std::error_code ec;
    const fs::path canonical = fs::canonical(path, ec);
    if (ec)
        return std::string();
    const auto size = fs::file_size(canonical, ec);
    if (ec)
        return std::string();
    const auto time = fs::last_write_time(canonical, ec);
    if (ec)
        return std::string();
    return canonical.string() + "|" + std::to_string(size) + "|" +
           std::to_string(time.time_since_epoch().count());
}

std::uint64_t Fnv1a(const std::string& text)
{
    std::uint64_t h = 1469598103934665603ull;
    // The bytes are taken as unsigned, so that characters above 127 are not sign-extended, and the
    // product wraps modulo 2 to the 64th. The result picks the cache file's name, so changing a
    // constant here orphans the existing files.
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// ---- writing ----

class Writer {
public:
    // A number is decimal digits closed by a newline, which Reader::Number insists on.
    void Number(long long n)
    {
        fOut += std::to_string(n);
        fOut += '\n';
    }
    // The length comes first, so the text may itself hold newlines, blanks or digits: "atom"
    // becomes "4 atom" and a newline, and an empty string becomes "0 " and a newline.
    void Text(const std::string& s)
    {
        fOut += std::to_string(s.size());
        fOut += ' ';
        fOut += s;
        fOut += '\n';
    }
    void Text(const CifString& s) { Text(s.Str()); }
    // Nested lists are written depth first, each element as a full value. A list count of -1 says
    // there is no list, which keeps that case apart from an empty list, written as 0.
    void Value(const CifItemValue& v)
    {
        Number(v.Type());
        Number(v.Structure());
        Number(v.GetState());
        Number(v.Flags());
        Text(v.Text());
        const std::vector<CifItemValue>* list = v.List();
        Number(list ? static_cast<long long>(list->size()) : -1);
        if (list)
            for (const CifItemValue& e : *list)
                Value(e);
    }
    void Definition(const CifNameAttribute& d)
    {
        Text(d.fullName);
        Text(d.typeCode);
        Text(d.primitiveCode);
        // The casts give the fields one common type so that they can stand in one braced list.
        // Their order is the order in which Reader::Definition takes them.
        for (long long n : {(long long)d.flags, (long long)d.valueType, (long long)d.structureCount,
                            (long long)d.dimension, (long long)d.indexCount, (long long)d.organisation,
                            (long long)d.typeIndex, (long long)d.fileOffset})
            Number(n);
        Number(d.aliases ? static_cast<long long>(d.aliases->Count()) : -1);
        if (d.aliases)
            for (const CifAlias& a : *d.aliases)
                Alias(a);
        // Optional parts are announced by 1 or 0, so the reader knows whether a record follows.
        Number(d.defaultValue ? 1 : 0);
        if (d.defaultValue)
            Value(*d.defaultValue);
    }
    void Alias(const CifAlias& a)
    {
        Text(a.aliasName);
        Text(a.dictionary);
        Text(a.version);
    }
    void Item(const CifDataItem& item)
    {
        Definition(item.definition);
        Text(item.itemName);
        Number(item.alias ? 1 : 0);
        if (item.alias)
            Alias(*item.alias);
        // The reader takes exactly this many values before it expects the links, so the count and
        // the loop below must agree.
        Number(item.ValueCount());
        for (const CifItemValue& v : item.values)
            Value(v);
        // The three lists carry no labels; their order alone tells them apart, and Reader::Item
        // walks them in the same order.
        for (const ReVarCifArray<CifCategoryIndex>* links : {&item.parents, &item.children, &item.dependents}) {
            Number(links->Count());
            for (const CifCategoryIndex& l : *links)
                Link(l);
        }
        Number(item.related.Count());
        for (const CifRelatedItem& r : item.related) {
            // The link part is written as for the other lists, and the function code follows as
            // the one extra field.
            Link(r);
            Text(r.functionCode);
        }
    }
    void Link(const CifCategoryIndex& l)
    {
        Number(l.categoryIndex);
        Number(l.itemIndex);
        Text(l.name);
    }
    // The file path and dictionary index are left out, as they depend on the file object the block
    // is loaded into; Load sets them and rebuilds the construct list and name attributes.
    void Block(const CifDataBlock& b)
    {
        Text(b.name);
        Text(b.dictionaryTitle);
        Text(b.dictionaryVersion);
        Number(b.textOffset);
        for (const ReVarCifArray<CifString>* list : {&b.errors, &b.warnings}) {
            Number(list->Count());
            for (const CifString& s : *list)
                Text(s);
        }
        Number(b.categories.Count());
        for (const CifCategory& c : b.categories)
            Category(c);
    }
    void Category(const CifCategory& c)
    {
        Number(c.index);
        Text(c.name);
        Number(c.keyNames.Count());
        for (const CifString& k : c.keyNames)
            Text(k);
        Number(c.items.Count());
        for (const CifDataItem& item : c.items)
            Item(item);
    }
    // Load's first and last lines are added to this text directly, outside the methods above.
    std::string fOut;
};

// ---- reading: every count and length checked against the bytes left ----

class Reader {
public:
    // Keeps a reference, so the string must outlive the reader.
    explicit Reader(const std::string& text) : fText(text) {}
    // Stays false after the first failure. From then on Number returns its lower bound, Text2 an
    // empty string, and the counted loops stop, so a caller can read several fields and test once
    // at the end.
    bool ok = true;

    // Reads one number line and requires it to lie within low .. high. A failure returns low, so
    // the result means something only while ok holds.
    long long Number(long long low, long long high)
    {
        if (!ok)
            return low;
        std::size_t i = fPos;
        bool negative = false;
        if (i < fText.size() && fText[i] == '-') {
            negative = true;
            ++i;
        }
        long long n = 0;
        const std::size_t digits = i;
        // Eighteen digits always fit a signed 64-bit number, so the sum cannot overflow. A
        // nineteenth digit is left standing where the newline is expected and fails the test
        // below.
        while (i < fText.size() && fText[i] >= '0' && fText[i] <= '9' && i - digits < 18)
            n = n * 10 + (fText[i++] - '0');
        if (i == digits || i >= fText.size() || fText[i] != '\n')
            return Fail(low);
        fPos = i + 1;
        n = negative ? -n : n;
        if (n < low || n > high)
            return Fail(low);
        return n;
    }
    // A count of elements that each need at least one byte.
    std::uint32_t Count() { return std::uint32_t(Number(0, std::min<long long>(Left(), 0x7fffffff))); }
    // Reads what Writer::Text wrote; the length, not the content, decides where the text ends.
    CifString Text2()
    {
        if (!ok)
            return CifString();
        std::size_t i = fPos;
        long long n = 0;
        const std::size_t digits = i;
        while (i < fText.size() && fText[i] >= '0' && fText[i] <= '9' && i - digits < 18)
            n = n * 10 + (fText[i++] - '0');
        if (i == digits || i >= fText.size() || fText[i] != ' ')
            return Fail(CifString());
        ++i;
        // The text and its closing newline must both fit: for "4 atom" and a newline, five bytes
        // are left after the blank and 4 + 1 are needed. This test comes first so that the index
        // after it stays in range.
        if (n < 0 || std::size_t(n) + 1 > fText.size() - i || fText[i + std::size_t(n)] != '\n')
            return Fail(CifString());
        CifString s(fText.data() + i, std::size_t(n));
        fPos = i + std::size_t(n) + 1;
        return s;
    }
    // The ranges must cover whatever Writer::Value can emit, because a number outside them makes
    // the whole cache file a miss. The depth is 0 for a value held directly by an item or a
    // default.
    bool Value(CifItemValue& v, int depth)
    {
        const int type = int(Number(1, 3));
        const long long structure = Number(1, 4096);
        const int state = int(Number(0, 100000));
        const long long flags = Number(0, 15);
        CifString text = Text2();
        const long long listCount = Number(-1, std::min<long long>(Left(), 4096));
        if (!ok)
            return false;
        if (listCount >= 0) {
            // Lists are accepted at depths 0, 1 and 2, so an element at depth 3 must be plain.
            // This bounds the recursion whatever the text says.
            if (depth > 2 || structure < 2)
                return Fail(false);
            CifItemValue list(type, std::uint32_t(structure), flags & 1);
            for (long long k = 0; k < listCount && ok; ++k) {
                CifItemValue e;
                if (Value(e, depth + 1))
                    list.AppendElement(e);
            }
            // Flags and state are set after the elements have been added, so that the stored ones
            // prevail over what building the list produced.
            list.SetFlags(std::uint32_t(flags));
            v = std::move(list);
            if (state != v.GetState())
                v.SetState(state);
            return ok;
        }
        v = CifItemValue(type, 1, flags & 1);
        // The three basic states are rebuilt through the token marker: 2 for inapplicable, 1 for
        // unknown, 0 for the rest. Another state goes in as 0 and is then set explicitly below.
        v.SetFromToken(type, state == kCifInapplicable ? 2 : (state == kCifUnknown ? 1 : 0), text.c_str(), text.Length());
        if (state != kCifValuePresent && state != kCifUnknown && state != kCifInapplicable)
            v.SetState(state);
        v.SetFlags(std::uint32_t(flags));
        return ok;
    }
    bool Alias(CifAlias& a)
    {
        a.aliasName = Text2();
        a.dictionary = Text2();
        a.version = Text2();
        return ok;
    }
    bool Definition(CifNameAttribute& d)
    {
        d.fullName = Text2();
        d.typeCode = Text2();
        d.primitiveCode = Text2();
        d.flags = std::uint32_t(Number(0, 15));
        d.valueType = std::int32_t(Number(1, 3));
        d.structureCount = std::int32_t(Number(1, 4096));
        d.dimension = std::int32_t(Number(0, 4096));
        d.indexCount = std::int32_t(Number(0, 4096));
        d.organisation = std::int32_t(Number(0, 1));
        d.typeIndex = std::int32_t(Number(-1, 0x7fffffff));
        d.fileOffset = std::int32_t(Number(-0x7fffffff, 0x7fffffff));
        const long long aliases = Number(-1, std::min<long long>(Left(), 0x7fffffff));
        // A count of 0 or more creates the list, even an empty one; -1 leaves the pointer null, as
        // it was when written.
        if (aliases >= 0) {
            d.aliases = std::make_unique<ReVarCifArray<CifAlias>>();
            for (long long k = 0; k < aliases && ok; ++k) {
                CifAlias a;
                if (Alias(a))
                    d.aliases->Append(std::move(a));
            }
        }
        if (Number(0, 1) == 1) {
            d.defaultValue = std::make_unique<CifItemValue>();
            Value(*d.defaultValue, 0);
        }
        return ok;
    }
    bool Item(CifDataItem& item)
    {
        Definition(item.definition);
        item.itemName = Text2();
        if (Number(0, 1) == 1) {
            item.alias = std::make_unique<CifAlias>();
            Alias(*item.alias);
        }
        const std::uint32_t n = Count();
        // Count never exceeds the bytes left, so a damaged count cannot ask for more elements than
        // the text has bytes.
        item.values.Reserve(n);
        for (std::uint32_t k = 0; k < n && ok; ++k) {
            CifItemValue v;
            if (Value(v, 0))
                item.values.Append(std::move(v));
        }
        for (ReVarCifArray<CifCategoryIndex>* links : {&item.parents, &item.children, &item.dependents}) {
            const std::uint32_t count = Count();
            for (std::uint32_t k = 0; k < count && ok; ++k) {
                CifCategoryIndex l;
                Link(l);
                links->Append(std::move(l));
            }
        }
        const std::uint32_t related = Count();
        for (std::uint32_t k = 0; k < related && ok; ++k) {
            CifRelatedItem r;
            Link(r);
            r.functionCode = Text2();
            item.related.Append(std::move(r));
        }
        return ok;
    }
    // Indexes are taken as written: every use looks them up with a range check.
    void Link(CifCategoryIndex& l)
    {
        l.categoryIndex = std::int32_t(Number(-1, 0x7fffffff));
        l.itemIndex = std::int32_t(Number(-1, 0x7fffffff));
        l.name = Text2();
    }
    bool Block(CifDataBlock& b)
    {
        b.name = Text2();
        b.dictionaryTitle = Text2();
        b.dictionaryVersion = Text2();
        b.textOffset = Number(0, 0x7fffffffffffll);
        for (ReVarCifArray<CifString>* list : {&b.errors, &b.warnings}) {
            const std::uint32_t n = Count();
            for (std::uint32_t k = 0; k < n && ok; ++k)
                list->Append(Text2());
        }
        const std::uint32_t categories = Count();
        // The categories are read one at a time so that each name can be compared with the one
        // before. Equal names, compared without regard to case, are refused as well.
        for (std::uint32_t k = 0; k < categories && ok; ++k) {
            CifCategory c;
            Category(c);
            // Categories are kept sorted by name: a file out of order is damaged.
            if (ok && !b.categories.IsEmpty() &&
                CifCompareNoCase(b.categories[b.categories.Count() - 1].name.View(), c.name.View()) >= 0)
                return Fail(false);
            if (ok)
                b.categories.Append(std::move(c));
        }
        return ok;
    }
    bool Category(CifCategory& c)
    {
        c.index = std::int32_t(Number(0, 0x7fffffff));
        c.name = Text2();
        const std::uint32_t keys = Count();
        for (std::uint32_t j = 0; j < keys && ok; ++j)
            c.keyNames.Append(Text2());
        const std::uint32_t items = Count();
        for (std::uint32_t j = 0; j < items && ok; ++j) {
            CifDataItem item;
            if (Item(item))
                c.items.Append(std::move(item));
        }
        return ok;
    }
    // Matches a fixed line including its newline. On text cut short the compared part is shorter
    // and differs, so this fails without reading past the end.
    bool Line(const std::string& expected)
    {
        if (fText.compare(fPos, expected.size() + 1, expected + "\n") != 0)
            return Fail(false);
        fPos += expected.size() + 1;
        return true;
    }
    // Tests ok too, so a failure that a caller has not yet looked at is caught here.
    bool AtEnd() const { return ok && fPos == fText.size(); }
    std::size_t Position() const { return fPos; }

private:
    long long Left() const { return (long long)(fText.size() - fPos); }
    template <class T>
    T Fail(T value)
    {
        // Hands back the value it was given, so a method can record the failure and return its
        // fallback in one statement.
        ok = false;
        return value;
    }
    const std::string& fText;
    std::size_t fPos = 0;
};

} // namespace

// A category's record as the cache file keeps it, written and read on its own.
void CifCategory::Write(std::FILE* file) const
{
    Writer w;
    w.Category(*this);
    std::fwrite(w.fOut.data(), 1, w.fOut.size(), file);
}

bool CifCategory::Read(std::FILE* file)
{
    // The record is taken from the rest of the file, which is then left just
    // after it (or where it was, when the record is damaged).
    const long start = std::ftell(file);
    // A stream that cannot tell its position could not be put back afterwards, so nothing is read
    // from it.
    if (start < 0)
        return false;
    std::string text;
    char buffer[65536];
    // The record does not state its total length, so the rest of the file is taken and the reader
    // finds the end.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    Reader r(text);
    // Parsed into a separate object, so that damage leaves this category unchanged.
    CifCategory record;
    const bool ok = r.Category(record);
    // Position counts from the start of the text, hence the added start: a record of 50 bytes at
    // offset 200 leaves the stream at 250, ready for the next one.
    std::fseek(file, start + (ok ? long(r.Position()) : 0L), SEEK_SET);
    if (!ok)
        return false;
    // Index and name are replaced, but key names and items are appended: a category that already
    // holds some keeps them in front.
    index = record.index;
    name = record.name;
    for (CifString& k : record.keyNames)
        keyNames.Append(std::move(k));
    for (CifDataItem& item : record.items)
        items.Append(std::move(item));
    return true;
}

// Raised whenever the reader stores a file differently, so that caches written by
// an older reader are read afresh (2: a frame's last category keeps the frame;
// 3: items keep their parents, children, dependents and related items, and an
// item's type is its first item_type row or an ancestor's, in table order).
constexpr const char* kCifReaderRevision = "\nreader 3";

// An empty result means the reading cannot be cached, and both Load and Write then give up. The
// key covers the dictionary as well, since the stored items depend on it.
std::string CifCache::Key(const char* path, const CifDataBlock* dictionary)
{
    if (!path)
        return std::string();
    const std::string file = FileIdentity(path) + kCifReaderRevision;
    // The revision is always appended, so a failed identity shows as the bare revision text rather
    // than as an empty string.
    if (file == kCifReaderRevision)
        return std::string();
    if (!dictionary)
        return file + "\nalone";
    const std::string dict = FileIdentity(dictionary->filePath.Str());
    if (dict.empty())
        return std::string();
    // The block name is added because one dictionary file may hold several blocks with the same
    // file identity.
    return file + "\n" + dict + "\n" + dictionary->name.Str();
}

// The name is 16 hexadecimal digits and ".cifcache", 25 characters that fit the buffer. Two keys
// may share a name; the key stored in the file settles which one it belongs to.
std::string CifCache::PathFor(const std::string& key) const
{
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.cifcache", static_cast<unsigned long long>(Fnv1a(key)));
    return (fs::path(fFolder) / name).string();
}

// Returns false for every kind of miss, with cif unchanged, so the caller can still parse the
// source file.
bool CifCache::Load(const char* path, const CifDataBlock* dictionary, CifFile& cif) const
{
    const std::string key = Key(path, dictionary);
    if (key.empty())
        return false;
    // Anything but a readable plain file (a folder of that name, say) is a miss.
    const std::string cacheFile = PathFor(key);
    std::error_code ec;
    if (!fs::is_regular_file(cacheFile, ec))
        return false;
    std::ifstream in(cacheFile, std::ios::binary);
    if (!in)
        return false;
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return false;
    }
    Reader r(text);
    // The first line and the full key are checked before any block: a file written for another key
    // under the same hash is a miss.
    if (!r.Line(kMagic) || r.Text2() != CifString(key) || !r.ok)
        return false;
    const std::uint32_t count = r.Count();
    // Blocks are read into scratch, so that damage in a later block does not leave the earlier
    // ones in cif.
    std::vector<CifDataBlock> scratch(r.ok ? count : 0);
    for (CifDataBlock& b : scratch)
        if (!r.Block(b))
            return false;
    // If the count itself failed, scratch is empty and the loop above did nothing; AtEnd then
    // rejects the file through ok. Text after the END line is refused too.
    if (!r.Line("END") || !r.AtEnd())
        return false;
    // Whole and well-formed: the blocks join the file object.
    const int dictionaryIndex = dictionary ? cif.FindBlock(dictionary->name.View()) : -1;
    for (CifDataBlock& b : scratch) {
        b.filePath = CifString(path);
        // Without a dictionary block in cif the index is the count before Append, the place this
        // block is about to take, so it refers to itself. If cif holds 2 blocks, two loaded ones
        // get 2 and 3.
        b.dictionaryIndex = dictionaryIndex >= 0 ? dictionaryIndex : std::int32_t(cif.BlockCount());
        b.BuildConstructList();
        if (b.progress) {
            std::printf("Please be patient, processing file '%s' datablock '%s'\n", path, b.name.c_str());
            std::fflush(stdout);
        }
        b.BuildNameAttributes();
        cif.blocks.Append(std::move(b));
    }
    return true;
}

// Stores the blocks from first to the end, so a caller can leave out blocks that cif held before
// this reading. If first equals the count, a cache with no blocks is written.
bool CifCache::Write(const char* path, const CifDataBlock* dictionary, const CifFile& cif, std::uint32_t first) const
{
    const std::string key = Key(path, dictionary);
    if (key.empty() || first > cif.BlockCount())
        return false;
    Writer w;
    w.fOut = std::string(kMagic) + "\n";
    w.Text(key);
    w.Number(cif.BlockCount() - first);
    // cif is const, so indexing reads shared blocks in place instead of making the list copy them.
    for (std::uint32_t b = first; b < cif.BlockCount(); ++b)
        w.Block(cif.blocks[b]);
    w.fOut += "END\n";
    // A cache that cannot be written only costs the next reading its time: said on
    // standard error, never to the user.
    std::error_code ec;
    fs::create_directories(fFolder, ec);
    // The folder is tested rather than the error code of its creation, so a folder that was
    // already there counts as success.
    if (!fs::is_directory(fFolder, ec)) {
        std::fprintf(stderr, "Creating directory %s failed\n", fFolder.c_str());
        return false;
    }
    const std::string target = PathFor(key);
    // The temporary file lies in the same folder, so the rename stays within one file system and a
    // reader never meets a half-written file under the final name. The process number keeps two
    // programs from writing to the same temporary.
    const std::string temporary = target + ".tmp" + std::to_string(::getpid());
    bool written = false;
    {
        // The inner scope closes the stream, and so flushes it, before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(w.fOut.data(), std::streamsize(w.fOut.size()));
            written = bool(out);
        }
    }
    if (written) {
        fs::rename(temporary, target, ec);
        written = !ec;
    }
    if (!written) {
        // Removes what a failed write or rename left behind; ec keeps the removal from throwing
        // when there is no such file.
        fs::remove(temporary, ec);
        std::fprintf(stderr, "Writing permanent file %s failed\n", target.c_str());
    }
    return written;
}
