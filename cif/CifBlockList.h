#pragma once
// The data blocks of a CifFile in reading order: first, blocks shared read-only with
// other files (the parsed dictionaries, which every file is read against and which
// are large), then the file's own. Reading goes to either part; changing a shared
// block (non-const access to it) first gives the list a copy of its own, so a file
// never changes what others share.
#include "cif/CifDataBlock.h"

#include <cstdint>
#include <memory>
#include <vector>

class CifBlockList {
public:
    using SharedBlocks = std::shared_ptr<const std::vector<CifDataBlock>>;

    std::uint32_t Count() const { return SharedCount() + std::uint32_t(fOwn.size()); }
    bool IsEmpty() const { return Count() == 0; }

    // Checked: an index not below the count is a range failure ("CifArray").
    const CifDataBlock& operator[](std::uint32_t i) const
    {
        Check(i);
        return i < SharedCount() ? (*fShared)[i] : fOwn[i - SharedCount()];
    }
    CifDataBlock& operator[](std::uint32_t i)
    {
        Check(i);
        if (i < SharedCount())
            Unshare();
        return fOwn[i - SharedCount()];
    }
    std::uint32_t Append(CifDataBlock&& block)
    {
        fOwn.push_back(std::move(block));
        return 1;
    }
    // The list becomes shared's blocks, with none of its own.
    void Share(SharedBlocks shared)
    {
        fShared = std::move(shared);
        fOwn.clear();
    }
    // The blocks as one list that others can share (the list keeps reading them).
    SharedBlocks MakeShared()
    {
        Unshare();
        auto shared = std::make_shared<const std::vector<CifDataBlock>>(std::move(fOwn));
        Share(shared);
        return shared;
    }
    // Whether block i is read from a shared list.
    bool IsShared(std::uint32_t i) const { return i < SharedCount(); }

    class ConstIterator {
    public:
        ConstIterator(const CifBlockList* list, std::uint32_t i) : fList(list), fIndex(i) {}
        const CifDataBlock& operator*() const { return (*fList)[fIndex]; }
        const CifDataBlock* operator->() const { return &(*fList)[fIndex]; }
        ConstIterator& operator++()
        {
            ++fIndex;
            return *this;
        }
        bool operator!=(const ConstIterator& other) const { return fIndex != other.fIndex; }
        bool operator==(const ConstIterator& other) const { return fIndex == other.fIndex; }

    private:
        const CifBlockList* fList;
        std::uint32_t fIndex;
    };
    ConstIterator begin() const { return ConstIterator(this, 0); }
    ConstIterator end() const { return ConstIterator(this, Count()); }

private:
    std::uint32_t SharedCount() const { return fShared ? std::uint32_t(fShared->size()) : 0; }
    void Check(std::uint32_t i) const
    {
        if (i >= Count())
            CifRangeFailure("CifArray", i, Count());
    }
    void Unshare()
    {
        if (!fShared)
            return;
        std::vector<CifDataBlock> all(fShared->begin(), fShared->end());
        for (CifDataBlock& b : fOwn)
            all.push_back(std::move(b));
        fOwn = std::move(all);
        fShared.reset();
    }

    SharedBlocks fShared;
    std::vector<CifDataBlock> fOwn;
};
