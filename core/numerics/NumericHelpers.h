#pragma once
// Small numeric functions shared across the program.
#include <QPointF>

// 0 for n <= 0 (0 included); 32-bit wrap-around beyond 12!.
int Factorial(int n);
bool IsPowerOfTwo(int n);
// 1 for n < 1; never above 2^30 so that the result fits an int.
int NearestPowerOfTwo(int n);

// A number truncated to a whole number, saturating at +-2^30 (NaN gives 0):
// a value read from a script or a file may be anything, and converting one
// beyond the int range is undefined; the margin leaves room for small offsets.
int SaturatingInt(double value);

// Orders 0 to 3; 0 for any other order. The second kind is singular at x = 0.
double SphericalBesselJ(int order, double x);
double SphericalBesselY(int order, double x);

// The median of count values (they are not changed): the middle value, or
// the mean of the two middle values in double precision. Not-a-number values
// are left out, and with ignoreZeros the zeros at the start of the sorted
// values (so none when a negative value is present); NaN when no value remains.
float MedianOfValues(const float* values, int count, bool ignoreZeros);

// Polygon editing: p within 4 units of the line through a and b, inside the
// segment's bounding box widened by 4.
bool IsPointNearSegment(QPointF p, double ax, double ay, double bx, double by);
