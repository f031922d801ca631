#pragma once
// What every scanning calculation shares, made once per run on the interface
// thread and then read by all positions: the output thicknesses snapped to
// whole cells, the specimen and probe grids, the focussed probe, the Fresnel
// propagator of the probe window (the engine's) and the detector masks.
//
// One reciprocal metric serves probe, propagator and detector: for signed
// Fourier indices (u, v) of a grid whose pixels run along the cell edges a
// and b (cell angle gamma), kx = u dkx, ky = (v dky - u dkx cos gamma)/sin gamma
// with dkx = 1/(N sx), dky = 1/(N sy). The probe is sampled on the slices'
// pixels, so a probe pixel is a potential pixel.
//
// Arrays are TArray, complex interleaved floats; "Fourier order" puts the
// zero frequency at index 0.
#include <atomic>
#include <vector>

#include <QString>

#include "image/TArray.h"
#include "simulation/stemcbed/TSTEMParameters.h"

// Output thicknesses on whole cell repeats of depth c: start rnd(t0/c) c
// (at least one cell), step rnd(s/c) c, end start + k step with k =
// rnd((t1 - start)/step), never below 0; one output when the step is 0.
struct TSTEMThicknesses {
    float start = 0, step = 0, end = 0;
    int count = 1;
};
TSTEMThicknesses SnapSTEMThicknesses(double c, double t0, double t1, double s);

// The grids of one run over a cell a x b (A) at angle gamma (degrees).
struct TSTEMGrid {
    int N = 0;                // probe window, pixels
    int Nx = 0, Ny = 0;       // specimen grid, pixels (even)
    double sx = 0, sy = 0;    // pixel size along a and b (A)
    double dkx = 0, dky = 0;  // reciprocal pixel of the probe window (1/A)
    double gMax = 0;          // two thirds of the window's Nyquist frequency (1/A)
    double a = 0, b = 0;
    double cosGamma = 0, sinGamma = 1;
};

// Pixels of the specimen grid along a cell edge of `length` (A) at the
// requested pixel: even, so the window centre falls on a pixel, at least 2.
int STEMGridPixels(double length, double pixel);

// Whole repeats of an a x b (A) cell along a and b that hold the probe window
// (samplingPoints pixels of probeSampling): 1 x 1 when the cell already does.
// A scan of a cell smaller than the window runs on this supercell, its
// positions kept on one cell of it.
struct TSTEMCellRepeats {
    int wide = 1, high = 1;
    bool Any() const { return wide > 1 || high > 1; }
};
TSTEMCellRepeats STEMRepeatsForProbeWindow(const TSTEMParameters& p, double a, double b);
// What a run says when it extends the specimen: the repeats, the supercell
// and the window.
QString STEMRepeatsNote(const TSTEMCellRepeats& repeats, const TSTEMParameters& p, double a, double b);

// Derives the grids from the requested probe pixel and window and writes the
// derived fields (samplingX/Y, reciprocalSamplingX/Y, probeWidth) into p.
// False with a message naming the field when the window is larger than the
// cell (the wrap would join unrelated edges) or the cell holds no pixel.
bool SetUpSTEMGrid(TSTEMParameters& p, double a, double b, double gammaDegrees, TSTEMGrid& grid, QString& error);

// Signed Fourier index of i on an n-wide grid.
inline int SignedIndex(int i, int n) { return i <= n / 2 ? i : i - n; }

// Cartesian reciprocal vector of the Fourier index (u, v).
inline void ReciprocalVector(const TSTEMGrid& g, int u, int v, double& kx, double& ky)
{
    kx = u * g.dkx;
    ky = (v * g.dky - u * g.dkx * g.cosGamma) / g.sinGamma;
}

// The aberration phase chi(k) of the probe lens (focus, Cs, Cs5, two- and
// three-fold astigmatism, coma), wavelength in A.
double STEMAberrationPhase(const TMicroscope& m, double wavelength, double kx, double ky);

// The focussed probe in real space, N x N, centred on pixel (N/2, N/2), mean
// intensity 1: aperture of semi-angle probeAngle with a soft edge one
// reciprocal pixel wide, cut at half the Nyquist frequency.
bool CalculateFocussedSTEMProbe(const TSTEMParameters& p, const TSTEMGrid& g, TArray& probe, QString& error);
// Whether the preview probe is drawn on the oblique reciprocal grid of the
// cell: area scans, line scans and probe propagation set it, the
// detector-segment preview sets or clears it, and the dialogs' previews
// read it. Process-wide; the last calculation decides.
extern std::atomic<bool> UseObliqueGrid;

// The preview probe of the dialogs, samplingPoints square on the window
// probeWidth at the cell angle gamma (degrees; oblique reciprocal grid when
// `oblique`), centred, mean intensity 1: a hard aperture whose rim (pixels
// within 2 dk^2 of k_alpha^2 in k^2) takes half weight, cut one pixel inside
// the Nyquist frequency. Without a direction-dependent aberration (two- and
// three-fold astigmatism, coma, five-fold astigmatism) it is replaced by its
// rotational average about the centre, so round stays round on screen.
bool CalculatePreviewSTEMProbe(const TSTEMParameters& p, double gammaDegrees, bool oblique, TArray& probe,
                               QString& error);
// The preview probe by radial integration, samplingPoints square on a
// rectangular grid of probeWidth, centred, unit summed intensity: the
// aperture integral of q exp(-i chi(q)) J0(2 pi r q) in steps of 0.005 1/A up
// to the aperture or the Nyquist frequency, read at each pixel's distance
// from the centre; azimuthal aberrations are then applied in Fourier space.
bool CalculateRadialSTEMProbe(const TSTEMParameters& p, TArray& probe, QString& error);

// The Fresnel propagator of slice thickness dz for the probe window (Fourier
// order, carrying 1/N^2 of the unnormalised inverse transform), cut at g-max.
bool CalculateSTEMPropagator(const TSTEMGrid& g, double wavelength, double dz, TArray& propagator, QString& error);

// Detector masks in Fourier order (real N x N). Fixed: 1 between the inner
// and outer angle (outer cut at g-max and the band limit), else 0. Rings:
// the ring number trunc(|k| / min(dkx, dky)) of every pixel.
void MakeFixedDetector(const TSTEMParameters& p, const TSTEMGrid& g, double wavelength, TArray& mask);
void MakeRingDetector(const TSTEMGrid& g, TArray& mask);
int STEMDetectorRingCount(const TSTEMGrid& g);
// The annular detector cut into four quadrant segments (centred, real N x N):
// 1 u >= 1, v >= 1; 2 u <= 0, v >= 1; 3 u <= 0, v <= 0; 4 u >= 1, v <= 0.
// The outer angle is cut only at the grid's Nyquist frequency (not g-max); the
// cell's oblique metric applies when oblique is set, else k runs along the axes.
std::vector<TArray> MakeDetectorSegments(const TSTEMParameters& p, const TSTEMGrid& g, double wavelength,
                                         bool oblique = true);

// A Fourier-order array turned so that the zero frequency sits at (N/2, N/2).
void CentreFourierOrder(TArray& array);
