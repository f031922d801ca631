#pragma once
// Histograms of peak values drawn in graph windows: the shared drawing step
// and the two histograms (value and phase) of a volume's 3D peaks, each
// after its range and bin dialog.
#include <QString>
#include <vector>

#include "core/TListArray.h"

class TGraphWindow;
struct TPeak3D;

// bins counts of values in [minimum, maximum] (bins + 1 entries) over the
// bin centres minimum - d/2 + i d, d = (maximum - minimum) / (bins - 1),
// shown in a graph window of that title. Fewer than 2 bins, no values or a
// range that is not finite: null with an alert naming the problem.
TGraphWindow* ShowValueHistogram(const QString& title, const std::vector<float>& values, float minimum,
                                 float maximum, int bins);

// "Histogram of Modulus", then "Histogram of Phase": each asked first in
// the range dialog (10 % margins, min(n, 10) bins; the chosen bins carry
// over), skipped when all values are equal. Cancel of the first ends both.
// Answers the windows shown (0 to 2).
int CreatePeakHistograms(const TListArray<TPeak3D>& peaks);
