#pragma once
// One scan image rendered onto the merged grid: every recorded sample is put
// where the current line geometry says it was taken, spread bilinearly onto
// its four cells, smoothed with the record's Gaussian (kernelSigma, an
// 11 x 11 kernel for 0.5) and normalised by the weight each cell received.
// Samples that fall off the grid are dropped (no pile-up on the border).
// The coverage weight is 0 where no sample lies within the kernel's reach
// and rises as sin^2 to 1 over edgeWidth cells inside the covered area
// (border cells never count as empty).
#include <vector>

struct TScanMergeData;

// An empty mask renders every line, otherwise the lines whose flag is set.
// Replaces renderedImages[imageIndex] and coverageWeights[imageIndex].
void RenderScanImage(TScanMergeData& data, int imageIndex, const std::vector<bool>& lineMask);
