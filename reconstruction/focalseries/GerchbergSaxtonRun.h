#pragma once
// The state of one Gerchberg-Saxton run, shared by its stages: preparation
// (GerchbergSaxtonSetup.cpp), cycles and the shift and focus checks
// (GerchbergSaxtonCycles.cpp, GerchbergSaxtonChecks.cpp) and results
// (GerchbergSaxtonResults.cpp). Internal to the reconstruction library.
//
// Transforms are unnormalised: the exit wave's transform is
// Spec = sum_k conj(T_k) FFT(W_k) / S, the exit wave IFFT(Spec) / N and the
// image wave of image k IFFT(T_k Spec) / N (N pixels), so every iteration
// costs one forward transform per image wave and one inverse per image.
// The image wave W_k is also the wave saved at the last acceptance: an
// image whose amplitude is refused keeps it. From the first back-propagation
// on, `waves` hold FFT(W_k): an accepted wave is transformed as soon as it is
// formed (while it is in the cache), and the back-propagation is one pass
// over the pixels.
#include <QElapsedTimer>
#include <cmath>
#include <complex>
#include <memory>
#include <optional>
#include <vector>

#include <fftw3.h>

#include "core/ValueTypes.h"
#include "image/TArray.h"
#include "microscope/TMicroscope.h"
#include "reconstruction/focalseries/GerchbergSaxton.h"
#include "reconstruction/focalseries/LensTransfer.h"
#include "reconstruction/focalseries/SeriesPreparation.h"

using TGSComplex = std::complex<float>;

// The modulus as the plain root of the squares: std::abs guards against
// overflow at several times the cost, and image waves are far from it.
inline float GSModulus(TGSComplex c) { return std::sqrt(c.real() * c.real() + c.imag() * c.imag()); }

// Whole-image and rectangle sums of two images for the run's chi-square:
// CompareImagesInRect of the pair (analysis/comparison) computed from sums
// gathered while the images are made, so no image is formed for it.
struct TGSChiSums {
    double a = 0, aa = 0, b = 0, bb = 0; // whole images
    double ra = 0, raa = 0, rb = 0, rbb = 0, rab = 0; // inside the rectangle
    double n = 0, rn = 0;
};
double GSChiSquareFromSums(const TGSChiSums& s);

class TGerchbergSaxtonRun {
public:
    TGerchbergSaxtonRun(TIERecord& record, TReconstructionSink& sink, TGSResult& result);
    ~TGerchbergSaxtonRun();
    TGerchbergSaxtonRun(const TGerchbergSaxtonRun&) = delete;
    TGerchbergSaxtonRun& operator=(const TGerchbergSaxtonRun&) = delete;
    bool Run();

    // Stages, public for the benchmark and the tests of the parts.
    bool Prepare();
    bool SetUpIterations();
    void RunCycles();
    void Finish();
    // One full iteration (back, forward, compare); the mean chi-square.
    float FullIteration(bool checks);
    int ImageCount() const { return n; }
    // Before SetUpIterations, for tests that hold the paths against each
    // other: one buffer for all images (the one-thread path), and whole
    // transfer tables with four-pixel amplitude rows (the plainest passes).
    void UsePaths(bool oneBuffer, bool wholeTables)
    {
        oneBufferPath = oneBuffer;
        wholeTablesPath = wholeTables;
    }
    int TransformsPerFullIteration() const { return 2 * n; }

private:
    bool Cancel();
    // Stage helpers.
    void BuildTransferFunctions(bool onlyChanged);
    void SumWeights();
    // With `images` (and a scratch buffer per image) also T_k Spec into
    // scratch[k] for the next comparison, in the same pass.
    void BackPropagate(bool check, bool images = false);
    void ComputeExitWave();
    void PropagateExitWaveToImages();
    // Every image wave := the starting wave (w x h complex values)
    // propagated to its image plane, in real space. False when refused or
    // stopped.
    bool PropagateStartingWave(const float* start);
    // `prepared`: scratch[k] already holds T_k Spec (BackPropagate).
    float CompareAndReplaceLinear(bool checks, bool prepared = false);
    // Whether the back-propagation can make the image waves' transforms
    // for a comparison without checks.
    bool CanPrepareImageWaves() const { return scratch.size() == std::size_t(n) && n > 0; }
    float CompareAndReplaceNonLinear();
    // The mean chi-square of the exit wave's linear images at the current
    // foci against the measured amplitudes: how well the wave and the foci
    // explain the series.
    float ExitWaveChiSquare();
    // Whether the passes read only rows 0 .. h/2 of the transfer functions
    // and weights: without astigmatism, coma or a phase plate row h - y
    // holds the values of row y.
    bool MirroredTables() const;
    // out = T_k Spec (the transform of image k's wave times N).
    void ImageWaveTransform(int k, TGSComplex* out) const;
    // The waves in Fourier space, transformed in place when they are not.
    void TransformWaves();
    // The new wave of image k in `buffer` (real space) becomes W_k: its
    // transform is swapped into the waves, the old one into `buffer`.
    void AcceptWave(int k, TArray& buffer);
    TGSChiSums SumsOf(const float* computed, const float* measured) const;
    void PrepareMeasuredSums();
    // Shift checks and focus search. Each check measures the shifts of the
    // images of one pass first and applies them after the pass
    // (ApplyCheckedShifts), less what a focal series cannot measure.
    void BackPropagationCheck(int k, TArray& contribution);
    void ForwardChecks();
    // None when the shift found would not make the image fit better.
    std::optional<FPoint> ForwardShift(int k, TGSComplex* buffer);
    void ApplyCheckedShifts(bool backward);
    // 0 small (flag cleared), 1 applied, 2 ignored as too large.
    int ApplyShiftRules(int k, FPoint shift, bool backward);
    // True when it assigned new focus values.
    bool SearchFocus();
    // After the cycles, when the focus search changed focus values: the same
    // cycles again from the same start with the starting values and with the
    // values the last search found (those the cycles did not end with), and
    // the pass that fits the images best is kept with its focus values.
    void CheckFoundFoci();
    // The iteration state of a new pass (cycle counts, chi-square history,
    // damping, modes); the images and waves are SetUpIterations' part.
    void ResetCycleState();
    // Per frequency (transform order), how much the focus search counts it.
    std::vector<float> FocusSearchWeights() const;
    // The note on a stop request, once per run.
    void StopNote(bool onNewLine = false);
    void UpdateMemory();

