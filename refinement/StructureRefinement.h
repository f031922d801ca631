#pragma once
// The structure refinement engine: every setting of a refinement of atom
// positions (and, where flagged, Debye-Waller factors and occupancies)
// against an experimental image, the working state of a run, and the
// objects a run needs: the refinement simulation that makes trial images,
// its specimen, the refinement crystal drawn in the windows, working copies
// of the images.
//
// The molecular energies are those of simulation/engine/energy; the engine
// keeps no neighbour lists or force arrays of its own. Interface thread,
// except mStopRequested and the minimisation request, which a window may set
// from anywhere.
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/ValueTypes.h"
#include "crystal/model/RefinementCrystalLink.h"
#include "crystal/model/TAtom.h"

class CCrystal;
class TImage;
class TRefinementSimulation;
class TSimulation;
class TSpecimen;

struct TAnnealingParameters {
    int imageComparisonType = 1;   // 1 image, 2 exit-wave amplitude, 3 phase, 4 complex wave
    float startTemperature = 0.1f;
    float endTemperature = 0.0001f;
    float temperature = 0.1f;
    float deltaTemperature = 0.9f;
    int numAttemptsPerTemp = 10;
    int numSuccessfulAttempts = 5;
    float currentEnergy = 0.0f;
    float trialEnergy = 0.0f;
    int attemptIndex = 0;
    int fittingMethod = 1;         // 0 cross-correlation, 1 chi-square, 3 relative entropy
    int complexFittingMethod = 1;  // 1 amplitude and phase, 0 real and imaginary parts
    bool groupCloseAtoms = false;
    float groupAtomsWithin = 0.1f;
    float maxAmplitude = 0.6f;     // A per step at the start temperature
    bool useActiveRect = false;
    TDoubleRect activeRect{0.0, 0.0, 1.0, 1.0};
};

void InitAnnealingParameters(TAnnealingParameters& p);
void CopyAnnealingParameters(TAnnealingParameters& destination, const TAnnealingParameters& source);

// Chemical constraint between two elements (Lennard-Jones minimum at optimumDistance).
struct TChemicalBond {
    std::int16_t typeAtom1 = 0, typeAtom2 = 0;  // atomic numbers
    float optimumDistance = 0.0f;
    float weight = 0.0f;
    bool use3Ddistance = true;
    bool isActive = true;
};

constexpr int kMaxChemicalBonds = 20;

struct TChemicalBondData {
    std::int16_t numberOfBonds = 0;
    std::array<TChemicalBond, kMaxChemicalBonds> bonds{};
};

// One row of the bond-valence table. firstAtomNdx and secondAtomNdx hold atomic
// numbers (the dialog and the energy use the same convention).
struct TBondStrength {
    bool set = true, active = true;
    std::int16_t firstAtomNdx = 1, secondAtomNdx = 1;
    float maxBondLength = 3.0f;
    float minBondLength = 0.0f;
    float valenceSum = 4.0f;
    float valenceTolerance = 0.0f;
    float bondValenceR0 = 1.815f;
    float bondValenceBParameter = 0.37f;
    float weight = 1.0f;
};

// One trial shift: fractional dx, dy, dz, then Debye-Waller (A^2) and occupancy.
struct TTrialShift {
    float dx = 0, dy = 0, dz = 0, dDebyeWaller = 0, dOccupancy = 0;
};

using T4x4 = std::array<std::array<double, 4>, 4>;

// What a run reports besides its log: loop count, fit and energies after an accepted move.
struct TStructureRefinementProgress {
    int refreshCount = 0;
    int loopCount = 0;
    float temperature = 0.0f;
    double fit = 0.0;
    double bondEnergy = 0.0;
    double bondValenceEnergy = 0.0;
    bool finished = false;
    // The run's stamp and log file (empty without one), the compared image
    // and the atoms as accepted: copies the window may keep.
    QString runStamp;
    QString logFile;
    std::shared_ptr<const TImage> image;
    std::shared_ptr<const std::vector<TAtom>> atoms;
};

