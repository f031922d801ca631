#pragma once
// The option records of the geometric phase computations: what the phase,
// displacement, local-lattice and strain dialogs ask for. Plain values; each
// computation starts from these defaults every time (nothing is kept).
#include <cstdint>

// Phase images: the mask around the chosen reflection and the images made.
struct TGeometricPhaseOptions {
    enum MaskType : std::int16_t { kSharpCircularMask = 0, kSoftCircularMask = 1, kGaussianMask = 2 };
    std::int16_t maskType = kGaussianMask;
    float maskRadius = 0.0f; // Fourier pixels; the Gaussian's width
    bool showPhaseImage = true;
    bool showLocalGVector = false;
    bool showAmplitudeImage = false;
    bool showBraggFilteredImage = false;
};

// Displacements, in picture coordinates or in fractions of the lattice
// vectors given by the Miller indices of g1 and g2 (whole numbers).
struct TGeometricPhaseDisplacementOptions {
    enum Units : std::int16_t { kPictureCoordinates = 0, kLatticeCoordinates = 1 };
    std::int16_t units = kPictureCoordinates;
    double g1H = 1.0, g1K = 0.0;
    double g2H = 0.0, g2K = 1.0;
};

// Local lattice: the Miller indices of g1 and g2.
struct TGeometricPhaseLatticeOptions {
    double g1H = 1.0, g1K = 0.0;
    double g2H = 0.0, g2K = 1.0;
};

// Strain: which groups of images are made.
struct TGeometricPhaseStrainOptions {
    bool showDeformationMatrix = false;
    bool showSymmetricStrain = true;
    bool showRigidRotation = false;
    bool showPrincipalStrains = true;
    bool showPrincipalStrainAngle = false;
};
