#pragma once
// Least-squares straight line y = intercept + slope x with unit weights, as
// the Gerchberg-Saxton run fits its focus values and image drift. The errors
// are not scaled by the scatter of the points.

struct TStraightLine {
    float slope = 0, intercept = 0;
    float chiSquare = 0;      // sum of squared residuals / n
    float slopeError = 0;     // sqrt(1 / Stt)
    float interceptError = 0; // sqrt((1 + Sx^2 / (n Stt)) / n)
};

// False (line all zeros) for fewer than two distinct x values, where the
// slope is not defined.
bool FitStraightLine(const float* x, const float* y, int n, TStraightLine& line);
