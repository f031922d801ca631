#pragma once
// Number formats of the mask and line descriptions: a length with a number of
// decimals that follows its size, and the unit labels of the calibrations.
#include <QString>

// Decimals for a length: max(0, 3 - trunc(log10 v)); 3 for v <= 0 (an inner
// radius cleared to 0 is routine) or a value that is not finite.
int DescriptionDecimals(double value);
QString FormatLength(double value);
// Unit label of calibration unit 0..5 (Px, A, nm, 1/Px, 1/A, 1/nm); empty
// for any other unit.
QString UnitLabel(int unit);
// Degrees of the screen direction (x, y), counter-clockwise from +x.
double ScreenAngleDegrees(double x, double y);
