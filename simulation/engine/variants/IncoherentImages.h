#pragma once
// Images summed incoherently over the illumination: strong-central-beam images
// for many beam tilts spread over the illumination cone (the divergence) and
// many focus values spread over the focus spread, averaged in intensity. A
// tilt moves the optic-axis centre, from which the wave aberration is
// measured; the objective aperture stays where it is.
//
// The tilt disc of radius N holds the integer points (v, w) with v^2 + w^2 <=
// N^2, v outer and w inner, both increasing (149 points for N = 7); N <= 1 is
// the single point (0, 0). The tilt step is d = divergence / N / lambda (1/A).
// Focus sample 0 is the nominal focus, the others add spread x r with r the x
// component of a Gaussian displacement of width 1 (RandomGaussianDisplacement2D,
// from Ran1; standard deviation 1/sqrt(2 ln 2), about 0.85), drawn once per run
// in sample order.
//
// An active phase plate stays centred on the tilted beam: it is moved with
// every tilt, multiplied into the exit wave's spectrum, and the beams are
// selected again from the product (the aperture stays where it is).
//
// Samples run in parallel in fixed blocks whose partial sums are added in
// block order, so the image is the same for any thread count.
#include <atomic>
#include <functional>
#include <vector>

#include <QString>

#include "simulation/engine/LensModel.h"

class TArray;
class TSimulation;
struct TBeamList;
struct TPhasePlate;

struct TTiltPoint {
    int v = 0, w = 0;
};
std::vector<TTiltPoint> IncoherentTiltDisc(int radius);

struct TIncoherentSample {
    double h0 = 0, k0 = 0;          // optic-axis centre, units of a*, b*
    double plateX = 0, plateY = 0;  // phase-plate centre, 1/A
    double focusOffset = 0;         // A
};

// Optic-axis centre of tilt point p with step d (1/A) on a cell of angle
// gamma (degrees) and reciprocal lengths a*, b*:
// h0 = (v d / cos t) / a*, k0 = (w - v tan t) d / b*, t = gamma - 90 degrees;
// the plate centre is (v d / cos t, (w - v tan t) d).
TIncoherentSample TiltSample(const TTiltPoint& p, double d, double cellAngleDegrees, double aStar, double bStar);

// Every tilt point (outer) with every focus sample (inner).
std::vector<TIncoherentSample> IncoherentSamples(int beamPoints, int focusPoints, double divergence, double lambda,
                                                 double focusSpread, double cellAngleDegrees, double aStar,
                                                 double bStar);

// The lens for the sum: spread 0 when focus samples replace it (focusPoints
// > 1), divergence 0 when tilts replace it (beamPoints > 1).
TLensModel IncoherentLens(TLensModel lens, int beamPoints, int focusPoints);

// A phase plate for the sum: the spectrum (exit wave's forward transform,
// Fourier order) the beams are selected from again at every tilt.
struct TIncoherentPlate {
    const TPhasePlate* plate = nullptr;
    const TArray* spectrum = nullptr;
    double du = 0, dv = 0;  // 1/A per sample
    float cellAngle = 90;   // degrees
};

// Mean of the strong-central-beam images of the beams at every sample (the
// sample's optic-axis centre replacing the lens's, its focus offset added).
// With a plate the beams come from the plate's spectrum at each tilt
// instead. False with "Calculation Canceled" on a stop.
bool IncoherentImage(const TBeamList& beams, const TLensModel& lens, int width, int height,
                     const std::vector<TIncoherentSample>& samples, int threads, const std::atomic<bool>* stop,
                     TArray& image, QString& error, const TIncoherentPlate* plate = nullptr);

// One image of a simulation from the forward transform of an exit wave at
// `focus`, averaged over the samples (IncoherentSamples with the
// simulation's divergence and spread) with the lens IncoherentLens makes of
// beamPoints and focusPoints; the microscope's phase plate, when it is
// active, moves with each tilt. The image series with an active plate uses
// beamPoints 7 (1 without divergence) and focusPoints 1.
bool CalculateTiltAveragedImage(const TSimulation& sim, const TArray& spectrum, float focus, int beamPoints,
                                int focusPoints, const std::vector<TIncoherentSample>& samples, TArray& image,
                                QString& error);

// The log lines of image `image` of `images` summed over `tilts` tilts of
// `focusPoints` focus samples each: a line per tilt, then, when `focusLines`,
// one per focus sample under it.
void LogIncoherentSamples(const std::function<void(const QString&)>& log, int tilts, int focusPoints, bool focusLines,
                          int image, int images);
