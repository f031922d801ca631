#pragma once
// Geometric phase images of one reflection: the reflection of the state's
// transform is isolated with a mask (sharp circle, soft circle or Gaussian of
// the options' radius, an ellipse in Fourier pixels when kx != ky, a circle
// in physical reciprocal space), transformed back to B(x, y), and turned into
//   the phase image P = arg B - 2 pi (x Gx/w + y Gy/h) in [-pi, pi],
//   the local g-vector images (Fourier pixels from the centre, y up),
//   the amplitude |B| and the Bragg-filtered image 2 Re B.
// Names: "Phase Image n", "Gnx", "Gny", "Amplitude Image n", "Bragg Filtered
// Image n" with n = 1 for g1 and 2 for g2. The reference phase is removed
// from B before its argument is taken (no large ramps in single precision).
// The zero frequency never enters B: with the default radius (half the
// reflection's distance, the Gaussian cut at twice that) the mask reaches
// the centre, and the image's mean would swamp the reflection.
#include <QString>
#include <memory>

#include "analysis/gpa/GeometricPhaseOptions.h"

class TImage;
struct TGeometricPhaseState;

struct TPhaseImageResults {
    std::unique_ptr<TImage> phase;         // with showPhaseImage
    std::unique_ptr<TImage> localGx;       // with showLocalGVector
    std::unique_ptr<TImage> localGy;
    std::unique_ptr<TImage> amplitude;     // with showAmplitudeImage
    std::unique_ptr<TImage> braggFiltered; // with showBraggFilteredImage
    TPhaseImageResults();
    ~TPhaseImageResults();
};

// reflection 0: g1, 1: g2. The log receives the G used. False with a message
// (nothing made) for a mask radius that is not a positive number or a
// reflection position that is not a finite number; a pixel
// where B is exactly 0 gets the phase 0.
bool CalculatePhaseImage(const TGeometricPhaseState& state, int reflection, const TGeometricPhaseOptions& options,
                         TPhaseImageResults* results, QString* log, QString* message);

// The mask value at (dx, dy) from the reflection, dy already scaled by ky/kx.
float GeometricPhaseMask(int maskType, float radius, float dx, float dy);

// Result names of a reflection (0 or 1).
QString PhaseImageName(int reflection);
