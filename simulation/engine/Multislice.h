#pragma once
// The multislice kernel: the Fresnel propagator of one slice, the phase
// gratings (transmission functions) of the slice potentials, and the
// propagation of a wave slice by slice. Per slice: wave x transmission,
// forward FFT, x propagator (which carries the aperture and the 1/(w h) of
// the unnormalised inverse), inverse FFT: two transforms and two products.
//
// Lengths in A, g in 1/A, sigma in rad/(V A), potentials in V (complex:
// real part elastic, imaginary part absorptive). The beam tilt is the
// Laue-circle centre (H, K) in units of a*, b*: the propagator measures each
// beam's excitation from that centre, so reflection g is in the Bragg
// condition at (H, K) = g/2.
//
// Threads: the phase gratings of distinct slices are made in parallel; the
// propagation of one wave runs each step's blocks on the kept worker threads
// (MultisliceStep.h), with the same numbers on any thread count.
// A TMultislice is used by one thread at a time.
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "image/TArray.h"
#include "simulation/engine/MultisliceStep.h"
#include "simulation/engine/TSpecimen.h"

struct TMultisliceSetup {
    int width = 0, height = 0;
    double aStar = 0, bStar = 0, cosGammaStar = 0;  // of the simulation cell
    double gMax = 0;
    double sliceThickness = 0;
    double wavelength = 0;
    double sigma = 0;
    double tiltH = 0, tiltK = 0;
    TAbsorptionParameters absorption;
};

struct TMultisliceControl {
    int threads = 0;                     // 0: all cores
    const std::atomic<bool>* stop = nullptr;
    std::function<void(int done, int total)> progress;  // calling thread, once per slice
    // The slices (1-based) after which Propagate's output looks at the wave;
    // empty: every slice. The steps in between run fused.
    std::function<bool(int slice)> outputAt;
};

// The propagator in Fourier order (complex, setup size). Samples with
// g^2 >= min(g-max^2, (w/2 a*)^2, (h/2 b*)^2) stay 0; normalise multiplies by
// 1/(w h). Rows in blocks over `threads` (0: all cores). False with a
// message for a bad setup.
bool CalculatePropagator(const TMultisliceSetup& setup, TArray& propagator, bool normalise, QString& error,
                         int threads = 1);

// A slice potential (V) in place into its transmission function with the
// absorption rule; a real array is made complex first.
void MakePhaseGrating(TArray& slice, double sigma, double sliceThickness, const TAbsorptionParameters& absorption);

class TMultislice {
public:
    // Makes the propagator and one transmission function per distinct slice
    // array (slices that share an array share the function).
    bool Prepare(const TMultisliceSetup& setup, const std::vector<std::shared_ptr<const TArray>>& slices,
                 const TMultisliceControl& control, QString& error);

    // Propagates `wave` (real space, setup size, complex) through `count`
    // slices, cycling through the cell's slices. After slice n (1-based,
    // those of control.outputAt) `output` may look at the wave (real space);
    // returning false ends the run with its message. False on a stop
    // ("Calculation Canceled").
    bool Propagate(TArray& wave, int count, const std::function<bool(int, const TArray&, QString&)>& output,
                   const TMultisliceControl& control, QString& error);

    // Called after each slice with the wave in reciprocal space (Fourier
    // order, normalised: a plane wave's central beam is 1) and the 0-based
    // slice number of the run; empty to switch off.
    void SetReciprocalHook(std::function<void(int slice, const float* spectrum)> hook) { fReciprocal = std::move(hook); }

    // A new Laue-circle centre: only the propagator is made again.
    bool SetTilt(double tiltH, double tiltK, QString& error);


    const TMultisliceSetup& Setup() const { return fSetup; }
    const TArray& Propagator() const { return fPropagator; }
    const TArray& Transmission(int sliceIndex) const;
    int SlicesPerCell() const { return int(fSliceOf.size()); }

private:
    TMultisliceSetup fSetup;
    TArray fPropagator{1, 1, TArray::kComplex};
    std::vector<std::unique_ptr<TArray>> fGratings;  // distinct
    std::vector<int> fSliceOf;                       // slice -> grating
    TMultisliceStep fStep;
    int fThreads = 1;
    std::function<void(int, const float*)> fReciprocal;
};

// The exit wave of a plane wave through `count` slices, in one call (tests,
// scripts, the live image): true with the wave in real space.
bool RunMultislice(const TMultisliceSetup& setup, const std::vector<std::shared_ptr<const TArray>>& slices,
                   int count, TArray& wave, const TMultisliceControl& control, QString& error);
