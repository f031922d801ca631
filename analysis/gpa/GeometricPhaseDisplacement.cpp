/*
 * Turns two phase images into calibrated maps of the displacement or of the local lattice vectors.
 * Both calculations check the pair, bring the reflections to one reciprocal unit and solve a 2 x 2
 * linear system. The displacement needs one inverse for the whole image, while the lattice needs
 * one per pixel, because the phase gradients change the reflections from place to place. Each
 * refusal comes before an output is stored, so the caller's pointers keep their content on false.
 */
#include "analysis/gpa/GeometricPhaseDisplacement.h"

#include <cmath>

#include "analysis/gpa/GeometricPhaseState.h"
#include "analysis/gpa/PhaseGradientRows.h"
#include "core/numerics/MathConstants.h"
#include "image/CalibrationUnit.h"
#include "image/TArray.h"
#include "image/TImage.h"

// Gives the reciprocal length of one Fourier pixel along each axis (sigma) together with the
// matching pixel size and unit. The three must agree, since the reflections are scaled with sigma
// and the result images are labelled with the unit.
TGeometricPhaseScale GeometricPhaseScale(const TGeometricPhaseState& state)
{
    TGeometricPhaseScale s;
    s.pixelSize = state.xScale;
    s.unit = state.calibrationUnit;
    switch (state.calibrationUnit) {
    case kUnitPixels:
        // In pixel units a Fourier pixel is one cycle per image width or height.
        s.sigmaX = float(1.0 / state.width);
        s.sigmaY = float(1.0 / state.height);
        break;
    case kUnitAngstrom:
        s.sigmaX = state.reciprocalSamplingX;
        s.sigmaY = state.reciprocalSamplingY;
        break;
    case kUnitNanometre:
        // Nanometres are turned into Angstrom throughout: a pixel of 0.05 nm becomes 0.5 Angstrom,
        // and the reciprocal sampling shrinks by the same factor of 10.
        s.sigmaX = state.reciprocalSamplingX / 10.0f;
        s.sigmaY = state.reciprocalSamplingY / 10.0f;
        s.pixelSize = 10.0f * state.xScale;
        s.unit = kUnitAngstrom;
        break;
    default: break;
    }
    return s;
}

TImage operator*(float x, const TImage& image)
{
    // Works on a copy, so the operand keeps its values; an image without an array comes back
    // unscaled.
    TImage product(image);
    if (TArray* a = product.GetArray()) {
        *a *= x;
        a->ResetCaches();
    }
    return product;
}

bool CheckPhaseImagePair(const TGeometricPhaseState& state, const TImage& phase1, const TImage& phase2,
                         QString* message)
{
    // The loops over pixels take width and height from the state and index both images without
    // further checks, so a different size would read out of bounds.
    for (const TImage* p : {&phase1, &phase2})
        if (!p->HasPixels() || p->IsComplex() || p->Width() != state.width || p->Height() != state.height) {
            *message = QStringLiteral("The phase images must be real images of the size of the analysed image");
            return false;
        }
    return true;
}

namespace {

std::unique_ptr<TImage> GPACalibratedResult(const TGeometricPhaseState& state, const TGeometricPhaseScale& scale,
                                         const char* name)
{
    auto image = NewGeometricPhaseImage(state.width, state.height, QString::fromLatin1(name));
    image->SetCalibrationUnit(scale.unit);
    image->SetScale(scale.pixelSize, scale.pixelSize);
    // Comes last, once the unit and the scale are in place.
    image->UpdateUnitStrings();
    return image;
}

// The scaled reflections of the state: G1 = (g1x - w/2) sigma, ...
struct GPAScaledReflections {
    float g1x, g1y, g2x, g2y;
};

GPAScaledReflections GPAScaled(const TGeometricPhaseState& state, const TGeometricPhaseScale& s)
{
    return {float(state.Gx(0) * s.sigmaX), float(state.Gy(0) * s.sigmaY), float(state.Gx(1) * s.sigmaX),
            float(state.Gy(1) * s.sigmaY)};
}

} // namespace

