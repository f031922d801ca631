#pragma once
// The named convolution kernels offered by the kernel dialog, by the index of
// their entry in its list (separators take indexes 6 and 13).
#include <QString>
#include <optional>

#include "image/TKernel.h"

inline constexpr int kPredefinedKernelEntries = 16;

// The entry's name; empty for a separator or an index out of range.
QString PredefinedKernelName(int index);
// The entry's kernel; none for a separator or an index out of range.
std::optional<TKernel> PredefinedKernel(int index);
