#pragma once
// Rounding half away from zero, degree/radian conversion and near-integer
// tests. The float forms keep their single-precision steps on purpose: pixel
// positions computed elsewhere depend on the exact results.

// Half away from zero; values beyond the int range saturate, NaN gives 0.
int RoundToInt(double x);
// Toward zero; values beyond the int range saturate, NaN gives 0.
int TruncateToInt(double x);
// As RoundToInt, but the sum x +/- 0.5 is brought back to single precision
// before truncation (so 0.49999997f gives 1).
int RoundFloatToInt(float x);

void DegreesToRadians(double& a);
void DegreesToRadiansF(float& a);
void RadiansToDegrees(double& a);
void RadiansToDegreesF(float& a);

// Unchanged within one turn either way, otherwise the remainder of one turn
// (keeping the sign of x): 540 -> 180, -400 -> -40, 360 -> 360.
double WrapDegrees(double x);

// |x| within 0.01 of a whole number.
bool IsNearInteger(double x);
// Snap x to the nearest whole number when it is within 0.01 of one.
bool SnapToInteger(float& x);
bool SnapDoubleToInteger(double& x);
// Snapped as above, and anything below 1e-5 in magnitude becomes 0.
double CleanNearInteger(double x);
// x wrapped into [0, 1); values within 1e-9 of 0 or 1 give 0.
double FractionalPart(double x);
