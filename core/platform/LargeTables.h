#pragma once
// Memory for large tables (a million atom records, the values of a large CIF
// loop, a neighbour search's grid): from 4 MB on it is 2 MB aligned and offered
// to the system for huge pages. Touching fresh pages is most of what such a
// table costs, and far more so on a virtual machine, where each fault is a trip
// to the host: a fresh table of 275 MB took seconds to touch in 4 kB pages and a
// fraction of that in huge pages.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

// Null when the memory is not there; give it back with std::free.
void* AllocateLargeTable(std::size_t bytes);

// As AllocateLargeTable, for a table that is filled whole at once (an array of
// atom records): a large one has its pages made on all cores first, as the
// system clears each fresh page on the thread that touches it and the filling
// loop would otherwise clear hundreds of megabytes on one core.
void* AllocateFilledLargeTable(std::size_t bytes);

// The allocator of containers that may grow large.
template <class T>
struct TLargeTableAllocator {
    using value_type = T;
    TLargeTableAllocator() = default;
    template <class U>
    TLargeTableAllocator(const TLargeTableAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n)
    {
        static_assert(alignof(T) <= alignof(std::max_align_t), "the tables are aligned as malloc aligns");
        if (n > std::size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        if (void* p = AllocateLargeTable(n * sizeof(T)))
            return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, std::size_t) noexcept { std::free(p); }
    template <class U>
    bool operator==(const TLargeTableAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <class T>
using TLargeVector = std::vector<T, TLargeTableAllocator<T>>;
