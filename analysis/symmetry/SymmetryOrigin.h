#pragma once
// The origin at which a periodic image (one unit cell sampled along its cell
// axes) best obeys a plane group, and the phase ramp that moves it there; the
// automatic mode of Change Image Origin. Plane groups are numbered 1..17 (1
// p1, 2 p2, 3 pm, 4 pg, 5 cm, 6 pmm, 7 pmg, 8 pgg, 9 cmm, 10 p4, 11 p4m, 12
// p4g, 13 p3, 14 p3m1, 15 p31m, 16 p6, 17 p6m).
//
// Every pixel is a candidate origin; its merit is the amplitude-weighted mean
// circular distance of the strong coefficients' phases, moved to it, from the
// phases the group demands. The coefficients taking part are fixed before the
// search; phase shifts are exact integer fractions of a turn. Columns of
// candidates run in parallel and the first best in column, then row order is
// kept, whatever the thread count.
#include <atomic>

class TImage;

struct TOriginSearchControl {
    std::atomic<bool> stop{false};    // set to end the search early (result (0, 0))
    std::atomic<int> columnsDone{0};  // of the image width, for progress
    int threads = 0;                  // 0: all usable
    float merit = -1.0f;              // the best merit found (radians), -1 without a search
};

// The image holds its forward transform (complex, transform storage).
// Writes the best origin (column, row); (0, 0) for p1, a group whose cell test
// fails (rectangular |γ − 90| < 1; square also |1/w − 1/n| < 0.03/w;
// hexagonal |γ − 60| < 1 or |γ − 120| < 1 and the square size test), a number
// outside 1..17, an image without a coefficient above the mean modulus, or a
// stopped search. False only when stopped.
bool FindSymmetryOrigin(TImage& transform, int* x, int* y, int group, TOriginSearchControl* control = nullptr);

// Multiplies every coefficient (but the highest frequency of either axis and
// those of modulus 0) by exp(i 2π (u x / w + v y / n)), keeping Friedel pairs
// conjugate: after the inverse transform pixel (x, y) is at (0, 0).
void ShiftFourierPhases(TImage& transform, int x, int y);

// The whole automatic change of origin on a real-space image: forward
// transform, search, ramp, inverse transform (real part). Writes the origin
// found; false (image untouched) when stopped.
bool MoveImageToSymmetryOrigin(TImage& image, int group, int* x, int* y, TOriginSearchControl* control = nullptr);

// The translation of Change Origin's fixed fractions (index 0..7: 1/2,1/2;
// 1/2,0; 1/2,1/4; 0,1/2; 1/4,1/2; 1/4,0; 1/4,1/4; 0,1/4 of w and n, integer
// halves and quarters); (0, 0) for any other index.
void OriginFraction(int index, int width, int height, float* x, float* y);
// An absolute position taken into [0, w) and [0, n) (negative and beyond
// wrap by whole sizes).
float WrapOriginCoordinate(float value, int size);
