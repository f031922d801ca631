#pragma once
// Weight arrays of the Fourier masks: real float arrays of an image's size,
// 1 where the image passes and 0 where it is blocked (the reverse for an
// opaque mask), with an optional cosine soft edge.
//
// Shape coordinates are displayed pixels with the centre (cx, cy) at
// (width div 2, height div 2). In real-space order a point (x, y) is stored
// at column x, row y; in reciprocal-space order (a Fourier transform, origin
// stored first) at the wrapped offsets (x - cx, y - cy).
//
// Every kernel runs over all cores by rows and costs one pass over the
// pixels (the line mask measures each pixel's distance to its nearest line
// directly, so its cost does not grow with the number of lines). Parameters
// that cannot describe a shape are refused with a message, never looped on.
#include <QString>
#include <memory>

class TArray;

struct TMaskFrame {
    int width = 0;
    int height = 0;
    bool realSpace = true; // storage order of the target image
    bool opaque = false;   // the shape blocks
    int CenterX() const { return width / 2; }
    int CenterY() const { return height / 2; }
};

struct TCircleMaskParams {
    float innerRadius = 0.0f; // below 3 counts as 0 (a disc)
    float outerRadius = 0.0f;
    float edgeWidth = 0.0f;   // cos^2 soft edge outside [r1, r2]
};

struct TSpotMaskParams {
    double offsetX = 16.0, offsetY = -16.0; // spot centre minus image centre
    float spotRadius = 8.0f;
    float edgeWidth = 0.0f; // cos soft edge
    bool oneSided = false;  // no partner at -offset
};

struct TLatticeMaskParams {
    double ux = 0.0, uy = 0.0; // tip vectors from the centre
    double vx = 0.0, vy = 0.0;
    int multiplicityU = 1, multiplicityV = 1; // lattice steps in each tip vector
    float spotRadius = 5.0f;
    float edgeWidth = 0.0f; // cos soft edge
};

struct TLineMaskParams {
    double directionX = 0.0, directionY = 0.0;
    double offsetX = 0.0, offsetY = 0.0; // spans `multiplicity` line steps
    int multiplicity = 1;
    float lineWidth = 1.0f; // full width of each line
};

struct TWedgeMaskParams {
    double e1x = 0.0, e1y = 0.0;
    double e2x = 0.0, e2y = 0.0;
};

// The smallest circle-mask inner radius kept; smaller ones make a disc.
constexpr float kMinimumInnerRadius = 3.0f;

// Each returns null and sets error for a frame of no pixels or parameters
// that describe no shape (zero or collinear lattice vectors, multiplicity
// below 1, line spacing 0, zero edge vectors, negative radii or widths).
std::unique_ptr<TArray> MakeCircleMaskArray(const TMaskFrame& frame, const TCircleMaskParams& p, QString& error);
std::unique_ptr<TArray> MakeSpotMaskArray(const TMaskFrame& frame, const TSpotMaskParams& p, QString& error);
std::unique_ptr<TArray> MakeLatticeMaskArray(const TMaskFrame& frame, const TLatticeMaskParams& p, QString& error);
std::unique_ptr<TArray> MakeLineMaskArray(const TMaskFrame& frame, const TLineMaskParams& p, QString& error);
std::unique_ptr<TArray> MakeWedgeMaskArray(const TMaskFrame& frame, const TWedgeMaskParams& p, QString& error);

// Checks shared by the kernels and the option windows.
bool CheckLatticeMaskParams(const TLatticeMaskParams& p, QString& error);
bool CheckLineMaskParams(const TLineMaskParams& p, QString& error);
// Perpendicular spacing of neighbouring lines (0 when undefined).
double LineMaskSpacing(const TLineMaskParams& p);
// Half index range of the lattice that reaches the corners of the frame: the
// points are i, j = -N ... N (both ends included, so the set is
// centrosymmetric and a masked transform of a real image stays real).
bool LatticeIndexRange(const TMaskFrame& frame, const TLatticeMaskParams& p, int* nu, int* nv, QString& error);
