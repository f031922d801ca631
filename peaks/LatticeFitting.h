#pragma once
// Fitting a lattice to measured peaks. Every fit assigns each peak to the
// nearest lattice point by rounding its fractional indices and uses the
// peaks whose indices lie within tolerance (strictly) of whole numbers,
// then solves least-squares normal equations.
//
// The residual is the root mean square distance of the used peaks from
// their lattice points, sqrt(sum((x - x^)^2 + (y - y^)^2) / n), with the
// fitted lattice; 0 when no peak is used. It is the RMS and not sqrt(sum) / n:
// that value is the RMS divided by sqrt(n), so it shrinks as more peaks are
// used however far they lie, and neither the 0.001 stop of the repeated fit,
// the random-spread check nor the logged residual in pixels would mean a
// distance any more. A fit that cannot be made (too few
// peaks, zero or parallel vectors, a singular system) leaves the lattice as
// it was and sets error (when given) to the reason; the returned value is
// then 0.
#include <QString>

class TLattice;
class TPeakArray;

// residualPeaks (when given) receives the number of peaks the residual
// was taken over.
float FitLatticeToPeaks(TLattice* lattice, const TPeakArray* peaks, float tolerance, QString* error = nullptr,
                        int* residualPeaks = nullptr);
// Callers that fit quietly still tell the user of a singular system: the
// alert is shown for the two determinant messages, other reasons stay quiet.
void ShowSingularLatticeFit(const QString& error);
// TLattice::RefineToPeaks (origin fixed) and TLattice::FitToWeightedPeaks
// (peaks weighted by their values) follow the same rules.
// Iteratively reweighted (Tukey biweight, 10 iterations); returns the
// weighted mean deviation of the last iteration. A deviation below 1e-5 px
// counts as an exact fit and ends the iterations.
float FitLatticeToPeaksRobust(TLattice* lattice, const TPeakArray* peaks, float tolerance,
                              QString* error = nullptr);

// Quadratic (6 terms [1, i, j, i^2, j^2, ij]) and higher (13 terms: the
// quadratic ones, i^3, i^2 j, i j^2, j^3, i^4, j^4, i^2 j^2) models of the
// lattice point positions, fitted with the peak values as weights in three
// passes; squaredTolerance bounds the squared distance (pixels^2) of a used
// peak. The first three coefficients of each axis are the lattice's origin,
// u and v, which the fit updates. False when singular (what earlier passes
// wrote stays).
bool FitLatticeDistortionQuadratic(TLattice* lattice, const TPeakArray* peaks, float squaredTolerance,
                                   float cx[6], float cy[6], QString* error = nullptr);
// status -1 until all three passes succeed, then 1.
bool FitLatticeDistortionCubic(TLattice* lattice, const TPeakArray* peaks, float squaredTolerance, float cx[13],
                               float cy[13], int* status, QString* error = nullptr);
float EvaluateQuadraticDistortion(int i, int j, const float c[6]);
float EvaluateCubicDistortion(int i, int j, const float c[13]);

// A spot the user marked: position and its lattice indices.
struct TLatticeSpot {
    double x = 0.0, y = 0.0;
    double h = 0.0, k = 0.0;
};
// Origin into spot1, U into spot2, V into spot3. False (nothing written)
// when the three index pairs are collinear or the system is singular.
bool SolveLatticeFromThreeSpots(TLatticeSpot* spot1, TLatticeSpot* spot2, TLatticeSpot* spot3);

// The fractional indices of (x, y); false for zero or parallel vectors.
bool LatticeFractionalIndices(const TLattice& lattice, double x, double y, double* fi, double* fj);
