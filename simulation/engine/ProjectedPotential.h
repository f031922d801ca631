#pragma once
// Projected potential of one slice of a simulation cell: Fourier coefficients
// V(h,k) = 47.874 / Omega * sum occupancy * f(g) * exp(-2 pi i (h x + k y)),
// f in Angstrom (electron fits or Mott-Bethe from X-ray fits), Omega in A^3,
// giving volts; real part elastic, imaginary part absorptive. Only the
// reflections inside the largest circle the sampling holds are summed, on the
// half plane k >= 0; the other half follows by the Hermitian rule.
//
// The kernel is headless and thread-agnostic: image rows (fixed k) are
// independent work items and the inverse FFT runs in fixed blocks, so a
// serial run and a run over all cores give identical numbers.
// Structure-factor sums are formed per species (atomic number, type and B),
// with phases built separably (row factor x table over h), and the species'
// scattering factor is applied once per reflection. Wavelength and voltage
// always come from the caller (the microscope); nothing here assumes 300 kV.
//
// Cost: reflections (about pi W H / 8) x atoms complex multiply-adds, plus
// one species factor per reflection and one W x H inverse FFT (kept plans).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "crystal/model/ScatteringFactors.h"
#include "simulation/engine/TSpecimen.h"

class TArray;

// Reciprocal metric of a cell: g^2 = h^2 aa + k^2 bb + l^2 cc + 2hk ab + 2hl ac + 2kl bc.
struct TReciprocalMetric {
    double aa = 0, bb = 0, cc = 0, ab = 0, ac = 0, bc = 0;
    // From the direct cell (lengths in A, angles in radians). A degenerate cell
    // (zero length or angles that span no volume) gives all zeros.
    static TReciprocalMetric FromDirectCell(double a, double b, double c, double alpha, double beta, double gamma);
    double G2(double h, double k, double l) const
    {
        return h * h * aa + k * k * bb + l * l * cc + 2.0 * (h * k * ab + h * l * ac + k * l * bc);
    }
};

// Volume (A^3) of a cell from lengths and angles; 0 when degenerate.
double CellVolume(double a, double b, double c, double alpha, double beta, double gamma);

struct TPotentialAtom {
    int type = 1;            // atom type of the cell (from 1): selects the factor record
    int atomicNumber = 0;
    double x = 0, y = 0, z = 0; // fractional
    double B = 0;            // A^2
    double occupancy = 1;
};

// Everything one potential needs; the simulation fills it from specimen and microscope.
struct TPotentialModel {
    double a = 0, b = 0, c = 0;             // A
    double alpha = 0, beta = 0, gamma = 0;  // radians
    double volume = 0;                      // A^3 used in the prefactor (a slice's volume when sub-sliced)
    std::vector<TPotentialAtom> atoms;
    const TScatteringFactorSet* factors = nullptr; // per-type records, not owned
    std::shared_ptr<const TScatteringFactorSet> ownFactors; // keeps factors alive when the model made them
    TAbsorptionParameters absorption;
    float voltage = 0;       // kV, from the microscope
    float wavelength = 0;    // A, from the microscope
};

// Lenz-model amplitude (A) of inelastic scattering of one atom at s (1/A);
// B is accepted and not used. Voltage in kV, wavelength in A.
double LenzInelasticAmplitude(float s, std::int16_t Z, float B, float voltage, float wavelength);

constexpr int kReflectionTableCapacity = kMaxReflectionRows;
constexpr float kReflectionThreshold = 0.1f; // V

struct TReflectionTable {
    std::vector<TReflectionRow> rows; // at most kReflectionTableCapacity
    // Indices in the source crystal: hklTransform x (h, k, 0, 0), rounded half away from zero.
    double hklTransform[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// Shell sort by |g| ascending (gaps n/2, n/4, ..., 1); equal values keep their order.
void SortReflectionTable(TReflectionTable& table);
// The table as text, one tab-separated line per row (the printout form).
QString FormatReflectionTable(const TReflectionTable& table);

// How a run is carried out. Progress is reported on the calling thread only.
struct TPotentialRunControl {
    int threads = 0;                         // 0: all cores; 1: serial on the calling thread
    std::atomic<bool>* stop = nullptr;       // optional; tested between rows by every thread
    std::function<void(int done, int total)> progress; // optional, calling thread
    // The serial run's report (optional): progress lines, the reflection
    // table and "IDLE", one line per call.
    std::function<void(const QString&)> log;
    // The serial run asked for at a command (Alt): a complete cell sampled
    // finer than its slices takes each slice's pseudo-3D potential.
    bool serial = false;
    // Optional: slice `index` of `count` sub-slices is about to be computed.
    std::function<void(int index, int count)> sliceStarting;
    // The run's text report (".p_prnt") when one is open; text as written.
    std::function<void(const QString&)> printout;
};

// Number of threads a control asks for (0 -> ideal thread count, at least 1).
int PotentialThreadCount(const TPotentialRunControl& control);

// Runs body(row) for rows 0..count-1 on the control's threads; the calling
// thread reports progress. Returns false when stopped (some rows not run).
bool RunPotentialRows(int count, const TPotentialRunControl& control, const std::function<void(int)>& body);

// The projected potential into `potential` (complex, its size is the sampling;
// real-space order on success). Empty model: all zero and true. Zero sampling
// half-width/height, zero reciprocal lengths or volume: false with a message.
// A stop: false, message "Calculation Canceled", potential zeroed (never half-filled).
// table (optional) receives the strongest reflections, sorted.
bool CalculateProjectedPotential(const TPotentialModel& model, TArray& potential, const TPotentialRunControl& control,
                                 QString& error, TReflectionTable* table = nullptr);

// Radius squared (1/A^2) of the largest circle a W x H sampling of the cell's
// (h, k, 0) plane holds; 0 when the sampling holds none.
double ReflectionCircleRadius2(const TPotentialModel& model, int width, int height);

// Atoms of one cell divided among `slices` equal slices along c: every atom,
// its fractional coordinates wrapped into [0, 1) first, lands in exactly one
// half-open window [i/S, (i+1)/S) (1e-4 A tolerance at the lower edge); its z
// becomes the height inside the slice as a fraction of the slice thickness.
// Slice (0..S-1) of fractional height z (wrapped into [0, 1) first) and the
// height inside it as a fraction of the slice thickness.
int SliceOfHeight(double z, double c, int slices, double* inside);

std::vector<std::vector<TPotentialAtom>> DistributeAtomsIntoSlices(const std::vector<TPotentialAtom>& atoms,
                                                                   double c, int slices);

// True when two atom lists describe the same projected slice (same species,
// occupancies and in-plane positions within 1e-6, in any order).
bool SameSliceAtoms(const std::vector<TPotentialAtom>& first, const std::vector<TPotentialAtom>& second);
