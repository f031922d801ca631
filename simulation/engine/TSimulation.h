#pragma once
// One simulation of one specimen in one microscope: sampling, g-max, slices,
// output thicknesses, the focus series, the calculation-state word and the
// names of the results beside the document. Calculation steps that belong to
// later stages (multislice, images, result files, windows) are declared as
// virtual operations and report that they are not available yet.
//
// Ownership: a simulation of a document owns neither specimen nor microscope;
// a copy (Clone) and a simulation made from a specimen alone own theirs.
// Interface thread only; the potential workers only read specimen and microscope.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "core/TListener.h"
#include "simulation/engine/PotentialDriver.h"
#include "simulation/engine/SimulationRunControl.h"

class TArray;
class TMicroscope;
class TSpecimen;
class TSimulationDocument;
struct TMultisliceSetup;
struct TResultExpectation;
struct TResultFileHeader;
struct TLensModel;

// Calculation-state bits.
enum : std::int16_t {
    kStateParameters = 1,
    kStatePotentials = 2,
    kStateExitWaves = 4,
    kStateImages = 8,
    kStateImagePlaneWaves = 16,
};

// Beam amplitudes through thickness, as the amplitude file holds them.
struct TBeamAmplitudes {
    std::int16_t numThicknesses = 0;
    std::int16_t numReflections = 0;
    std::int32_t value = 0;
    const TArray* amplitudes = nullptr;            // not owned
    std::vector<std::array<double, 4>> reflections; // h, k, l, 0
    std::unique_ptr<TArray> thicknessAxis;

    void Clear();       // reflection count 0, every pointer null
    void Free();        // drops reflections and thickness axis
    void CopyFrom(const TBeamAmplitudes& other);
};

class TSimulation : public TListener {
public:
    // The simulation of a document over its specimen and microscope (not owned).
    TSimulation(TSimulationDocument* document, TSpecimen* specimen, TMicroscope* microscope, std::int16_t state,
                bool strongCentralBeam, bool layered);
    // A bare simulation over a specimen (no microscope, no document; owns nothing).
    explicit TSimulation(TSpecimen* specimen);
    TSimulation(const TSimulation& other); // deep copy: own specimen and microscope
    TSimulation& operator=(const TSimulation&) = delete;
    ~TSimulation() override;
    virtual TSimulation* Clone() const;

    // ---- ranges ----
    void SetFocusRange(double start, double end, double increment);
    // Stores the range, clears state bit 4, returns the number of output slices.
    int SetThicknessRange(double start, double end, double increment);
    void UpdateDefocusRange();             // from the microscope
    int GetNumberOfOutputSlices();
    float GetImageFocus(std::int16_t index) const;
    float GetImageThickness(std::int16_t index) const;
    void SetDocumentPath(const QString& path);

    // ---- cell ----
    float GetCellA() const;
    float GetCellB() const;
    float GetCellC() const;
    float GetCellAlpha() const;  // degrees, 90 and 120 within 0.001 exact
    float GetCellBeta() const;
    float GetCrystalA() const;
    float GetCrystalB() const;
    float GetCrystalC() const;
    float GetCrystalAlpha() const; // degrees
    float GetCrystalBeta() const;
    float GetCrystalGamma() const;

    // ---- state ----
    std::int16_t CalculationState() const { return mCalculationState; }
    void SetCalculationState(std::int16_t state) { mCalculationState = state; }

    // ---- potentials ----
    // Samples the specimen (may lower g-max), computes every slice in memory and
    // hands the complete result to the sink when one is given. State bit 2 is
    // set only when every slice was made (and written). verbose is accepted for
    // the log; progress and stop come from control.
    virtual bool CalculatePotentials(const TPotentialRunControl& control, TPotentialSink* sink, QString& error);
    // The same slices, appended to the caller's list.
    virtual bool CalculatePotentialList(std::vector<std::shared_ptr<const TArray>>& list,
                                        const TPotentialRunControl& control, QString& error);
    const TPotentialResult& Potentials() const { return mPotentials; }

    // ---- later stages (those not built yet report that they are not available) ----
    virtual bool CalculateExitWaveFunctions(bool verbose, QString& error);
    virtual bool CalculateNewExitWaveFunction(QString& error);
    virtual bool CalculateNonLinearImages(QString& error);
    virtual bool CalculateIntegratedDiffractionPattern(QString& error);
    virtual bool CalculateSTEMTiltSeries(QString& error);
    virtual bool ReadPotential(int index, QString& error);
    virtual bool PrepareLiveImage(QString& error);

