/*
 * Three sorts built on ShellSortBy, each giving it a swap and a strict comparison for its own
 * storage; the direction is chosen inside the comparison.
 */
#include "image/ShellSort.h"

#include <utility>

void ShellSortFloats(float* values, int n)
{
    ShellSortBy(n, [&](int a, int b) { std::swap(values[a], values[b]); },
              [&](int a, int b) { return values[a] > values[b]; });
}

void ShellSortDoubles(double* values, int n, bool ascending)
{
    ShellSortBy(n, [&](int a, int b) { std::swap(values[a], values[b]); },
              [&](int a, int b) { return ascending ? values[a] > values[b] : values[a] < values[b]; });
}

void ShellSortComplexByModulus(double* pairs, int n, bool ascending)
{
    // Squared moduli have the same order as the moduli, so no square root is needed. Both floats
    // of a pair must be swapped together.
    auto key = [&](int i) { return pairs[2 * i] * pairs[2 * i] + pairs[2 * i + 1] * pairs[2 * i + 1]; };
    ShellSortBy(n,
              [&](int a, int b) {
                  std::swap(pairs[2 * a], pairs[2 * b]);
                  std::swap(pairs[2 * a + 1], pairs[2 * b + 1]);
              },
              [&](int a, int b) { return ascending ? key(a) > key(b) : key(a) < key(b); });
}