bool CalculateDisplacements(const TGeometricPhaseState& state, const TImage& phase1, const TImage& phase2,
                            const TGeometricPhaseDisplacementOptions& options, std::unique_ptr<TImage>* ux,
                            std::unique_ptr<TImage>* uy, QString* message)
{
    if (!CheckPhaseImagePair(state, phase1, phase2, message))
        return false;
    const TGeometricPhaseScale scale = GeometricPhaseScale(state);
    const GPAScaledReflections g = GPAScaled(state, scale);
    // ux = (c11 P1 + c12 P2), uy = (c21 P1 + c22 P2)
    double c11, c12, c21, c22;
    // Here the result is in fractions of the lattice vectors and the calibrated reflections are
    // not used. The image calibration still describes the pixel size, not these values.
    if (options.units == TGeometricPhaseDisplacementOptions::kLatticeCoordinates) {
        const int h1 = int(options.g1H), k1 = int(options.g1K), h2 = int(options.g2H), k2 = int(options.g2K);
        const int d = h1 * k2 - h2 * k1;
        // The determinant is an integer, so the comparison with 0 is exact.
        if (d == 0) {
            *message = QStringLiteral("The Miller indices of g1 and g2 are parallel: they define no lattice");
            return false;
        }
        const double f = -1.0 / (2.0 * d * kPi);
        // For g1 = (1, 0) and g2 = (0, 1), d is 1: a phase of pi in P1 gives ux = -0.5, and in P2
        // uy = +0.5.
        c11 = k2 * f, c12 = -k1 * f, c21 = h2 * f, c22 = -h1 * f;
    } else {
        if (!ReflectionsIndependent(g.g1x, g.g1y, g.g2x, g.g2y)) {
            *message = QStringLiteral("The reflections g1 and g2 are parallel: the displacement is not defined");
            return false;
        }
        const double det = double(g.g1x) * g.g2y - double(g.g1y) * g.g2x;
        const double f = -1.0 / (2.0 * det * kPi);
        // Inverts P = -2 pi g . u, with the sign of the second row turned, so uy is positive
        // towards smaller row numbers. For g1 = (0.25, 0) and g2 = (0, 0.25) a phase of pi is half
        // the period of 4: P1 gives ux = -2 and P2 gives uy = +2.
        c11 = g.g2y * f, c12 = -g.g1y * f, c21 = g.g2x * f, c22 = -g.g1x * f;
    }
    auto x = GPACalibratedResult(state, scale, "ux");
    auto y = GPACalibratedResult(state, scale, "uy");
    const float* p1 = phase1.GetData();
    const float* p2 = phase2.GetData();
    float* ox = x->GetData();
    float* oy = y->GetData();
    const int w = state.width;
    ForEachRowBand(w, state.height, [&](int ya, int yb) {
        for (std::size_t i = std::size_t(ya) * w, end = std::size_t(yb) * w; i < end; ++i) {
            ox[i] = float(c11 * p1[i] + c12 * p2[i]);
            oy[i] = float(c21 * p1[i] + c22 * p2[i]);
        }
    });
    *ux = std::move(x);
    *uy = std::move(y);
    return true;
}

bool CalculateLocalLattice(const TGeometricPhaseState& state, const TImage& phase1, const TImage& phase2,
                           const TGeometricPhaseLatticeOptions& options,
                           std::array<std::unique_ptr<TImage>, 4>* lattice, QString* message)
{
    if (!CheckPhaseImagePair(state, phase1, phase2, message))
        return false;
    const int h1 = int(options.g1H), k1 = int(options.g1K), h2 = int(options.g2H), k2 = int(options.g2K);
    // Parallel indices would give parallel vectors a and b. The reflections are tested separately
    // below, as they form the matrix that is inverted.
    if (h1 * k2 - h2 * k1 == 0) {
        *message = QStringLiteral("The Miller indices of g1 and g2 are parallel: they define no lattice");
        return false;
    }
    const TGeometricPhaseScale scale = GeometricPhaseScale(state);
    const GPAScaledReflections g = GPAScaled(state, scale);
    if (!ReflectionsIndependent(g.g1x, g.g1y, g.g2x, g.g2y)) {
        *message = QStringLiteral("The reflections g1 and g2 are parallel: they define no lattice");
        return false;
    }
    const char* names[4] = {"ax", "ay", "bx", "by"};
    float* out[4];
    for (int i = 0; i < 4; ++i) {
        (*lattice)[std::size_t(i)] = GPACalibratedResult(state, scale, names[i]);
        out[i] = (*lattice)[std::size_t(i)]->GetData();
    }
    const int w = state.width, h = state.height;
    // Phase steps (radians per pixel) in the reflections' reciprocal unit.
    const double toX = double(scale.sigmaX) * w / (2.0 * kPi);
    // In pixel units sigma * h is 1, so a step of 0.0628 radians per pixel becomes 0.01 cycles per
    // pixel.
    const double toY = double(scale.sigmaY) * h / (2.0 * kPi);
    const float* P1 = phase1.GetData();
    const float* P2 = phase2.GetData();
    ForEachRowBand(w, h, [&](int ya, int yb) {
        // One buffer per band keeps the bands independent; Fill must run for each row before its
        // gradients are read.
        TPhaseGradientRows s(w);
        for (int y = ya; y < yb; ++y) {
            s.Fill(P1, P2, w, h, y);
            const std::size_t row = std::size_t(y) * w;
            for (int x = 0; x < w; ++x) {
                // The local reflection is the reference one plus the phase gradient: 0.25 + 0.01 =
                // 0.26 cycles per pixel shortens the period from 4 to about 3.85 pixels. (a1, b1)
                // is the local g1 and (a2, b2) the local g2.
                const double a1 = s.p1x[x] * toX + g.g1x;
                const double a2 = s.p2x[x] * toX + g.g2x;
                const double b1 = s.p1y[x] * toY + g.g1y;
                const double b2 = s.p2y[x] * toY + g.g2y;
                const double d = a1 * b2 - a2 * b1;
                // A singular pixel gets zero vectors instead of infinities.
                const double q = d != 0.0 ? 1.0 / d : 0.0;
                // Solves g1 . a = h1 and g2 . a = h2, and the same for b with k1 and k2. The y
                // components are negated, as uy is above. For local g1 = (0.25, 0), g2 = (0, 0.2)
                // and indices (1, 0) and (0, 1), q is 20, a = (4, 0) and b = (0, -5).
                out[0][row + x] = float((b2 * h1 - b1 * h2) * q);
                out[1][row + x] = float(-(a1 * h2 - a2 * h1) * q);
                out[2][row + x] = float((b2 * k1 - b1 * k2) * q);
                out[3][row + x] = float(-(a1 * k2 - a2 * k1) * q);
            }
        }
    });
    return true;
}
