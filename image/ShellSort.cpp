#include "image/ShellSort.h"

#include <utility>

namespace {

// Gap-halving insertion passes; `after(i, j)` says element i must follow j.
template <typename Swap, typename After>
void ShellSort(int n, Swap swap, After after)
{
    for (int gap = n / 2; gap > 0; gap /= 2) {
        for (int i = gap; i < n; ++i) {
            for (int j = i - gap; j >= 0 && after(j, j + gap); j -= gap)
                swap(j, j + gap);
        }
    }
}

} // namespace

void ShellSortFloats(float* values, int n)
{
    ShellSort(n, [&](int a, int b) { std::swap(values[a], values[b]); },
              [&](int a, int b) { return values[a] > values[b]; });
}

void ShellSortDoubles(double* values, int n, bool ascending)
{
    ShellSort(n, [&](int a, int b) { std::swap(values[a], values[b]); },
              [&](int a, int b) { return ascending ? values[a] > values[b] : values[a] < values[b]; });
}

void ShellSortComplexByModulus(double* pairs, int n, bool ascending)
{
    auto key = [&](int i) { return pairs[2 * i] * pairs[2 * i] + pairs[2 * i + 1] * pairs[2 * i + 1]; };
    ShellSort(n,
              [&](int a, int b) {
                  std::swap(pairs[2 * a], pairs[2 * b]);
                  std::swap(pairs[2 * a + 1], pairs[2 * b + 1]);
              },
              [&](int a, int b) { return ascending ? key(a) > key(b) : key(a) < key(b); });
}
