#pragma once
// Shell's ordering of a list by a caller's test: the reflection tables order
// their rows this way, and the order it leaves equal keys in is part of what
// they show. outOfOrder(first, second) says whether a pair gets exchanged.
#include <utility>
#include <vector>

template <class T, class OutOfOrder> void ShellOrder(std::vector<T>& list, OutOfOrder outOfOrder)
{
    const int n = int(list.size());
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; ++i)
            for (int j = i - gap; j >= 0 && outOfOrder(list[size_t(j)], list[size_t(j + gap)]); j -= gap)
                std::swap(list[size_t(j)], list[size_t(j + gap)]);
}
