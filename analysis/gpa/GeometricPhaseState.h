#pragma once
// What a geometric phase analysis works on: the complex Fourier transform of
// the analysed image (zero frequency at element 0, as a forward transform
// leaves it), the image's size and calibration, and the two reflections g1
// and g2 as positions in the displayed transform (zero frequency at pixel
// (w/2, h/2), integer halves; x right, y down). The computations of this
// folder read it and return new images; the analysis window owns one.
//
// Conventions shared by every computation:
// - G = (gx - w/2, gy - h/2) in Fourier pixels: a fringe of Gx periods across
//   the width and Gy down the height; cycles per pixel are Gx/w and Gy/h.
// - Reciprocal samplings kx = 1/(w sx), ky = 1/(h sy): reciprocal length per
//   Fourier pixel of an image with pixel sizes sx, sy.
// - The geometric phase of a reflection is P = arg B - 2 pi (x Gx/w + y Gy/h)
//   in [-pi, pi], B the inverse transform of the masked reflection; a lattice
//   displaced by u (pixels, y down) has P = -2 pi (Gx ux/w + Gy uy/h).
// Large images are transformed and scanned on all cores.
#include <QString>
#include <functional>
#include <memory>

#include "core/ValueTypes.h"

class TArray;
class TImage;

struct TGeometricPhaseState {
    int width = 0;
    int height = 0;
    int calibrationUnit = 0;      // of the analysed image
    float xScale = 1.0f;          // length per pixel along x
    float yScale = 1.0f;          // and along y
    float reciprocalSamplingX = 0.0f; // kx
    float reciprocalSamplingY = 0.0f; // ky
    FPoint g1Center;
    FPoint g2Center;
    std::unique_ptr<TImage> fourierTransform; // complex, reciprocal storage

    TGeometricPhaseState();
    ~TGeometricPhaseState();
    TGeometricPhaseState(TGeometricPhaseState&&) noexcept;
    TGeometricPhaseState& operator=(TGeometricPhaseState&&) noexcept;

    const FPoint& Center(int reflection) const { return reflection == 0 ? g1Center : g2Center; }
    FPoint& Center(int reflection) { return reflection == 0 ? g1Center : g2Center; }
    // G of a reflection (0: g1, 1: g2), Fourier pixels from the centre.
    double Gx(int reflection) const;
    double Gy(int reflection) const;
};

// Whether the analysis can take the image: false with a message for an
// image without pixels, smaller than 2 x 2, or holding a value that is not a
// finite number (one would spread through the whole transform).
bool GeometricPhaseImageUsable(const TImage& image, QString* message);

// Copies and transforms the image (real or complex) into a state with both
// reflections at the centre. False with a message for an image the analysis
// cannot take (GeometricPhaseImageUsable) or with a physical size of 0.
bool MakeGeometricPhaseState(const TImage& image, TGeometricPhaseState* state, QString* message);

// A real w x h float image, cell angle 90, calibrated in pixels, named.
std::unique_ptr<TImage> NewGeometricPhaseImage(int width, int height, const QString& name);
// Gives an image of the analysed size the analysed image's calibration.
void SetAnalysedCalibration(const TGeometricPhaseState& state, TImage& image);
// Runs work(y0, y1) over bands of rows of a width x height image on all cores.
void ForEachRowBand(int width, int height, const std::function<void(int y0, int y1)>& work);

// The central 60 % of an image: left = floor(0.2 w), top = floor(0.2 h),
// right = floor(0.8 w), bottom = floor(0.8 h), so that the edge artefacts of
// the Fourier filtering do not set the contrast.
TIntRect ResultDisplayRegion(int width, int height);
// Black and white display levels at the minimum and maximum over that region.
void SetResultDisplayLevels(TImage& image);

// In-place complex transform of an aligned array on all cores (sign -1
// forward, +1 inverse, unscaled); the array becomes complex.
void TransformOnAllCores(TArray& array, int sign);

// Two reflections (any common unit) that span the plane: their cross product
// above a millionth of the product of their lengths. Parallel or zero
// reflections define no displacement, strain or lattice.
bool ReflectionsIndependent(double ax, double ay, double bx, double by);

// A value wrapped into [-pi, pi]: v - 2 pi n, n = v / 2 pi rounded half away
// from zero.
float WrapPhase(double v);
