#pragma once
// The record of one parameter refinement: which microscope and specimen
// parameters are refined against the experimental image, the annealing
// schedule, the figure of merit, and the working copy of the simulation the
// trial images come from. One trial step changes one parameter at random
// (PerturbParameter); TestTrial forms the trial image, rates it and applies
// the Metropolis rule. The run (ParameterRefinementRun.h) drives both.
//
// Units of the slots are the dialog's: Angstrom for thickness, defocus,
// spread of defocus and astigmatism magnitudes, mm for Cs, mrad for the
// convergence angle and the crystal tilt, degrees for angles. The targets
// keep their own units (Cs in Angstrom, divergence in radians).
//
// Threads: the record is made and edited on the interface thread; the run
// may then use it on one worker thread while the interface only sets
// mStopRequested (atomic) and reads nothing else until the run has ended.
// The random numbers are the record's own generator, so a seeded run is
// reproducible and independent of the program's shared generators.
#include <atomic>
#include <cstdint>
#include <memory>
#include <random>

#include <QString>

#include "core/ValueTypes.h"
#include "image/FourierResampling.h"

class TImage;
class TMicroscope;
class TRefinementSimulation;
class TSimulation;
class TSimulationDocument;
class TSpecimen;
struct TCellGeometry;

constexpr std::uint32_t ParameterCode(const char (&c)[5])
{
    return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
           (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}

constexpr std::uint32_t kRefineThickness = ParameterCode("THIC");
constexpr std::uint32_t kRefineFocus = ParameterCode("DEFO");
constexpr std::uint32_t kRefineCs = ParameterCode("CS  ");
constexpr std::uint32_t kRefineFocusSpread = ParameterCode("DEL ");
constexpr std::uint32_t kRefineDivergence = ParameterCode("DIV ");
constexpr std::uint32_t kRefineCrystalTilt = ParameterCode("CTLT");
constexpr std::uint32_t kRefineAstigmatism = ParameterCode("ASTI");
constexpr std::uint32_t kRefine3FoldAstigmatism = ParameterCode("AST3");

struct TRefinementParameter {
    std::uint32_t code = 0;
    float minValue = 0;
    float maxValue = 0;
    float startValue = 0;
    float startAngle = 0;
    float maxChange = 0;
    float value = 0;   // current magnitude
    float value2 = 0;  // angle, or the Laue-circle h'
    float value3 = 0;  // the Laue-circle k'
};

// The eight refinable parameters in the dialog's row order, with their bounds.
struct TRefinableParameterInfo {
    std::uint32_t code;
    float minValue;
    float maxValue;
};
constexpr int kRefinableParameterCount = 8;
extern const TRefinableParameterInfo kRefinableParameters[kRefinableParameterCount];
// A slot of the code with the table's bounds; an unknown code gets 0..0.
TRefinementParameter MakeRefinementParameter(std::uint32_t code, float startValue, float startAngle, float maxChange);

// Comparison codes of the record (not the comparison-method codes).
enum ParameterRefinementComparison : int {
    kParameterFitXCF = 0,
    kParameterFitChiSquare = 1,
    kParameterFitFourierXCF = 2,
};

// Laue-circle centre (h', k') of a tilt (mrad) at an azimuth (degrees) in
// the cell, and back. Tilt() is NaN when the centre lies beyond the Ewald
// sphere's reach (lambda |g| > 1).
void LaueCircleFromTilt(float tiltMrad, float azimuthDeg, float wavelength, const TCellGeometry& cell, double* h,
                        double* k);
double TiltFromLaueCircle(double h, double k, float wavelength, const TCellGeometry& cell);
// The azimuth (degrees, from the a axis) of the centre's direction.
double AzimuthFromLaueCircle(double h, double k, const TCellGeometry& cell);

class ParameterRefinement {
public:
    // Defaults; the working simulation copied from the source (its document,
    // when it has one, is copied too, for the refined structure file).
    explicit ParameterRefinement(const TSimulation& source);
    ~ParameterRefinement();
    ParameterRefinement(const ParameterRefinement&) = delete;
    ParameterRefinement& operator=(const ParameterRefinement&) = delete;

    // One random step: the index of the changed slot, or -1 when nothing
    // changed (a thickness draw of 0 slices, a tilt that cannot be reached).
    int PerturbParameter();
    // The slot's current values taken back from the restored targets.
    void ReadBackParameter(int slot);
    // The start value of every slot written to its target.
    void ApplyStartValues();
    // The trial image (the simulation's sampling) into `calculated`, resampled
    // to the experimental pixel size, rated against `reference` and accepted
    // or not; on acceptance the resampled image goes into `accepted`. A trial
    // that cannot be formed or rated (stop, NaN) is rejected.
    bool TestTrial(const TImage& reference, const TImage* sigma, TImage& calculated, TImage& accepted);

    // The figure of merit of a trial image at the experimental sampling.
    float Merit(const TImage& reference, const TImage* sigma, TImage& trial);
    // A copy of the simulation's image resampled to the experimental pixel
    // size and brought to the experimental copy's pixel count.
    std::unique_ptr<TImage> ResampledTrialImage(const TImage& calculated, QString* why = nullptr) const;

    // The specimen cell's geometry (a, gamma, a*, b*).
    const TCellGeometry& Cell() const;
    float Wavelength() const;

    void Seed(std::uint32_t seed) { mRandom.seed(seed); }
    double Random01() { return std::uniform_real_distribution<double>(0.0, 1.0)(mRandom); }

    // ---- fields, in the order of the record ----
    std::int32_t mNumParameters = 0;
    std::int32_t mComparisonType = kParameterFitXCF;
    TRefinementParameter mParameters[10];
    float startTemperature = 0.01f;
    float endTemperature = 0.0001f;
    float temperature = 0.01f;
    float deltaTemperature = 0.9f;
    std::int32_t numAttemptsPerTemp = 25;
    std::int32_t numSuccessfulAttempts = 5;
    float mLastAcceptedFit = 1e7f;
    float mTrialFit = 0;
    float imageAgreementLimit = 0.0001f;
    std::int32_t attemptIndex = 0;
    TDoubleRect mComparisonRegion{0.0, 0.0, 1.0, 1.0};
    std::unique_ptr<TRefinementSimulation> mSimulation;
    TSpecimen* mSpecimen = nullptr;
    TMicroscope* mMicroscope = nullptr;
    std::unique_ptr<TImage> mExperimentalImage;
    std::unique_ptr<TImage> mSigmaImage;
    float mExperimentalSampling = 0;
    QString mRunStamp;
    QString mFolder;
    bool mCreateLogFile = false;
    bool mCreateMovieFile = false;
    std::atomic<bool> mStopRequested{false};
    double mCurrentFit = 1e5;
    std::uint32_t mFrameInterval = 1;
    bool mOwnedByProgressWindow = false;
    std::int32_t mShiftY = 0;
    std::int32_t mShiftX = 0;
    std::int32_t mTrialParameter = -1;

    // Beside the record: the source's name and document copy (for the
    // refined structure file), the specimen's own thickness, the generator.
    QString mSimulationName;
    std::unique_ptr<TSimulationDocument> mDocument;
    float mSpecimenThickness = 0;
    std::mt19937 mRandom;
    // Working images of the run: the simulation's image, the reference the
    // trials are rated against (the experimental copy, or its transform for
    // the Fourier comparison) and the last accepted image at the
    // experimental sampling.
    std::unique_ptr<TImage> mCalculatedImage;
    std::unique_ptr<TImage> mReferenceImage;
    std::unique_ptr<TImage> mDisplayImage;

private:
    // The trial at the experimental sampling: the image the run keeps, its
    // pixels resampled from each trial's calculated image into its buffers.
    TImage* ResampleTrial(const TImage& calculated);

    std::unique_ptr<TCellGeometry> fCell;
    std::unique_ptr<TImage> fTrial;
    std::unique_ptr<TResampleWork> fResampleWork;
    // The accepted image last made a whole copy of the kept trial image: until
    // the kept image is made anew, the two differ only in their pixels, so an
    // acceptance exchanges the pixel arrays instead of copying them.
    const TImage* fAcceptedCopyOfTrial = nullptr;
};