// Where one specimen atom comes from in the symmetry-element view: basis atom,
// operator, and the whole-cell offset that keeps the copy where it was.
struct TSymmetryCopy {
    int basis = -1;  // -1: not a copy of any basis atom (never moves)
    int op = 0;
    double offset[3] = {0, 0, 0};
};

// Asks for the file of an empty Save path: the proposed path in, the chosen out;
// false when cancelled. The window layer installs the save dialog.
using TStructureSaveQuestion = std::function<bool(const QString& proposed, QString* path)>;
void SetStructureSaveQuestion(TStructureSaveQuestion question);

class StructureRefinement : public TRefinementCrystalLink {
public:
    // Defaults only: no simulation, specimen or crystal (the settings reader and the script use it).
    StructureRefinement();
    // From a simulation: a refinement simulation copied from it, its specimen, the crystal
    // model, all elements active, then the retained settings of the same structure.
    explicit StructureRefinement(const TSimulation& simulation);
    // Settings only (no run state, simulation, specimen or crystal); not the show-final,
    // log-file and movie flags.
    StructureRefinement(const StructureRefinement& other);
    StructureRefinement& operator=(const StructureRefinement&) = delete;
    ~StructureRefinement() override;

    // From a structure file: false with "Error Reading the input file" (the engine keeps
    // what it had: the new simulation is made before the old one is dropped).
    bool Open(const QString& path, QString& error);
    // The refinement simulation, specimen and crystal from a simulation (replacing any).
    // The symmetry comes from the crystal the simulation's specimen was cut from, or,
    // for a copy of a refinement simulation (which no longer knows that crystal), from
    // the operators its engine read (`sourceOperators`).
    void TakeSimulation(const TSimulation& simulation, const std::vector<T4x4>* sourceOperators = nullptr);

    // Settings of gRefinementSettings when its structure file name equals this one's
    // exactly; false (nothing changed) otherwise.
    bool CopyRetainedSettings();
    void ClearRefinementList();

    // ---- script options ----
    void SetStartTemperature(float t) { mAnnealing.startTemperature = t; }
    void SetEndTemperature(float t) { mAnnealing.endTemperature = t; }
    void SetDeltaTemperature(float f) { mAnnealing.deltaTemperature = f; }
    void SetMaxDisplacement(float a) { mAnnealing.maxAmplitude = a; }
    // Each edge clamped to 0..1 and the edges ordered.
    void SetImageArea(float top, float left, float bottom, float right);
    void SetComparisonMethod(const QString& text);
    void SetComparisonObject(const QString& text);
    void SetComplexFittingMethod(const QString& text);
    void SetRefinementParameters(const QString& text);
    // One group per atom to refine (all atoms of active elements when mRefineAllAtoms,
    // else the atoms marked active), each with mRefinementFlags, or with the flags each
    // atom already carries when keepAtomFlags (set per atom in Optimize...). Returns the
    // group count.
    int BuildGroupsOfActiveAtoms(bool keepAtomFlags = false);
    // Once the atoms to refine are listed (Comparison Area / Active Atoms..., Optimize...),
    // each refines what its own flags say and mRefinementFlags no longer reaches them.
    bool UsesListedAtomFlags() const { return mRefinementList.numGroups > 0; }

    // The refined structure as an ".at" file: a bare name goes into the engine's folder,
    // another suffix becomes ".at". With mUseSymmetryElements the file holds the space
    // group, the independent atoms and the operators, else space group 1 with every atom
    // of the cell. An empty path asks (SetStructureSaveQuestion) with the default
    // "Refined-" name in the engine's folder. False with a message (empty when the
    // question was cancelled).
    bool Save(const QString& path, QString& error);
    // Folder of the structure's document (the run's log and movie and Save go there).
    QString Folder() const;
    // Base name of the structure (file name without suffix).
    QString BaseName() const;

    bool HasAtoms() const { return mSpecimen != nullptr; }
    // Expires when the object is destroyed: holders that share it without
    // owning it (a script value passed on) see that it is gone.
    std::weak_ptr<const void> LifeToken() const { return mLifeToken; }
    bool IsActiveElement(int atomicNumber) const override;

