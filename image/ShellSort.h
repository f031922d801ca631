#pragma once
// Gap-halving Shell sorts (not stable; equal keys are never swapped).

// n items addressed by index: gaps n/2, n/4, ... 1; the item at i + gap moves
// down in steps of gap while after(j, j + gap) says the one before must follow
// it; swap(a, b) exchanges two items.
template <typename Swap, typename After>
void ShellSortBy(int n, Swap swap, After after)
{
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; ++i)
            for (int j = i - gap; j >= 0 && after(j, j + gap); j -= gap)
                swap(j, j + gap);
}

void ShellSortFloats(float* values, int n);
void ShellSortDoubles(double* values, int n, bool ascending);
// n complex values as interleaved pairs, ordered by re^2 + im^2.
void ShellSortComplexByModulus(double* pairs, int n, bool ascending);
