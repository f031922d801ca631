/*
 * Holds the table of ready-made convolution kernels and looks them up by list index. Separators
 * occupy table rows of their own, so an index from the dialog's list applies here without
 * conversion. The name lookup returns empty text for them and the kernel lookup returns nothing.
 */
#include "imagewindow/dialogs/PredefinedKernels.h"

#include <initializer_list>

namespace {

// The order of the rows is part of the interface: inserting or moving one shifts the indexes that
// callers pass in.
struct TEntry {
    const char* name;
    int size; // 0 for a separator
    // Stored row by row without gaps. A 3x3 kernel uses the first nine values and the rest are
    // zero.
    float values[25];
};

// Rows top to bottom. The 5 x 5 high-pass and Laplacian kernels are symmetric
// (their last row mirrors the first), so convolving does not shift the image.
const TEntry kEntries[kPredefinedKernelEntries] = {
    {"Low Pass Light 3x3", 3, {1, 2, 1, 2, 4, 2, 1, 2, 1}},
    {"Low Pass Medium 3x3", 3, {1, 1, 1, 1, 2, 1, 1, 1, 1}},
    {"Low Pass Heavy 3x3", 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"Low Pass Light 5x5", 5, {1, 1, 1, 1, 1, 1, 4, 4, 4, 1, 1, 4, 12, 4, 1, 1, 4, 4, 4, 1, 1, 1, 1, 1, 1}},
    {"Low Pass Medium 5x5", 5, {5, 5, 5, 5, 5, 5, 8, 8, 8, 5, 5, 8, 16, 8, 5, 5, 8, 8, 8, 5, 5, 5, 5, 5, 5}},
    {"Low Pass Heavy 5x5", 5, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"", 0, {}},
    {"High Pass Light 3x3", 3, {1, -2, 1, -2, 5, -2, 1, -2, 1}},
    {"High Pass Medium 3x3", 3, {0, -1, 0, -1, 5, -1, 0, -1, 0}},
    {"High Pass Heavy 3x3", 3, {-1, -1, -1, -1, 9, -1, -1, -1, -1}},
    {"High Pass Light 5x5", 5, {-1, 0, 1, 0, -1, 0, 3, -6, 3, 0, 1, -6, 13, -6, 1, 0, 3, -6, 3, 0, -1, 0, 1, 0, -1}},
    {"High Pass Medium 5x5", 5, {-1, 0, 2, 0, -1, 0, 2, -8, 2, 0, 2, -8, 21, -8, 2, 0, 2, -8, 2, 0, -1, 0, 2, 0, -1}},
    {"High Pass Heavy 5x5", 5, {0, -1, 1, -1, 0, -1, 2, -4, 2, -1, 1, -4, 13, -4, 1, -1, 2, -4, 2, -1, 0, -1, 1, -1, 0}},
    {"", 0, {}},
    {"Laplacian 3x3", 3, {-1, -1, -1, -1, 8, -1, -1, -1, -1}},
    {"Laplacian 5x5", 5, {0, -1, 1, -1, 0, -1, 2, -4, 2, -1, 1, -4, 12, -4, 1, -1, 2, -4, 2, -1, 0, -1, 1, -1, 0}},
};

} // namespace

QString PredefinedKernelName(int index)
{
    if (index < 0 || index >= kPredefinedKernelEntries)
        return {};
    return QString::fromLatin1(kEntries[index].name);
}

std::optional<TKernel> PredefinedKernel(int index)
{
    // The range test must come first, because the size test already reads the table.
    if (index < 0 || index >= kPredefinedKernelEntries || kEntries[index].size == 0)
        return std::nullopt;
    const TEntry& e = kEntries[index];
    TKernel kernel(e.size, e.size);
    // The row stride is the kernel's own size, not 5: in a 3x3 kernel, row 1 and column 2 read
    // value 5. The weights are copied as they stand, with no division by their sum.
    for (int j = 0; j < e.size; ++j)
        for (int k = 0; k < e.size; ++k)
            kernel.At(j, k) = e.values[j * e.size + k];
    return kernel;
}