    // ---- the refinement crystal's side (marks, groups, symmetry-element view) ----
    void SetActiveElementList(const std::vector<int>& atomicNumbers) override;
    TRefinementList& RefinementGroups() override { return mRefinementList; }
    bool MoveCloseAtomsTogether() const override { return mAnnealing.groupCloseAtoms; }
    float ColumnSpreadDistance() const override { return mAnnealing.groupAtomsWithin; }
    void SetSymmetryOperatorList(const double (*operators)[4][4], int count) override;
    void SetBasisAtomList(const TAtom* atoms, int count) override;
    const std::vector<TAtom>& BasisAtomList() const override { return mBasisAtoms; }
    void SetSuggestedTag(int tag) override { mSuggestedTag = tag; }

    // ---- settings ----
    bool mOwnedByProgressWindow = false;
    bool mIncludeImageComparison = true;
    bool mIncludeBondDistances = false;
    bool mCalculateBondStrengths = false;
    bool mIncludeBondValenceSum = false;
    bool mUseSymmetryElements = false;
    bool mCreateLogFile = false;
    bool mCreateMovieFile = false;
    bool mModifyOneByOne = false;
    bool mActiveBondStrengths = false;
    bool mShowFinalStructure = false;
    bool mRunEnergyMinimization = false;
    bool mUseStartingSparseImage = false;
    bool mRecalculateSparseImage = true;
    std::atomic<bool> mStopRequested{false};
    // A minimisation asked for from the window while the run goes on, with the
    // force constant the user entered (0: the run's current one); the run
    // takes it after its current trial.
    std::atomic<bool> mMinimisationRequested{false};
    std::atomic<double> mRequestedForceConstant{0.0};
    float mExperimentalSampling = 0.0f;
    double mBondValenceWeight = 0.01;
    double mImageComparisonWeight = 1.0;
    double mPreviousBondEnergy = -1;
    double mPreviousBondValenceEnergy = -1;
    double mLastAcceptedFit = -1;
    double mBondValenceEnergy = -1;
    double mBondEnergy = -1;
    double mBondEnergyChange = 0;
    double mBondValenceChange = 0;
    double mTrialFit = 0;
    double mCutoffImageMatchingEnergy = 1.0;
    TDoubleRect mComparisonRect{0.0, 0.0, 1.0, 1.0};
    std::uint32_t mTimeBetweenFrames = 1;
    int mNumActiveElements = 0;
    int mNumSymmetryOperators = 0;
    std::vector<int> mActiveElementNumber;
    QString mRunStamp;
    std::vector<T4x4> mSymmetryOperators;
    // The operators of the crystal the structure was cut from, in that crystal's frame:
    // kept here because the specimen's link to that crystal is dropped once they are read.
    std::vector<T4x4> mSourceOperators;
    // Space group of the crystal the specimen was cut from (the specimen
    // itself is P1), written by Save in symmetry-element mode.
    int mSourceSpaceGroup = 1;
    bool mSourceHexagonal = false;
    int mNumBasisAtoms = 0;
    std::vector<TAtom> mBasisAtoms;
    std::vector<TAtom> mSavedBasisAtoms;
    // Per specimen atom in the symmetry-element view (filled when a run starts).
    std::vector<TSymmetryCopy> mSymmetryCopies;
    // Per basis atom: the mean of the rotations that leave its site in place (row-major
    // 3x3, fractional); a shift is projected by it so that special positions stay special.
    std::vector<std::array<double, 9>> mSiteProjectors;
    int mSuggestedTag = 0;
    TTrialShift mTrialShift;
    int mTrialGroup = 0;
    bool mRefineAllAtoms = true;
    TRefinementList mRefinementList;
    std::uint8_t mRefinementFlags = 7;
    std::vector<TBondStrength> mBondStrengthList;
    TAnnealingParameters mAnnealing;
    // Each object its own (never copied).
    std::shared_ptr<const void> mLifeToken = std::make_shared<char>(0);
    TChemicalBondData mChemicalBondData;
    bool mSparseImage = false;
    bool mSmoothImage = false;
    double electronCount = 1000000.0;
    double mFrequencyCutoff = 1.5;
    std::unique_ptr<TImage> mExperimentalImage;
    // Copies of the experimental and sigma images taken on the interface thread for a
    // run on a worker thread; without them the run copies the registered images.
    std::unique_ptr<TImage> mExperimentalSource;
    std::unique_ptr<TImage> mSigmaSource;
    // An experimental image the script opened without showing it (registered, kept here).
    std::unique_ptr<TImage> mOwnedExperimentalImage;
    std::unique_ptr<TImage> mSigmaImage;
    std::unique_ptr<TImage> mStartingSparseImage;
    int mBondingPotentialType = 0;  // 0 Lennard-Jones over the bond table, 1 Tersoff, 2 both
    bool mUseTershoffPotential = false;
    double mMaxAllowedChangeInTershoffPotential = 1.5;
    double mMaxAllowedChangeInLenardJonesPotential = 3;
    double mMaxAllowedChangeInPairPotential = 3;
    double mMaxAllowedChangeInBondValenceSum = 3;
    // The bond-energy change limit of the potential in use (mBondingPotentialType):
    // what the veto compares and the dialog's "maxBondEnergyChange" sets.
    double& BondEnergyChangeLimit()
    {
        return mBondingPotentialType == 1   ? mMaxAllowedChangeInTershoffPotential
               : mBondingPotentialType == 2 ? mMaxAllowedChangeInPairPotential
                                            : mMaxAllowedChangeInLenardJonesPotential;
    }
    double BondEnergyChangeLimit() const { return const_cast<StructureRefinement*>(this)->BondEnergyChangeLimit(); }
    double mStartingForceConstant = 10;
    double mDeltaForceConstant = 10;
    int mDeltaForceCycleIncrease = 1;
    double mLocalMatchLimit = 0;
    double mLocalMatch = 0;
    bool mUseLocalImageMatch = false;
    double mLocalAreaSide = 3;
    bool mRunMolecularEnergyMinimization = false;
    int mNumAlowedSuccessiveIncreaseInRunningAverage = 1;
    int mNumMaximumCycles = 4;
    bool useRefineTagGroups = false;
    bool keepAtLeastOneBond = true;
    int numBondsToMaintain = 1;
    double maxBondDistance = 2.5;
    QString mStructureFileName;
    std::unique_ptr<TImage> mFinalImage;
    std::unique_ptr<TImage> mCurrentSparseImage;
    std::unique_ptr<TRefinementSimulation> mSimulation;
    std::unique_ptr<CCrystal> mCrystal;
    TSpecimen* mSpecimen = nullptr;  // the refinement simulation's own

    // ---- run plumbing (not settings) ----
    // 0: every major cycle reseeds from the clock; otherwise from this seed (tests).
    std::int32_t mRandomSeed = 0;
    // Threads of the trial simulations; 0: the usable count.
    int mThreads = 0;
    // Log lines of the run; none: the program log.
    std::function<void(const QString&)> mLogSink;
    // Called after the first evaluation and after shown accepted moves.
    std::function<void(const TStructureRefinementProgress&)> mProgressSink;
    // Document path of the structure (folder and names of Save, log and movie).
    QString mDocumentPath;

    // Atoms of a group before its last shift (restored exactly by an undo).
    std::vector<TAtom> mGroupAtomsBeforeShift;
};

// Retained between runs: each run replaces it by a copy of its engine, the settings
// reader by the engine it read.
extern std::unique_ptr<StructureRefinement> gRefinementSettings;
extern TAnnealingParameters gDefaultAnnealingParameters;

// The random seed new engines start with (0: the clock at every major cycle). Tests
// that drive the refinement through a script make its moves reproducible with it.
void SetStructureRefinementDefaultSeed(std::int32_t seed);
