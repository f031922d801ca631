#pragma once
// A series of output thicknesses start, start + step, ... snapped to whole
// units (cell repeats or slices) by the dialogs and the scanning engine: the
// last one is the one nearest the requested end (a half step rounds up).
#include <QString>

// Steps k of the last thickness start + k step: round((end - start)/step),
// halves away from zero; 0 for step <= 0 or an end not past the start (a
// series never ends before it begins).
int ThicknessSeriesSteps(double start, double step, double end);

// "22.24, 44.47, 66.71, 88.94 A" for count thicknesses from start by step;
// longer series show their first two and last values with the count.
QString ThicknessSeriesText(double start, double step, int count);
