#pragma once
// Operations on one phase image of the analysis:
// - a moire image: the phase plus the reference phase of its reflection
//   divided by a magnification M, the phase of a fringe M times the period of
//   the reflection with the same distortions, wrapped by truncation into
//   (-2 pi, 2 pi);
// - the refinement of a reflection: the least-squares phase ramp inside a
//   selection (an undistorted area) moves the reflection by W s / 2 pi
//   Fourier pixels and is removed from the whole phase image;
// - a constant added to a phase image, rewrapped into [-pi, pi].
#include <QString>
#include <memory>

#include "core/ValueTypes.h"

class TImage;
struct TGeometricPhaseState;

// "Moire Image-G1" or "Moire Image-G2", a copy of the phase image. M = 0 is
// refused with a message.
bool CreateMoireImage(const TGeometricPhaseState& state, int reflection, const TImage& phase, int magnification,
                      std::unique_ptr<TImage>* moire, QString* message);

// The selection: left, top, right, bottom in pixels of the phase image,
// right and bottom exclusive, clamped to the image. Moves the state's
// reflection and corrects the phase image in place; the log receives the
// measured averages, slopes and the old and new G. A selection less than two
// pixels wide or high (no slope) is refused with a message, nothing changed.
bool RefineGVector(TGeometricPhaseState* state, int reflection, TImage* phase, const TIntRect& selection,
                   QString* log, QString* message);

// v + a, rewrapped (half turns away from zero).
void AddPhase(TImage* phase, float a);
