#include "cif/CifFile.h"

#include "cif/CifCache.h"
#include "cif/CifFileIo.h"

#include <cstdio>

int CifFile::FindBlock(std::string_view blockName) const
{
    for (std::uint32_t i = 0; i < blocks.Count(); ++i)
        if (blocks[i].name.EqualsNoCase(blockName))
            return int(i);
    return -1;
}

int CifFile::ReadFile(const char* path, const char* dictionaryName, int fullCheck)
{
    openError.clear();
    damageLine = 0;
    damageMessage.clear();
    const int b = dictionaryName ? FindBlock(dictionaryName) : -1;
    // Read through the const list: the dictionaries may be shared with other files.
    const CifBlockList& readOnly = blocks;
    const CifDataBlock* dictionary = b >= 0 ? &readOnly[std::uint32_t(b)] : nullptr;
    CifCache cache(cacheFolder);
    if (path && cache.Enabled() && cache.Load(path, dictionary, *this))
        return 1;
    CifFileIo io;
    const int opened = io.Open(path, 'r');
    if (opened != kCifOk) {
        // The caller shows openError; the log gets the path.
        openError = io.OpenError();
        std::printf("%s can not be opened\n", path ? path : "");
        std::fflush(stdout);
        return opened;
    }
    const std::uint32_t first = blocks.Count();
    const int result = Parse(io, b, fullCheck != 0);
    // Only a whole, undamaged reading is kept: a cached stop or damage would read
    // back as success. A large data file is not kept: its cache, every value with its
    // type and state, is three times the file, and writing it cost as much as reading
    // the file (seconds for a million sites), which loading it would not save.
    const bool large = fullCheck == 0 && io.Text().size() > kLargestCachedDataFile;
    if (result == 1 && damageLine == 0 && path && cache.Enabled() && !large)
        cache.Write(path, b >= 0 ? &readOnly[std::uint32_t(b)] : nullptr, *this, first);
    return result;
}

int CifFile::ReadText(std::string text, const char* path, const char* dictionaryName, int fullCheck)
{
    const int b = dictionaryName ? FindBlock(dictionaryName) : -1;
    CifFileIo io;
    io.OpenText(std::move(text), path);
    return Parse(io, b, fullCheck != 0);
}

int CifFile::Parse(CifFileIo& io, int b, bool fullCheck)
{
    CifDataBlock s;
    CifCategory scratch;
    s.filePath = io.GetPath();
    s.textOffset = io.GetPosition();
    const CifBlockList& readOnly = blocks;
    const CifDataBlock* dictionary = b >= 0 ? &readOnly[std::uint32_t(b)] : nullptr;
    io.NextToken(&s, dictionary);
    if (io.tokenCode == kCifTokenData) {
        const std::string_view blockName = std::string_view(io.tokenText).substr(5);
        const int d = FindBlock(blockName);
        if (d >= 0)
            s.AddMessage(CifDataBlock::kError, io.GetLine(),
                         "Repeated datablock name at index " + std::to_string(d) + " in file '" +
                             readOnly[std::uint32_t(d)].filePath.Str() + "'");
        s.name = CifString(blockName);
        io.NextToken(&s, dictionary);
    }
    for (;;) {
        const int code = io.tokenCode;
        if (code == kCifTokenGlobal) {
            io.NextToken(&s, dictionary);
            while (io.tokenCode == kCifTokenItemName || io.tokenCode == kCifTokenLoop) {
                if (io.tokenCode == kCifTokenItemName)
                    io.ParseItems(nullptr, &globalBlock, scratch);
                else
                    io.ParseLoop(nullptr, &globalBlock, scratch);
                if (!scratch.items.IsEmpty())
                    globalBlock.AddCategory(dictionary, fullCheck, io.GetLine(), int(io.frameStart), scratch, nullptr,
                                            nullptr, nullptr);
                scratch = CifCategory();
            }
            continue;
        }
        if (code != kCifTokenItemName && code != kCifTokenData && code != kCifTokenCategoryFrame &&
            code != kCifTokenItemFrame && code != kCifTokenInclude && code != kCifTokenLoop)
            break;
        // A dictionary read alone is checked against itself.
        s.ReadFrom(io, &globalBlock, dictionary ? dictionary : &s, fullCheck);
        s.dictionaryIndex = b >= 0 ? b : std::int32_t(blocks.Count());
        blocks.Append(std::move(s));
        dictionary = b >= 0 ? &readOnly[std::uint32_t(b)] : nullptr;
        s = CifDataBlock();
        s.filePath = io.GetPath();
        s.textOffset = io.GetPosition() - std::int64_t(io.tokenText.size());
    }
    stopLine = io.tokenCode == kCifTokenEnd ? 0 : io.GetLine();
    stopMessage = stopLine > 0 ? io.lastGrammarError : std::string();
    damageLine = io.damageLine;
    damageMessage = io.damageMessage;
    if (io.ForeignByteLine() > 0 && (damageLine == 0 || io.ForeignByteLine() <= damageLine)) {
        char text[96];
        std::snprintf(text, sizeof text, "The text holds a byte no CIF file holds (0x%02X)", unsigned(io.ForeignByte()));
        damageLine = io.ForeignByteLine();
        damageMessage = text;
    }
    return io.tokenCode == kCifTokenEnd ? 1 : 0;
}

