// Shell's ordering as the reflection tables use it: the gap sequence n/2, n/4, ...,
// each walk ending at the first pair in order, written out here over parallel
// arrays; equal keys end where that procedure leaves them, also when the
// exchanges run on (key, position) pairs.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "diffraction/ShellOrdering.h"

namespace shell_ordering_test {

struct TItem {
    float key;
    int id;
};

// The procedure over two parallel arrays, moved together.
void ReferenceOrder(std::vector<float>& keys, std::vector<int>& ids, bool exchangeEqual)
{
    const int n = int(keys.size());
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; ++i) {
            int j = i - gap;
            while (j >= 0 && (keys[size_t(j)] > keys[size_t(j + gap)] ||
                              (exchangeEqual && keys[size_t(j)] == keys[size_t(j + gap)]))) {
                std::swap(keys[size_t(j)], keys[size_t(j + gap)]);
                std::swap(ids[size_t(j)], ids[size_t(j + gap)]);
                j -= gap;
            }
        }
}

TEST(ShellOrdering, EqualKeysEndWhereTheExchangesLeaveThem)
{
    std::mt19937 random(7);
    for (int n : {0, 1, 2, 7, 64, 1000}) {
        for (bool exchangeEqual : {false, true}) {
            std::vector<TItem> items;
            std::vector<float> keys;
            std::vector<int> ids;
            for (int i = 0; i < n; ++i) {
                const float key = float(random() % 9);  // many ties
                items.push_back({key, i});
                keys.push_back(key);
                ids.push_back(i);
            }
            ReferenceOrder(keys, ids, exchangeEqual);
            auto outOfOrder = [exchangeEqual](float a, float b) { return a > b || (exchangeEqual && a == b); };
            std::vector<TItem> direct = items, byKey = items;
            ShellOrder(direct, [&](const TItem& a, const TItem& b) { return outOfOrder(a.key, b.key); });
            ShellOrderByKey(byKey, [](const TItem& t) { return t.key; }, outOfOrder);
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(direct[size_t(i)].id, ids[size_t(i)]) << n << " " << exchangeEqual << " at " << i;
                ASSERT_EQ(byKey[size_t(i)].id, ids[size_t(i)]) << n << " " << exchangeEqual << " at " << i;
            }
        }
    }
}

} // namespace shell_ordering_test
