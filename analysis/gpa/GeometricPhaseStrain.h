#pragma once
// Strain maps from the two phase images P1, P2 of the reflections g1, g2:
// the deformation matrix D = I + du/dr (image axes, y down), the symmetric
// strain exx', exy', eyy', the rigid rotation w = (Dxy - Dyx)/2, the
// principal strains e1 >= e2 and their orientation
// theta = atan2(2 exy', Dxx - Dyy) / 2. The phase gradients are the sines of
// the neighbour steps (immune to the 2 pi jumps of the wrapped phase), in
// cycles per pixel; D is made in pixels and its off-diagonal terms are then
// brought to physical lengths by the ratio of the pixel sizes, so that non-
// square images and non-square pixels give the same strain as square ones.
// Images are published in the order of the option groups (see the options).
#include <QString>
#include <memory>
#include <vector>

#include "analysis/gpa/GeometricPhaseOptions.h"

class TImage;
struct TGeometricPhaseState;

// Parallel reflections are refused with a message, nothing made.
bool CalculateStrain(const TGeometricPhaseState& state, const TImage& phase1, const TImage& phase2,
                     const TGeometricPhaseStrainOptions& options, std::vector<std::unique_ptr<TImage>>* images,
                     QString* message);

// Copies of the image with the element-wise cosine or sine.
TImage cos(const TImage& image);
TImage sin(const TImage& image);
