#pragma once
// Maximum-entropy deconvolution. The data D (scaled to mean 1) are taken to
// be a positive image f blurred by a known function g (D = f ⊛ g), or, for
// a weak phase object, 1 + f ⊛ t with t the imaginary part of the
// microscope's transfer function. f is sought as S exp(-λ ⊛ g) (S a default
// model from a regularised inverse filter, λ one Lagrange multiplier per
// pixel, the exponent capped at 20) with its sum held at that of S. The
// multipliers follow a conjugate-gradient search along the residual Rf - D
// with a secant line search and an adaptive step scale. Each iteration costs
// six real transforms of the data's size (ten in the first).
//
// All images are width x height real arrays, row by row; transfer
// functions are in the reciprocal-space order of the transforms (zero
// frequency first). The iterations' convolutions run as row and column
// passes with the element work inside them, on the kept worker threads, in
// work items that do not depend on the thread count (nor do the numbers);
// the preparation's transforms run on the FFT library's threaded plans.
// Runs on the calling thread otherwise; nothing here shows anything.
#include <complex>
#include <functional>
#include <memory>
#include <vector>

#include <QString>

class TImage;

// The numbers of a run, as the dialogs collect them.
struct TMaxEntSettings {
    float changeLambda = 0.00001f; // size change in the Lagrange multipliers (c)
    int conjugateSteps = 10;       // successive conjugate updates before a restart (n_c)
    // n_it: the most iterations; a run with a noise level ends when chi^2
    // reaches it, which takes a few hundred iterations on blurred points.
    int iterations = 1000;
};

// False with the text of the field at fault ("Improper Value for ...").
bool ValidateMaxEntSettings(const TMaxEntSettings& settings, QString& error);

// Working state of one run.
struct TMaxEntState {
    int width = 0;
    int height = 0;
    bool weakPhase = false; // Rf = 1 + f ⊛ t instead of f ⊛ g
    // The transform of g (complex), or t (real parts used, imaginary 0).
    std::vector<std::complex<float>> transfer;
    // The part of the transfer a real image's convolution keeps, (H(k) +
    // conj H(-k)) / 2, on the non-negative x frequencies, in blocks of
    // columns (ColumnBlockTransfer in RowColumnConvolution.h): real
    // transforms take the place of complex ones.
    std::vector<std::complex<float>> halfTransfer;
    // Its real parts in the same layout: all a weak phase object's
    // convolution uses, and all of a blur symmetric about pixel (0, 0)
    // (realTransfer), whose transfer is real; half the bytes a pass reads.
    std::vector<float> realHalfTransfer;
    bool realTransfer = false;
    std::vector<float> data;        // D
    std::vector<float> model;       // S
    std::vector<float> multipliers; // λ
    // λ ⊛ g (λ ⊛ t for a weak phase object), kept beside λ and moved with it
    // by the steps' own convolved direction, so that a step costs one
    // convolution less.
    std::vector<float> convolvedMultipliers;
    std::vector<float> image;       // f, not yet scaled: f = imageScale x image
    float imageScale = 1.0f;
    std::vector<float> predicted; // Rf
    std::vector<float> residual;  // r = Rf - D
    std::vector<float> direction; // d
    float flux = 0.0f;            // T = sum of S
    double meanSquare = 0.0;      // m_cur = |r|^2 / P
    double previousMeanSquare = 0.0;
    int conjugateCount = 0; // k
    double stepScale = 0.0; // s
    // chi^2 that the noise accounts for (sum of the noise image's squares at
    // the data's scale); the run ends when chi^2 reaches it. 0: no limit.
    double noiseLevel = 0.0;
    // The settings' size change is meant for a blur of peak 1; with the blur
    // used at unit sum, the steps are scaled by its sum over its peak.
    double changeScale = 1.0;
    TMaxEntSettings settings;

    std::size_t Pixels() const { return std::size_t(width) * std::size_t(height); }
    // f as the run shows it (scaled to the flux).
    std::vector<float> ScaledImage() const;
};

// Iteration statuses.
// A step that would raise chi^2 is refused (kMaxEntChiSquareRose): the
// iteration leaves the state as it found it and shortens the next steps.
enum MaxEntStatus : int {
    kMaxEntNormal = 0,
    kMaxEntWrongCurvature = 1,
    kMaxEntNoProgress = 2,
    kMaxEntChiSquareRose = 3
};

// The blur variant over data (any real values, scaled here to mean 1; data
// of mean 0 are used as they are) and a blurring function of the data's
// size already centred on pixel (0, 0), used at unit sum. False with a
// message for sizes that do not agree or a blur without a positive sum.
bool PrepareMaxEnt(TMaxEntState& state, const std::vector<float>& data, const std::vector<float>& blur, int width,
                   int height, const TMaxEntSettings& settings, QString& error);
