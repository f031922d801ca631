#pragma once
// The object through which the system reads CIF files: a global block plus every
// data block read into it, in reading order. Reading a dictionary and then a file
// against it appends the file's blocks after the dictionary's; a block names its
// dictionary by index. Interface thread only; not shared.
#include "cif/CifBlockList.h"
#include "cif/CifDataBlock.h"

#include <string>

class CifFileIo;

class CifFile {
public:
    CifFile() = default;

    // Reads the file at path against the block named dictionaryName (none: the
    // file checks itself). 1 when read to its end, 0 when parsing stopped early,
    // or the open code (10001-10003). Grammar and validation problems are
    // messages in the blocks. Uses the cache folder when one is set.
    int ReadFile(const char* path, const char* dictionaryName, int fullCheck);
    // The same on text held in memory (no cache); path names it in messages.
    int ReadText(std::string text, const char* path, const char* dictionaryName, int fullCheck);

    int FindBlock(std::string_view blockName) const;
    std::uint32_t BlockCount() const { return blocks.Count(); }

    // Every block's errors and warnings to standard output.
    void PrintErrors() const;
    // The same text, for callers that show it elsewhere.
    std::string ErrorReport() const;

    // 1 text, 2 integer, 3 real; 10054 no block, 10053 no category, 10052 no item.
    int GetItemKind(int block, int category, int item) const;
    // The item name (after the first "."), or null when an index is outside.
    const CifString* GetItemName(int block, int category, int item) const;
    const ReVarCifArray<CifItemValue>* GetItemValues(int block, int category, int item) const;
    const CifDataItem* GetDataItem(int block, int category, int item) const;
    // The value's state, or 10054/10053/10052/10051.
    int GetItemValue(int block, int category, int item, int row, const CifItemValue** out) const;
    int GetValueString(int block, int category, int item, int row, const CifString** out, int k = 0) const;

    // Folder for cache files; empty (the default) reads without a cache. Data files
    // (read without the full check) above this size are never cached.
    std::string cacheFolder;
    static constexpr std::size_t kLargestCachedDataFile = std::size_t(16) << 20;
    // Why the last ReadFile could not open its file (a size refusal names the size).
    std::string openError;
    // The line where the last reading stopped before the end of its text (0: it did not).
    int stopLine = 0;
    // The last grammar message before that stop (empty when there was none).
    std::string stopMessage;
    // The first place where the last reading met damaged text (0: none): values
    // lost or shifted, or a byte no CIF holds. Such a reading is not cached.
    int damageLine = 0;
    std::string damageMessage;

    CifDataBlock globalBlock;
    CifBlockList blocks;

private:
    int Parse(CifFileIo& io, int dictionaryBlock, bool fullCheck);
    int Locate(int block, int category, int item) const;
};