    TIERecord& r;
    TReconstructionSink& sink;
    TGSResult& result;
    int n = 0, w = 0, h = 0;
    std::size_t count = 0;
    float lambda = 0;
    TIntRect reconRect, alignBox, compareBox;
    bool periodic = false;         // every image continues across its edges
    TImageList amplitudes;         // A_k, real
    std::vector<TArray> waves;     // W_k, complex, real-space order, or FFT(W_k)
    bool wavesInFourier = false;
    std::vector<TArray> transfer;  // T_k, complex, Fourier order
    std::vector<float> inverseWeight; // 1 / (sum |T_k|^2 + regularisation)
    std::vector<float> focus;      // the focus of each T_k
    TLensArrays lens;
    std::unique_ptr<TArray> spectrum; // Spec
    std::unique_ptr<TArray> exitWave; // psi, when computed
    bool exitWaveCurrent = false;
    std::vector<TArray> scratch;   // one per worker
    std::vector<TGSChiSums> measuredSums; // the A_k's own sums
    std::vector<float> best;       // b_k
    std::vector<float> lastChi;    // chi_k of the current iteration
    std::vector<std::unique_ptr<TImage>> kept; // K_k
    // Shifts.
    bool oneBufferPath = false, wholeTablesPath = false;
    bool aligned = false;
    std::vector<FPoint> overall, accumulated, lastShift;
    bool backCheck = false;
    std::vector<char> backFlags, forwardFlags;
    std::vector<FPoint> checkedShift; // measured in the current pass
    std::vector<char> checked;        // the image's shift was measured
    std::unique_ptr<TImage> reference; // running mean of the back-propagated contributions (complex)
    // Focus.
    std::vector<float> focusList;
    bool focusSearchActive = true;
    // What the cycles start from (prepared images, initial shifts, starting
    // foci), kept while a focus search may change the foci.
    struct TCycleStart {
        TImageList amplitudes;
        std::vector<FPoint> accumulated, overall;
        std::vector<float> focus;
    };
    std::unique_ptr<TCycleStart> cycleStart;
    bool checkingFoci = false;     // a pass of CheckFoundFoci runs
    bool replayRestarts = false;   // and starts over where the first pass took new foci
    std::vector<int> focusRestarts; // cycles after which the first pass took new foci
    std::vector<float> iteratedFocus; // the foci of the last cycle's iterations
    int extensions = 0;            // cycles the user added to the first pass (in steps of numCycles)
    int extensionsLeft = 0;
    // Cycle state.
    int cycle = 0, plotIndex = 0;
    float previousChi = -1, lastDelta = 0;
    bool haveDelta = false;
    int increases = 0;
    float damping = 1.0f;
    bool continueCycle = true, cycleAlignment = false, nonLinear = false, rescaled = false;
    bool firstNonLinear = true, userContinued = false, fadePending = false, stopNoted = false;
    int cyclesAtStart = 0;
    float fitThreshold = 0;
    TMicroscope nonLinearMicroscope;
    QElapsedTimer clock;
    double startMemory = 0;
    int startImages = 0, maxImages = 0;
    double maxMemory = 0;
};
