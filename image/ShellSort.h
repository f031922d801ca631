#pragma once
// Gap-halving Shell sorts (not stable; equal keys are never swapped).
void ShellSortFloats(float* values, int n);
void ShellSortDoubles(double* values, int n, bool ascending);
// n complex values as interleaved pairs, ordered by re^2 + im^2.
void ShellSortComplexByModulus(double* pairs, int n, bool ascending);
