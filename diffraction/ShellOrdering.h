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

// The same ordering of a long list by one float key per entry: the exchanges run on
// (key, position) pairs and the entries are moved once at the end, so the result,
// equal keys included, is that of ShellOrder with the same test on the keys.
template <class T, class Key, class OutOfOrder>
void ShellOrderByKey(std::vector<T>& list, Key key, OutOfOrder outOfOrder)
{
    std::vector<std::pair<float, int>> keys(list.size());
    for (size_t i = 0; i < list.size(); ++i)
        keys[i] = {key(list[i]), int(i)};
    ShellOrder(keys, [&](const std::pair<float, int>& a, const std::pair<float, int>& b) {
        return outOfOrder(a.first, b.first);
    });
    std::vector<T> ordered;
    ordered.reserve(list.size());
    for (const auto& k : keys)
        ordered.push_back(std::move(list[size_t(k.second)]));
    list = std::move(ordered);
}
