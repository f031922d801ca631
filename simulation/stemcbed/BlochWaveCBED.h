#pragma once
// Convergent-beam diffraction by Bloch waves: the beam set with its structure
// matrix and every per-beam quantity that does not depend on the tilt (built
// once), then per incident direction inside the zero-order disk the
// strong/weak split, the reduced matrix, its eigenproblem and the excitation
// solve. Points are independent and run in parallel on the kept workers.
#include <QString>
#include <atomic>
#include <complex>
#include <functional>
#include <vector>

#include "crystal/model/CellGeometry.h"
#include "simulation/stemcbed/TCBEDParameters.h"

struct TCBEDAtom {
    int Z = 0;
    double x = 0, y = 0, z = 0; // fractional
    double occupancy = 1;
};

struct TCBEDCrystal {
    TCellGeometry cell; // with its metric
    std::vector<TCBEDAtom> atoms;
};

struct TCBEDBeam {
    int h = 0, k = 0, l = 0;
};

// Once per calculation: metric tensors, geometry and the structure matrix.
struct TCBEDBeamSet {
    double G[3][3] = {};     // direct metric
    double Gs[3][3] = {};    // reciprocal metric
    double zoneUnit[3] = {}; // unit zone vector, direct components
    double normalUnit[3] = {};
    double cosZoneNormal = 1;
    double gx[3] = {}, gy[3] = {}; // pattern axes, reciprocal components, |gy| = |gx|
    double r = 0;                  // disk radius in units of |gx|
    double corner0[3] = {}, dx[3] = {}, dy[3] = {};
    double wavelength = 0, K = 0, U0 = 0;
    std::vector<TCBEDBeam> beams;                 // beam 0 is (0,0,0)
    std::vector<std::complex<double>> A;          // n x n, column-major; diagonal per direction
    std::vector<int> outputBeams;                 // indices into beams
    // Per beam, what every incident direction needs: g . zone, g . normal
    // (unit vectors), G* g (reciprocal components) and g . G* g.
    std::vector<double> zoneDot, normalDot, metricG, gMetricG;
    int n() const { return static_cast<int>(beams.size()); }
};

// Wavelength in A for V in kV, with the analysis coefficient of ElectronWavelength.h
// (not the microscope's); NaN for V not > 0.
double CBEDWavelength(double kilovolts);

// Fills patternTransform so that x runs along the x-axis reflection and y
// along the in-zone vector at +90 degrees, both in 1/A.
bool MakeCBEDPatternTransform(const TCellGeometry& cell, TCBEDParameters& p, QString& message);

// Beam search, forbidden and duplicate elimination, U0 and the off-diagonal
// structure matrix. False with a message when nothing can be computed (bad
// settings, more than 20 element types or 1000 beams, a zero-volume cell).
// selectedBeams: the reflections picked in the dialog; (0,0,0) among them
// makes the transmitted beam an output beam.
bool BuildCBEDBeamSet(const TCBEDCrystal& crystal, const TCBEDParameters& p,
                      const std::vector<TCBEDBeam>& selectedBeams, TCBEDBeamSet& set, QString& log,
                      QString& message);

// The pane side of the dialog without its drawing: paneTransform maps
// (h,k,l,1) to pixels of a square pane of paneSize (centre in the middle, y
// down, displayScale 1/A per pixel) and imageAreaRect is imageArea in them.
void SetCBEDPaneFromPattern(TCBEDParameters& p, int paneSize);

// Strong beams (ascending, beam 0 first) then weak beams for one direction.
// q: the excitation values per beam (q[0] unused). isOutput[i] marks beams
// that must be strong.
void SplitStrongWeakBeams(const std::vector<double>& q, const std::vector<char>& isOutput, double strongLimit,
                          double excitationErrorLimit, double couplingRatioLimit,
                          const std::vector<std::complex<double>>& A, int n, std::vector<int>& strong,
                          std::vector<int>& weak);

// The complex amplitudes of the given beams at thickness t for the incident
// direction kt (reciprocal components). False with a message on a failed
// diagonalisation or solve.
bool BlochWaveAmplitudes(const TCBEDBeamSet& set, const TCBEDParameters& p, const double kt[3],
                         const std::vector<int>& beams, std::vector<std::complex<double>>& amplitudes,
                         QString& message);

// The same amplitudes without the eigensystem: the beams at thickness t are
// exp(-i pi t M / Kn) applied to the incident wave (M the reduced matrix of
// the strong beams, o-normalised), which the eigenvectors only diagonalise.
// The exponential is applied to the vector by its Taylor series in steps of
// bounded norm, to double precision; it needs no inverse, so it cannot fail
// where the eigenvector matrix is close to singular.
bool BlochWaveAmplitudesByPropagation(const TCBEDBeamSet& set, const TCBEDParameters& p, const double kt[3],
                                      const std::vector<int>& beams, std::vector<std::complex<double>>& amplitudes,
                                      QString& message);

// The same amplitudes by whichever of the two is the cheaper for this
// point: the series while it needs few steps of bounded norm (thin
// specimens), the eigensystem once the steps outnumber the strong beams;
// the series also where the eigenvector matrix cannot be inverted. byEigensystem (may be null) tells which gave the amplitudes.
// The pattern uses this.
bool BlochWaveAmplitudesFastest(const TCBEDBeamSet& set, const TCBEDParameters& p, const double kt[3],
                                const std::vector<int>& beams, std::vector<std::complex<double>>& amplitudes,
                                QString& message, bool* byEigensystem = nullptr);

struct TCBEDPattern {
    int width = 0, height = 0;
    std::vector<float> pixels; // row-major, row 0 on top
};

// The whole pattern. The disk points run on the process's kept worker
// threads (threads 0: all cores); progress receives (points done, points)
// from them; stop is read between points. False with a message when stopped
// or failed.
bool CalculateBlochWaveCBEDPattern(const TCBEDCrystal& crystal, const TCBEDParameters& p,
                                   const std::vector<TCBEDBeam>& selectedBeams, TCBEDPattern& pattern,
                                   QString& log, QString& message, const std::atomic<bool>* stop = nullptr,
                                   const std::function<void(int, int)>& progress = {}, int threads = 0);
// The same from a beam set already built.
bool CalculateBlochWaveCBEDPattern(const TCBEDBeamSet& set, const TCBEDParameters& p, TCBEDPattern& pattern,
                                   QString& log, QString& message, const std::atomic<bool>* stop = nullptr,
                                   const std::function<void(int, int)>& progress = {}, int threads = 0);