void CifFile::PrintErrors() const
{
    const std::string report = ErrorReport();
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
}

std::string CifFile::ErrorReport() const
{
    std::string out;
    for (std::uint32_t i = 0; i < blocks.Count(); ++i) {
        const CifDataBlock& block = blocks[i];
        out += "\nThere are " + std::to_string(block.errors.Count()) + " errors in block " + block.name.Str() + " [" +
               std::to_string(i) + "]\n\n";
        for (const CifString& e : block.errors)
            out += e.Str() + "\n";
        out += "\nThere are " + std::to_string(block.warnings.Count()) + " warnings in block " + block.name.Str() +
               " [" + std::to_string(i) + "]\n\n";
        for (const CifString& w : block.warnings)
            out += w.Str() + "\n";
    }
    return out;
}

int CifFile::Locate(int block, int category, int item) const
{
    if (block < 0 || std::uint32_t(block) >= blocks.Count())
        return kCifNoBlock;
    const CifDataBlock& b = blocks[std::uint32_t(block)];
    if (category < 0 || std::uint32_t(category) >= b.categories.Count())
        return kCifNoCategory;
    if (item < 0 || std::uint32_t(item) >= b.categories[std::uint32_t(category)].items.Count())
        return kCifNoItem;
    return 0;
}

const CifDataItem* CifFile::GetDataItem(int block, int category, int item) const
{
    if (Locate(block, category, item) != 0)
        return nullptr;
    return &blocks[std::uint32_t(block)].categories[std::uint32_t(category)].items[std::uint32_t(item)];
}

int CifFile::GetItemKind(int block, int category, int item) const
{
    const int where = Locate(block, category, item);
    return where != 0 ? where : GetDataItem(block, category, item)->definition.valueType;
}

const CifString* CifFile::GetItemName(int block, int category, int item) const
{
    const CifDataItem* i = GetDataItem(block, category, item);
    return i ? &i->itemName : nullptr;
}

const ReVarCifArray<CifItemValue>* CifFile::GetItemValues(int block, int category, int item) const
{
    const CifDataItem* i = GetDataItem(block, category, item);
    return i ? &i->values : nullptr;
}

int CifFile::GetItemValue(int block, int category, int item, int row, const CifItemValue** out) const
{
    const int where = Locate(block, category, item);
    if (where != 0)
        return where;
    if (row < 0)
        return kCifNoValue;
    return GetDataItem(block, category, item)->GetItemValue(std::uint32_t(row), out);
}

int CifFile::GetValueString(int block, int category, int item, int row, const CifString** out, int k) const
{
    const int where = Locate(block, category, item);
    if (where != 0)
        return where;
    if (row < 0)
        return kCifNoValue;
    return GetDataItem(block, category, item)->GetValueString(std::uint32_t(row), out, k);
}
