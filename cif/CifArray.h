#pragma once
// The CIF library's containers. CifArray<T> is the checked element access,
// DymVarCifArray<T> the insertion within a capacity, ReVarCifArray<T> the growable
// array every library object uses. Elements live in a std::vector and are moved,
// never byte-relocated; the capacity and growth increment are kept as numbers of
// their own so that growth follows the library's rule: an enlargement adds at
// least twice the increment and makes the amount added the new increment
// (capacities 1, 3, 7, 15, ... when appending one at a time). A large array (the
// values of a loop of a million rows) lies on huge pages (LargeTables.h).
#include "cif/CifRangeFailure.h"
#include "core/platform/LargeTables.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

template <class T>
class CifArray {
public:
    CifArray() = default;
    CifArray(const CifArray&) = default;
    CifArray(CifArray&&) noexcept = default;
    CifArray& operator=(const CifArray&) = default;
    CifArray& operator=(CifArray&&) noexcept = default;
    virtual ~CifArray() = default;

    // Checked: an index not below the count is a range failure ("CifArray").
    T& operator[](std::uint32_t i)
    {
        if (i >= fItems.size())
            CifRangeFailure("CifArray", i, Count());
        return fItems[i];
    }
    const T& operator[](std::uint32_t i) const
    {
        if (i >= fItems.size())
            CifRangeFailure("CifArray", i, Count());
        return fItems[i];
    }
    std::uint32_t Count() const { return static_cast<std::uint32_t>(fItems.size()); }
    bool IsEmpty() const { return fItems.empty(); }

    // Assigns source[i] to element i for i below both n and the count; the
    // count never changes here.
    virtual void Assign(const T* source, std::uint32_t n)
    {
        const std::uint32_t m = std::min(n, Count());
        if (m > 0)
            std::copy(source, source + m, fItems.begin());
    }

    auto begin() { return fItems.begin(); }
    auto end() { return fItems.end(); }
    auto begin() const { return fItems.begin(); }
    auto end() const { return fItems.end(); }

protected:
    TLargeVector<T> fItems;
};

template <class T>
class VarCifArray : public CifArray<T> {
protected:
    VarCifArray() = default;
};

template <class T>
class DymVarCifArray : public VarCifArray<T> {
public:
    std::uint32_t Capacity() const { return fCapacity; }

    // Inserts copies of n elements at pos (at or beyond the count: the end), cut to
    // the free room; returns the number inserted.
    virtual std::uint32_t Insert(std::uint32_t pos, const T* source, std::uint32_t n)
    {
        n = std::min<std::uint32_t>(n, fCapacity - this->Count());
        if (n == 0 || !source)
            return 0;
        pos = std::min(pos, this->Count());
        this->fItems.insert(this->fItems.begin() + pos, source, source + n);
        return n;
    }
    // Removes up to n elements from pos; returns the number removed.
    std::uint32_t Remove(std::uint32_t pos, std::uint32_t n)
    {
        const std::uint32_t count = this->Count();
        if (pos >= count || n == 0)
            return 0;
        n = std::min(n, count - pos);
        this->fItems.erase(this->fItems.begin() + pos, this->fItems.begin() + pos + n);
        return n;
    }
    void RemoveAll() { this->fItems.clear(); }
    // The array becomes copies of the n source elements: a longer array is cut,
    // a shorter one takes the rest at its end, within the room it has.
    void Assign(const T* source, std::uint32_t n) override
    {
        if (n < this->Count())
            Remove(n, this->Count() - n);
        CifArray<T>::Assign(source, n);
        const std::uint32_t count = this->Count();
        if (n > count)
            Insert(count, source + count, n - count);
    }
    // Releases what elements begin .. end - 1 hold, each left an empty value:
    // nothing moves and the count stays (the caller adjusts it).
    void DestroyRange(std::uint32_t begin, std::uint32_t end)
    {
        end = std::min(end, this->Count());
        for (std::uint32_t i = begin; i < end; ++i)
            this->fItems[i] = T();
    }

protected:
    std::uint32_t fCapacity = 1;
};

