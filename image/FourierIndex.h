#pragma once
// Signed frequency of FFT index i on an axis of n samples: 0..n/2 stay,
// the upper half maps to negative frequencies.
inline int SignedFrequencyIndex(int i, int n) { return i > n / 2 ? i - n : i; }
