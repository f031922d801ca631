#pragma once
// A table of n values of a plain type, left as the memory comes: its user fills
// it, on as many threads as it likes (no page is touched before, so each page
// lands where its first writer runs, in huge pages where the system has them).
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <type_traits>

#include "core/platform/LargeTables.h"

template <class T>
class TLargeTable {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    // False (and empty) when the memory is not there.
    bool Allocate(std::size_t n)
    {
        fData.reset();
        fSize = 0;
        if (n > std::size_t(-1) / sizeof(T))
            return false;
        fData.reset(static_cast<T*>(AllocateLargeTable(n * sizeof(T))));
        fSize = fData ? n : 0;
        return bool(fData);
    }
    void Clear()
    {
        fData.reset();
        fSize = 0;
    }
    std::size_t size() const { return fSize; }
    T* data() { return fData.get(); }
    const T* data() const { return fData.get(); }
    T& operator[](std::size_t i) { return fData.get()[i]; }
    const T& operator[](std::size_t i) const { return fData.get()[i]; }

private:
    struct TFree {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T, TFree> fData;
    std::size_t fSize = 0;
};