// The weak-phase variant with the real transfer image t (reciprocal order).
bool PrepareWPOMaxEnt(TMaxEntState& state, const std::vector<float>& data, const std::vector<float>& transfer,
                      int width, int height, const TMaxEntSettings& settings, QString& error);

// f from the multipliers: S exp(min(-λ ⊛ g, 20)), scaled to the flux; λ ⊛ g
// is kept.
void ComputeMaxEntImage(TMaxEntState& state);
// Rf from f: f ⊛ g, or 1 + f ⊛ t.
void ComputePredictedData(TMaxEntState& state);
// m_prev = m_cur; r = Rf - D; m_cur = |r|^2 / P.
void ComputeResidual(TMaxEntState& state);
// Restart (β = 0, k = 0) at iteration 1, when k reached n_c, when m_prev is 0
// or |β| > 1000; otherwise k + 1 and β = m_cur / m_prev. d = r + β d.
void UpdateSearchDirection(int iteration, TMaxEntState& state);
// -sum d (Rf - D) / P.
double LineSearchDerivative(const TMaxEntState& state);
// a + x b into a.
void AddScaledImage(std::vector<float>& a, const std::vector<float>& b, float x);
// One iteration (iteration counted from 1); the status.
int MaxEntIteration(int iteration, TMaxEntState& state);
// The weak-phase twin: the same steps with the predicted data 1 + f ⊛ t.
int WPOMaxEntIteration(int iteration, TMaxEntState& state);

// chi^2 that white noise in the data accounts for, estimated from the
// frequencies the blur (or transfer) passes at less than a hundredth of its
// zero frequency's amplitude: the data there are noise alone. 0 when fewer
// than a hundredth of the frequencies are such.
double MaxEntUnpassedNoiseLevel(const TMaxEntState& state);

// chi^2 = sum (D - Rf)^2 over all pixels.
double MaxEntChiSquare(const TMaxEntState& state);

// The Gaussian blurring function of half-width at half height hw pixels,
// centred on pixel (0, 0) with wrap-around (1 there, 0.5 at distance hw).
std::vector<float> GaussianBlurFunction(int width, int height, float halfWidth);
// A blur picture of w x h pixels placed centred in width x height (padded
// with 0, or cropped centred when larger), and moved so that its centre
// lands on pixel (0, 0) when shiftToOrigin.
std::vector<float> PlaceBlurFunction(const std::vector<float>& blur, int w, int h, int width, int height,
                                     bool shiftToOrigin);
// Cyclic shift by (dx, dy): the new pixel (x, y) is the old (x + dx, y + dy).
std::vector<float> CyclicShift(const std::vector<float>& values, int width, int height, int dx, int dy);
// |F(f)| with the phase of F(f^2), transformed back (the Alt-key squaring
// of the shown image).
std::vector<float> SquaringStep(const std::vector<float>& image, int width, int height);

// The run's log line of an iteration, chi^2 to six significant digits: the
// blur form ("Iter# %d,Chi2=%.6g", "Iter#%d,Chi2=%.6g(Wrong Curv.)",
// "Iter#%d,Chi2=%.6g(No Progress)", "Iter#%d,Chi2=%.6g(Chi2 Rose, Step
// Refused)") or the weak-phase form ("Iter # %d, Chisq = %.6g", ...
// "(Incorr. Curvature)", "(No Progress)", "(Chisq Rose, Step Refused)").
QString MaxEntLogLine(bool weakPhase, int iteration, int status, double chiSquare);

// Successive iterations without progress after which a run ends: the
// search then has nothing left to move along (the data already fitted, or a
// derivative that no step changes), and going on would only repeat them.
constexpr int kMaxEntNoProgressLimit = 10;

// The whole loop: iterations 1 ... n, each logged (MaxEntLogLine), until
// chi^2 reaches the state's noise level or kMaxEntNoProgressLimit
// successive iterations make no progress (either logged too); after each,
// `afterIteration` (events, stop) answers whether to go on.
// Why a run may end before its count: chi^2 below the noise's share means the
// image now fits the noise (spurious detail grows with every further
// iteration), and an uphill step kept moves the image away from the data it
// is meant to fit. The noise image therefore sets where the run ends, so the
// three noise choices end at different iterations; the iterations themselves
// do not depend on it.
struct TMaxEntRun {
    int iterations = 0; // made
    bool stopped = false;
    bool reachedNoise = false;
    bool noProgress = false; // ended for making no progress
    int refused = 0;    // steps refused for raising chi^2
};
TMaxEntRun RunMaxEnt(TMaxEntState& state, const std::function<bool(int iteration)>& afterIteration);