    // ---- results beside the document (SimulationResultPaths.cpp) ----
    // mResultPath's folder, the base name and the suffix (".pout", ".mout", ".iout", ".hout").
    QString ResultFilePath(const QString& suffix) const;
    TResultExpectation ResultExpectation() const;
    // The header of a new result file of this simulation.
    TResultFileHeader ResultHeader(int width, int height, bool complex) const;
    // Output thicknesses start + j increment and focus values, counted from
    // the ranges with a tolerance of 1e-3 of a step.
    std::vector<float> OutputThicknesses() const;
    std::vector<float> FocusValues() const;

    // ---- multislice (TSimulationMultislice.cpp) ----
    TMultisliceSetup MultisliceSetup() const;
    // The slice potentials of one cell: those in memory, else the ".pout" file.
    bool CellPotentials(std::vector<std::shared_ptr<const TArray>>& slices, QString& error);
    // Exit waves of every output thickness into ".mout"; state bit 4 set, 8 and 16 cleared.
    bool ComputeExitWaves(QString& error);
    // The exit wave at `thickness` (A, rounded to whole slices) in memory, real space.
    bool ComputeExitWave(float thickness, TArray& wave, QString& error);

    // ---- images (TSimulationImages.cpp) ----
    TLensModel LensModel(float focus) const;
    // Images (".iout", thickness-major) or image-plane waves (".hout") of every
    // thickness and focus; state bit 8 or 16 set.
    bool ComputeImages(QString& error);
    bool ComputeImagePlaneWaves(QString& error);

    // ---- commands (TSimulationCommands.cpp) ----
    void DoCommand(TCommandCode code, bool* handled) override;
    bool GetCommandStatus(TCommandCode code, bool* enabled, bool* checked) override;
    // The command's work; false with the message its alert shows.
    bool RunCommand(TCommandCode code, bool* handled, QString& error);

    TSimulationRunControl mRunControl;
    float mLiveThickness = 0, mLiveFocus = 0;
    bool mSaveAfterCommands = true;  // save the document after a successful step

    // ---- fields ----
    bool mStrongCentralBeam = false;
    TSpecimen* mSpecimen = nullptr;
    TMicroscope* mMicroscope = nullptr;
    TSimulationDocument* mDocument = nullptr;
    std::int16_t mCalculationState = kStateParameters;
    bool mLayered = false;
    double mZoneAxis[4] = {0, 0, 1, 0};
    double mLaueCircle[4] = {0, 0, 0, 0};
    double mOpticAxis[4] = {0, 0, 0, 0};
    std::int32_t mSamplingWidth = 0, mSamplingHeight = 0, mSamplingDepth = 0;
    float mGMax = 0;
    float mThicknessStart = 0, mThicknessEnd = 0, mThicknessIncrement = 0;
    float mFocusStart = 0, mFocusEnd = 0, mFocusIncrement = 0;
    float mWavelength = 0;
    float mSliceThickness = 0;
    float mLastOutputThickness = 0;
    std::int32_t mNumFocusValues = 1, mNumThicknesses = 1;
    std::int32_t mSlicesPerCell = 1, mThicknessSlices = 1;
    std::int32_t mNumOutputSlices = 0;
    std::int32_t mNumStoredReflections = 0;
    bool mStoreAmplitudes = false;
    bool mCompleteCell = false;
    std::vector<std::array<double, 4>> mReflections;
    QString mDocumentPath, mBaseName, mResultPath;
    std::int32_t mLastElapsedTime = 0;
    QString mSamplingMessage; // why the sampling could not be made, when it could not

private:
    void TakeSpecimenValues();
    void ComputeSimulationSampling();
    void SetOutputThicknesses(double start, double end, double increment);
    bool fOwnsModels = false;
    TPotentialResult mPotentials;
};

// Focus count of a range: (end - start) / increment + 1 truncated, 1 for a zero increment;
// the increment's sign is turned to point from start to end.
int FocusValueCount(float start, float end, float& increment);

// The message of the steps that are not built yet.
QString NotAvailableMessage(const char* step);
