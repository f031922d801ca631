#pragma once
// Focus from the Thon rings of a power spectrum, in three stages:
// FindAverageNoiseSpectrum (radial median of the spectrum, squared,
// band-limited to 0.04..1 1/A, smoothed and divided by a noise level),
// FindRingPeaks (ring maxima, merged within an exclusion radius and refined by
// centre of mass) and FocusFromRingPeaks (ring numbers assigned to the peaks,
// the assignment whose predicted radii fit best). A ring of number n (odd) at
// k lies where chi(k) = n pi / 2 with chi = pi lambda k^2 (df + Cs lambda^2 k^2 / 2).
// Units: A, 1/A; Cs in mm in the working values. No stage keeps state; the
// callers own profile and list.
#include <QString>
#include <functional>
#include <vector>

#include "microscope/RingPeakList.h"

struct TFocusWorkingValues {
    float pixelSizeX = 0.2f, pixelSizeY = 0.2f;  // A
    float frequencyStep = 5.0f;                  // 1/A per profile bin
    float wavelength = 0.0196865f;               // A
    float cs = 0.6f;                             // mm
    float exclusionRadius = 0.02f;               // 1/A, minimum spacing of two peaks
    float centerOfMassRadius = 0.015f;           // 1/A
    bool useFocusRange = false;
    float minFocus = -2000, maxFocus = -600;     // A
    bool reportData = false;
    float lastFocus = 0;                         // A
};

// The process-wide working values the focus commands write (interface thread).
TFocusWorkingValues& FocusWorkingValues();

// Receives the report lines when reportData is on.
using TFocusReport = std::function<void(const QString&)>;

// transform: complex N (wide) x M forward FFT in wrapped order, overwritten with
// (modulus, phase). profile gets N/2 bins; count the index of its last
// non-zero bin; noise the noise level. False with a message when the sizes are
// unusable or the spectrum has no zero-frequency power to set the noise level.
bool FindAverageNoiseSpectrum(float* transform, int N, int M, const TFocusWorkingValues& values,
                              std::vector<float>& profile, int& count, float& noise, QString& error);

// The same profile for callers that no longer need the transform: only the
// real slots of rows 0 .. N/2-1 are overwritten (with the moduli), the rest
// is left as it was. What the focus search runs.
bool FindNoiseProfile(float* transform, int N, int M, const TFocusWorkingValues& values, std::vector<float>& profile,
                      int& count, float& noise, QString& error);

// Appends the ring maxima of profile[0 .. count-1] to an empty list.
void FindRingPeaks(const std::vector<float>& profile, int count, const TFocusWorkingValues& values,
                   TRingPeakList& peaks, const TFocusReport& report = {});

struct TFocusFromRings {
    float focus = 0;      // A
    float sigma = 0;      // A, spread of the ring foci
    bool positive = false;  // the chosen ring numbers are positive
    int ringsUsed = 0;
};

// False when no assignment of ring numbers is possible (result untouched).
bool FocusFromRingPeaks(const TRingPeakList& peaks, const TFocusWorkingValues& values, TFocusFromRings& result,
                        const TFocusReport& report = {});

// Focus at which ring n (odd) lies at k, and the radius of ring n at focus df
// (999 when the ring does not exist). Cs in A.
double FocusForRing(double k, int n, double lambda, double csAngstrom);
double RingFrequency(double df, int n, double lambda, double csAngstrom);