template <class T>
class ReVarCifArray : public DymVarCifArray<T> {
public:
    ReVarCifArray() { this->fItems.reserve(1); }
    ReVarCifArray(const ReVarCifArray& other) : DymVarCifArray<T>(other), fIncrement(other.fIncrement) {}
    ReVarCifArray(ReVarCifArray&& other) noexcept = default;
    ReVarCifArray& operator=(const ReVarCifArray& other) = default;
    ReVarCifArray& operator=(ReVarCifArray&& other) noexcept = default;

    std::uint32_t Increment() const { return fIncrement; }

    std::uint32_t Insert(std::uint32_t pos, const T* source, std::uint32_t n) override
    {
        MakeRoom(n);
        return DymVarCifArray<T>::Insert(pos, source, n);
    }
    std::uint32_t Append(const T& element) { return Insert(this->Count(), &element, 1); }
    // Appends by moving the element in.
    std::uint32_t Append(T&& element)
    {
        MakeRoom(1);
        if (this->Count() >= this->fCapacity)
            return 0;
        this->fItems.push_back(std::move(element));
        return 1;
    }
    // Inserts by moving the element in at pos (clamped to the count).
    std::uint32_t InsertMoved(std::uint32_t pos, T&& element)
    {
        MakeRoom(1);
        if (this->Count() >= this->fCapacity)
            return 0;
        pos = std::min(pos, this->Count());
        this->fItems.insert(this->fItems.begin() + pos, std::move(element));
        return 1;
    }
    // The array becomes copies of the n source elements, the storage grown first.
    void Assign(const T* source, std::uint32_t n) override
    {
        if (this->fCapacity < n)
            Grow(n < this->fCapacity + 2 * fIncrement ? 2 * fIncrement : n - this->fCapacity);
        DymVarCifArray<T>::Assign(source, n);
    }
    // Adds extra to the capacity and makes it the new increment; 0 stops growth.
    int Grow(std::uint32_t extra)
    {
        fIncrement = extra;
        if (extra == 0)
            return 0;
        this->fCapacity += extra;
        ReserveStorage();
        return 1;
    }
    // Adds extra to the capacity, keeping the increment.
    int Reserve(std::uint32_t extra)
    {
        if (fIncrement == 0)
            return 0;
        this->fCapacity += extra;
        ReserveStorage();
        return 1;
    }
    int ShrinkToFit()
    {
        if (fIncrement == 0)
            return 0;
        this->fCapacity = std::max<std::uint32_t>(this->Count(), 0);
        this->fItems.shrink_to_fit();
        return 1;
    }
    // Storage of exactly c elements. With keep the first min(count, c) elements
    // stay and the rest are dropped; without it every element is dropped. The
    // increment is unchanged.
    int SetCapacity(std::uint32_t c, bool keep)
    {
        if (fIncrement == 0)
            return 0;
        TLargeVector<T> fresh;
        fresh.reserve(c);
        if (keep) {
            const std::uint32_t kept = std::min(c, this->Count());
            std::move(this->fItems.begin(), this->fItems.begin() + kept, std::back_inserter(fresh));
        }
        this->fItems = std::move(fresh);
        this->fCapacity = c;
        return 1;
    }

private:
    // The storage follows the capacity geometrically, so that many small
    // reservations cost amortised constant time per element.
    void ReserveStorage()
    {
        if (this->fCapacity > this->fItems.capacity())
            this->fItems.reserve(std::max<std::size_t>(this->fCapacity, 2 * this->fItems.capacity()));
    }
    void MakeRoom(std::uint32_t n)
    {
        const std::uint32_t room = this->fCapacity - this->Count();
        if (room < n && fIncrement != 0)
            Grow(std::max(2 * fIncrement, n - room));
    }

    std::uint32_t fIncrement = 1;
};
