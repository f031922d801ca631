#pragma once
// Model functions of the peak fits, with analytic derivatives, and the fit
// workspace through which a fit hands the coordinates of its data points to
// them. A model receives only the data index k; it finds point k's position
// in the workspace of its own fit, so every fit carries its own workspace and
// fits may run side by side on several threads.
//
// Parameter vectors are 1-based (a[1] .. a[ma]). Widths enter as
// exp(-r^2 / w^2): a fitted width is sqrt(2) times the standard deviation.
// Centres are in box coordinates (profile and box models), absolute image
// coordinates (pair models) or offsets from the peak's pixel (elliptical).
class TArray;
class TSpiral;
struct TFitPixelOrder;

struct TFitWorkspace {
    short numParameters = 7; // ma of the model about to be fitted
    int boxSize = 26;        // side of the square box about a peak
    short minPixels = 100;   // pixels to gather for one peak
    const TFitPixelOrder* pixelOrder = nullptr; // profile and box models
    int pixelTarget = 0;                        // pixel-order entries a fit may use
    const TArray* coordinates = nullptr;        // pair models: row 0 x, row 1 y of point k
    const TSpiral* spiral = nullptr;            // elliptical models: offsets of point k

    // Number of data points whose coordinates the workspace holds for a
    // model family; a driver refuses more data than this.
    int ProfilePoints() const;
    int BoxPoints() const;
    int PairPoints() const;
    int SpiralPoints() const;
};

// Model codes of the profile fits (FitProfileModel).
constexpr int kGaussianProfile = 0;
constexpr int kParabolaProfile = 2;
constexpr int kConeProfile = 3;
constexpr int kCosineProfile = 4;
// Model codes of the box fits (FitPeakModel).
constexpr int kGaussianPeak = 0;
constexpr int kExponentialPeak = 1;
constexpr int kParaboloidPeak = 2;
constexpr int kConePeak = 3;
constexpr int kCosinePeak = 4;
constexpr int kDonutPeak = 5;

// Parameter counts of the models, -1 for an unknown code.
int ProfileModelParameters(int modelType);
int PeakModelParameters(int modelType);

// All models: (k, a, value out, dyda out, workspace). A model writes only the
// derivatives of its own parameters. Where a formula has no derivative (the
// apex of a cone, the centre of the exponential) the centre and width
// derivatives are 0, so a fit started there stays defined.
using TPeakFitModel = void (*)(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws);

void GaussianProfileModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws);
void ParabolaProfileModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws);
void ConeProfileModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws);
void CosineProfileModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws);
void GaussianModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws);
void ExponentialModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws);
void ParaboloidModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws);
void ConeModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws);
void CosineModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws);
void DonutModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws);
void DoubleGaussianModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws);
void DoubleGaussianEqualSigmaModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws);
void EllipticalGaussianModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws);
void ComplexEllipticalGaussianModel(double k, const double* a, double* y, double* dyda, const TFitWorkspace& ws);

// The model of a code, or null for an unknown code.
TPeakFitModel ProfileModelFunction(int modelType);
TPeakFitModel PeakModelFunction(int modelType);
