#pragma once
// Displacement and local-lattice maps from the two phase images P1, P2 of the
// reflections g1, g2 (the state's, and the images' size). Both solve, pixel by
// pixel, Pn = -2 pi gn . u:
//   displacements "ux", "uy": u in the calibration's length (pixels, or
//     Angstrom for Angstrom and nm images) with uy pointing up, or in fractions
//     of the lattice vectors a, b given by the Miller indices of g1 and g2;
//   local lattice "ax", "ay", "bx", "by": the real-space vectors dual to the
//     local reflections g + grad P / 2 pi, y pointing up, in the same length.
// Reflection vectors and phase gradients are brought to one reciprocal unit
// (1/pixel, or 1/Angstrom), whatever the image's shape and pixel sizes.
// Parallel reflections (or parallel Miller indices) are refused before any
// division; a pixel whose local reflections are parallel gets 0.
#include <QString>
#include <array>
#include <memory>

#include "analysis/gpa/GeometricPhaseOptions.h"

class TImage;
struct TGeometricPhaseState;

// The reciprocal scale of the calibration: G n sigma is in 1/length.
struct TGeometricPhaseScale {
    float sigmaX = 1.0f;
    float sigmaY = 1.0f;
    float pixelSize = 1.0f; // of the result images
    int unit = 0;           // of the result images
};
TGeometricPhaseScale GeometricPhaseScale(const TGeometricPhaseState& state);

bool CalculateDisplacements(const TGeometricPhaseState& state, const TImage& phase1, const TImage& phase2,
                            const TGeometricPhaseDisplacementOptions& options, std::unique_ptr<TImage>* ux,
                            std::unique_ptr<TImage>* uy, QString* message);

// ax, ay, bx, by in that order.
bool CalculateLocalLattice(const TGeometricPhaseState& state, const TImage& phase1, const TImage& phase2,
                           const TGeometricPhaseLatticeOptions& options,
                           std::array<std::unique_ptr<TImage>, 4>* lattice, QString* message);

// A copy of the image with every value (both parts of complex values) times x.
TImage operator*(float x, const TImage& image);

// The two phase images are real and of the analysed size; otherwise a message.
bool CheckPhaseImagePair(const TGeometricPhaseState& state, const TImage& phase1, const TImage& phase2,
                         QString* message);
