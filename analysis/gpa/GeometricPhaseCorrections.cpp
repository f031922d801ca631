/*
 * Derives a moire image from a phase image, or corrects a phase image in place by a fitted ramp or
 * a constant. The refinement changes two things that belong together, the reflection's centre in
 * the state and the phase measured against it, so neither may be updated alone. Pixels are written
 * through raw pointers in row bands, and the array's caches are reset once the bands are done.
 */
#include "analysis/gpa/GeometricPhaseCorrections.h"

#include <algorithm>
#include <cmath>

#include "analysis/gpa/GeometricPhaseImages.h"
#include "analysis/gpa/GeometricPhaseState.h"
#include "core/Rounding.h"
#include "core/numerics/MathConstants.h"
#include "image/TArray.h"
#include "image/TImage.h"

bool CreateMoireImage(const TGeometricPhaseState& state, int reflection, const TImage& phase, int magnification,
                      std::unique_ptr<TImage>* moire, QString* message)
{
    if (magnification == 0) {
        *message = QStringLiteral("The Moire magnification must not be 0");
        return false;
    }
    if (!phase.HasPixels() || phase.IsComplex()) {
        *message = QStringLiteral("You must first create a phase image from one of the selected g-vectors");
        return false;
    }
    const int w = phase.Width(), h = phase.Height();
    // Fourier pixels divided by the image size give cycles per pixel: 8 over a width of 256 is
    // 0.03125, a period of 32 pixels.
    const float gx = float(state.Gx(reflection) * float(1.0 / state.width));
    const float gy = float(state.Gy(reflection) * float(1.0 / state.height));
    auto copy = std::make_unique<TImage>(phase);
    copy->SetName(QStringLiteral("Moire Image-G%1").arg(reflection + 1));
    float* p = copy->GetData();
    const double turn = 2.0 * kPi, m = double(float(magnification));
    ForEachRowBand(w, h, [&](int ya, int yb) {
        for (int y = ya; y < yb; ++y)
            for (int x = 0; x < w; ++x) {
                float& v = p[std::size_t(y) * w + x];
                const float t = float(x) * gx + float(y) * gy;
                // Only the reference ramp is divided by m, the measured phase enters in full. With
                // gx = 0.03125 and m = 4 the ramp takes 128 pixels per turn; a negative m reverses
                // it.
                const float sum = float(double(t) * turn / m) + v;
                // Truncation keeps the sign of the sum: 7 becomes 0.717 and -7 becomes -0.717.
                v = float(sum - std::trunc(sum / turn) * turn);
            }
    });
    copy->GetArray()->ResetCaches();
    *moire = std::move(copy);
    return true;
}

bool RefineGVector(TGeometricPhaseState* state, int reflection, TImage* phase, const TIntRect& selection,
                   QString* log, QString* message)
{
    if (!phase || !phase->HasPixels() || phase->IsComplex()) {
        *message = QStringLiteral("You must first create a phase image from one of the selected g-vectors");
        return false;
    }
    const int W = phase->Width(), H = phase->Height();
    const int left = std::clamp(selection.left, 0, W), right = std::clamp(selection.right, 0, W);
    const int top = std::clamp(selection.top, 0, H), bottom = std::clamp(selection.bottom, 0, H);
    const int n = right - left, m = bottom - top;
    // Inverted selections end here too, as their n or m is negative. A size of 1 would make the
    // divisor n^2 - 1 below zero in value.
    if (n < 2 || m < 2) {
        *message = QStringLiteral("The selection must be at least 2 pixels wide and high to measure a phase ramp");
        return false;
    }
    const float* P = phase->GetData();
    double sum = 0.0;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            sum += P[std::size_t(top + i) * W + left + j];
    const double mu = sum / (double(n) * m);
    double sx = 0.0, sy = 0.0;
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j) {
            // Taking off the mean separates the two directions: a pure y ramp then adds nothing to
            // sx, and a pure x ramp nothing to sy. The phase is used as stored, without
            // unwrapping, so the ramp should not cross a 2 pi jump inside the selection.
            const double d = P[std::size_t(top + i) * W + left + j] - mu;
            sx += j * d;
            sy += i * d;
        }
    // For n = 4 and a slope of 0.1 the differences are -0.15, -0.05, 0.05 and 0.15; their mean
    // product with j is 0.125, and 0.125 * 12 / 15 gives back 0.1.
    const double ax = sx / (double(n) * m), ay = sy / (double(n) * m);
    // The mean of j (P - mean P) of a line s j + c over j = 0 .. n-1 is s (n^2 - 1) / 12.
    const double slopeX = ax * 12.0 / (double(n) * n - 1.0), slopeY = ay * 12.0 / (double(m) * m - 1.0);
    const double oldGx = state->Gx(reflection), oldGy = state->Gy(reflection);
    // A ramp of 2 pi across the full width is one Fourier pixel; a slope of 0.01 at W = 512 moves
    // the reflection by about 0.81.
    const double dGx = W * slopeX / (2.0 * kPi), dGy = H * slopeY / (2.0 * kPi);
    if (log) {
        *log += QString::asprintf("\nAverage of ximage = %f\n", ax);
        *log += QString::asprintf("\nAverage of yimage = %f\n", ay);
        *log += QString::asprintf("\bx = %f\n", slopeX);
        *log += QString::asprintf("\by = %f\n", slopeY);
        *log += QString::asprintf("\nOld (gx,gy) = %f , %f\n", oldGx, oldGy);
        *log += QString::asprintf("\nNew (gx,gy) = %f , %f\n", oldGx + dGx, oldGy + dGy);
    }
    FPoint& g = state->Center(reflection);
    g.x += dGx;
    g.y += dGy;
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    float* p = phase->GetData();
    ForEachRowBand(W, H, [&](int ya, int yb) {
        for (int y = ya; y < yb; ++y)
            for (int x = 0; x < W; ++x) {
                float& v = p[std::size_t(y) * W + x];
                // Subtracts the fitted plane, which has the value mu at the middle of the
                // selection, so a pure ramp there ends near zero. Pixels outside get the same
                // plane extended.
                v = WrapPhase(double(v) - ((x - cx) * slopeX + (y - cy) * slopeY + mu));
            }
    });
    phase->GetArray()->ResetCaches();
    return true;
}

void AddPhase(TImage* phase, float a)
{
    // Unlike the functions above, an unusable image is passed over without a message.
    if (!phase || !phase->HasPixels() || phase->IsComplex())
        return;
    float* p = phase->GetData();
    const int w = phase->Width();
    ForEachRowBand(w, phase->Height(), [&](int ya, int yb) {
        // A band is one run of consecutive pixels. The sum is formed in double and then wrapped:
        // 3.0 + 1.0 becomes about -2.283.
        for (std::size_t i = std::size_t(ya) * w, end = std::size_t(yb) * w; i < end; ++i)
            p[i] = WrapPhase(double(p[i]) + a);
    });
    phase->GetArray()->ResetCaches();
}
