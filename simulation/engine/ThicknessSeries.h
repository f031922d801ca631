#pragma once
// A series of output thicknesses start, start + step, ... snapped to whole
// units (cell repeats or slices) by the dialogs and the scanning engine: the
// last one is the one nearest the requested end, but never more than half a
// repeat past it, so a run never goes on far beyond the thickness asked for.
#include <QString>

// Steps k of the last thickness start + k step: round((end - start)/step),
// less while start + k step lies more than `tolerance` past end; 0 for
// step <= 0 or an end before the start.
int ThicknessSeriesSteps(double start, double step, double end, double tolerance);

// "22.24, 44.47, 66.71, 88.94 A" for count thicknesses from start by step;
// longer series show their first two and last values with the count.
QString ThicknessSeriesText(double start, double step, int count);
