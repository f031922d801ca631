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
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QString>

#include "core/TListener.h"
#include "simulation/engine/BeamAmplitudes.h"
#include "simulation/engine/DiffractionPatternOptions.h"
#include "simulation/engine/PotentialDriver.h"
#include "simulation/engine/SimulationRunControl.h"

class TArray;
class TArray3D;
class TMicroscope;
class TSpecimen;
class TSimulationDocument;
struct TMultisliceSetup;
struct TResultExpectation;
struct TResultFileHeader;
struct TLensModel;
struct TLiveArrays;
struct TLiveSource;
struct TBeamList;
struct TVariantRun;
struct TSTEMParameters;
struct TSTEMResult;
struct TCBEDParameters;
struct TCBEDResult;
struct TCBEDBeam;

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

class TMultislicePrintout;

class TSimulation : public TListener {
public:
    // The simulation of a document over its specimen and microscope (not owned).
    TSimulation(TSimulationDocument* document, TSpecimen* specimen, TMicroscope* microscope, std::int16_t state,
                bool strongCentralBeam, bool layered);
    // A bare simulation over a specimen (no microscope, no document; owns nothing).
    explicit TSimulation(TSpecimen* specimen);
    TSimulation(const TSimulation& other); // deep copy: own specimen and microscope
    // A document made as a copy takes this copy's specimen and microscope
    // over: from now on the document deletes them.
    void JoinDocument(TSimulationDocument* document);
    TSimulation& operator=(const TSimulation&) = delete;
    ~TSimulation() override;
    virtual TSimulation* Clone() const;
    // Expires when this simulation is destroyed (script values that refer to it check it).
    std::weak_ptr<const void> LifeToken();

    // ---- ranges ----
    void SetFocusRange(double start, double end, double increment);
    // Stores the range, clears state bit 4, returns the number of output slices.
    int SetThicknessRange(double start, double end, double increment);
    void UpdateDefocusRange();             // from the microscope
    // Slices down to the end thickness, at most 32767 (the result files' limit).
    // When the cell is cut into several slices and that count ends inside a
    // cell, warns once "Output thicknesses fall on an incomplete unit cell.
    // Repeat in Z-Direction = c" until the thickness check is reset.
    virtual int GetNumberOfOutputSlices();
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
    // The crystal tilt that the Laue-circle centre H, K of mLaueCircle stands
    // for, at the simulation's wavelength: milliradians and azimuth in degrees.
    float GetCrystalTilt() const;
    float GetCrystalTiltAzimuth() const;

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
    // The sampling of the specimen's potentials (g-max may be lowered), stored
    // in the simulation and returned as a request; false with a message.
    bool SamplePotentials(TPotentialRequest& request, QString& error);

    // ---- later stages (the in-memory exit wave is the refinement variants') ----
    // The exit waves into ".mout" from a plane wave, or from the start wave
    // when one is set; with verbose the report ".m_prnt", the slice log and
    // "IDLE".
    virtual bool CalculateExitWaveFunctions(bool verbose, QString& error);
    // The next exit-wave run starts from the first wave of this result file
    // (the Alt start wave) instead of a plane wave; one run only. A file that
    // cannot be read fails the run with its message.
    void SetStartWaveFile(const QString& path) { mStartWaveFile = path; }
    const QString& StartWaveFile() const { return mStartWaveFile; }
    virtual bool CalculateNonLinearImages(QString& error);
    virtual bool CalculateSTEMTiltSeries(QString& error);
    virtual bool PrepareLiveImage(QString& error);  // the first image of the series

    // A note that does not stop the run (a report that cannot be written, a
    // thickness warning): through the run's alert when one is installed,
    // else to the user.
    void ShowNote(const QString& text) const;

    // ---- text reports beside the document (MultislicePrintout.cpp) ----
    // ".p_prnt" for a potential run, ".m_prnt" for an exit-wave run, each
    // opening with the specimen's printout; false with the reason.
    bool CreatePotentialPrintout(TMultislicePrintout& printout, QString& error);
    bool CreateMultislicePrintout(TMultislicePrintout& printout, QString& error);

    // ---- results beside the document (SimulationResultPaths.cpp) ----
    // mResultPath's folder, the base name and the suffix (".pout", ".mout", ".iout", ".hout").
    QString ResultFilePath(const QString& suffix) const;
    TResultExpectation ResultExpectation() const;
    // The header of a new result file of this simulation.
    TResultFileHeader ResultHeader(int width, int height, bool complex) const;
    // An array (in file orientation) replaces what ".mout", respectively
    // ".pout", holds; the calculation state stays. A set potential also drops
    // the slices held in memory, so the next exit wave is made from it.
    bool SetExitWave(const TArray& wave, QString& error);
    bool SetPotential(const TArray& potential, QString& error);
    // Output thicknesses start + j increment and focus values, counted from
    // the ranges with a tolerance of 1e-3 of a step.
    std::vector<float> OutputThicknesses() const;
    std::vector<float> FocusValues() const;

    // ---- multislice (TSimulationMultislice.cpp) ----
    TMultisliceSetup MultisliceSetup() const;
    // The slice potentials of one cell: those in memory, else the ".pout" file.
    // `opened` (when given) tells whether the potential file could be opened.
    bool CellPotentials(std::vector<std::shared_ptr<const TArray>>& slices, QString& error, bool* opened = nullptr);
    // Exit waves of every output thickness into ".mout"; state bit 4 set, 8 and 16 cleared.
    bool ComputeExitWaves(QString& error);
    // The same from a given incident wave (real space, the simulation's sampling).
    bool ComputeExitWavesFrom(const TArray& incident, QString& error);
    // The same, propagating in the incident wave's own buffer (no copy).
    bool ComputeExitWavesFrom(TArray&& incident, QString& error);
    // The incident wave of a run read from a result file: the first item after
    // its header (80 or 32 bytes, or none). A header whose zone (unless
    // layered) or size differs from the simulation refuses the file.
    bool ReadStartingExitWave(const QString& path, TArray& wave, QString& error) const;
    // The same for the Alt start wave of a run; a failure says "The start
    // wave could not be read from" the file, and why (never run on an
    // unread wave).
    bool ReadStartWave(const QString& path, TArray& wave, QString& error) const;
    // The exit wave at `thickness` (A, rounded to whole slices) in memory, real space.
    bool ComputeExitWave(float thickness, TArray& wave, QString& error);

    // ---- beam amplitudes (TSimulationAmplitudes.cpp) ----
    // ".aout" from the amplitudes recorded by the last exit-wave run; they
    // are kept when the write fails, so it can be tried again.
    virtual bool WriteAmplitudeFile(QString& error);
    // A new amplitude record of this simulation for `slices` slices: title,
    // cell, sampling, voltage, slice thickness, g-max and the stored
    // reflections; no entries yet.
    TAmplitudeFile NewAmplitudeRecord(int slices) const;
    // The ".aout" beside the document (the 'dppl' command shows it).
    bool ReadBeamAmplitudes(TAmplitudeFile& data, QString& error) const;
    TAmplitudeFile mAmplitudes;  // recorded by ComputeExitWaves when amplitudes are stored

    // ---- working parameters (TSimulationParameters.cpp) ----
    // Takes every working parameter again from the specimen and microscope
    // (after an edit of the structure, specimen or bounds); the calculation
    // state is left alone. The process-wide exit-wave band limit becomes the
    // new g-max and is switched off. Interface thread.
    void RefreshParameters();
    // Output thicknesses snapped to whole slices when the cell is cut into
    // several slices (once per process until ResetThicknessCheck): start, step
    // and end become whole numbers of slices, a count that is not a whole
    // number of cells shows "One of the output thicknesses fall on an
    // incomplete unit cell" once. c <= 0 means the specimen's c. Returns the
    // number of output thicknesses.
    int SetOutputThicknessesSnapped(double start, double end, double step, double c = -1);
    // The process-wide thickness check shared with the parameter dialogs: a
    // dialog that commits a changed output thickness resets it, snapping or
    // warning (here or in a dialog) sets it.
    static void ResetThicknessCheck();
    static bool ThicknessesChecked();
    static void SetThicknessesChecked();
    // True once for the output thickness within half a slice of t (not again
    // for the next slice near the same one).
    bool IsOutputThickness(float t);
    // Beam tilt in mrad at the stored azimuth, or the azimuth (degrees) at the
    // stored tilt: the Laue-circle centre H0, K0 follows.
    void SetBeamTilt(float milliradians);
    void SetBeamTiltAzimuth(float degrees);
    // Cell edits on the specimen's crystal (lengths in A, angles in degrees;
    // the callers check the values). A length also sets the lengths the space
    // group ties to it: a = b from group 75 on, a = b = c from 195 on and on
    // rhombohedral axes. A bounded specimen's output thickness becomes its new
    // c. The specimen is cut again and nothing counts as calculated.
    void SetCellA(float length);
    void SetCellB(float length);
    void SetCellC(float length);
    void SetCellAlpha(float degrees);
    void SetCellBeta(float degrees);
    void SetCellGamma(float degrees);
    // The specimen re-cut along `zone` (u, v, w and a fourth index); zone axis, sampling, slices, output thicknesses and
    // stored reflections follow as in RefreshParameters, but the process-wide
    // exit-wave band limit is left as it is. Nothing counts as calculated.
    void SetZoneAxis(const double zone[4]);

    // ---- specimen export (TSimulationExport.cpp) ----
    // Writes the specimen (the zone-axis cell the multislice uses) as a
    // stand-alone ".at" file. A name with "/" is the path; a bare name goes
    // into the result folder; no name means the result path. The suffix
    // becomes ".at". The document's own file is never overwritten. False with
    // a message when nothing was written; `written` gets the path. Without
    // symmetry the file is space group 1 with every unit-cell atom and the
    // one operator "x,y,z"; with it, its space group, atoms and operators.
    struct TExportSymmetry {
        int spaceGroup = 1;
        bool hexagonal = false;
        std::vector<TAtom> atoms;           // the independent atoms
        std::vector<std::string> operators; // "x,y,z" texts, the identity first
    };
    bool ExportSpecimenStructureFile(const QString& name, QString& error, QString* written = nullptr,
                                     const TExportSymmetry* symmetry = nullptr);

    // ---- progress (TSimulationProgress.cpp) ----
    // Count against a target, shown by the one simulation progress dialog
    // (SimulationProgress.h) while the window layer shows it, else (with
    // show) as "NN percent Completed" lines in the log. Any thread.
    void StartProgress(const char* title, int target);
    void BeginProgress(const char* title, int target);
    void AdvanceProgress(int step, bool show, const char* text);
    // Ends the count and closes the dialog; the time since the start is kept.
    void EndProgress();
    // Renames the shown dialog without touching the count.
    void SetProgressTitle(const char* title);
    // A step that counts for itself (`done` of `total`, from any of its
    // threads): a new total, or a count from 0 or after a finished count,
    // restarts the count under `title` (kept, not copied); otherwise the
    // count advances to `done` (a smaller `done` is passed over). `begin`:
    // the new count starts afresh (BeginProgress) rather than restarting.
    // `text` (copied) is shown with the bar and the time left.
    void ReportProgress(const char* title, int done, int total, bool begin = false, const char* text = nullptr);
    // `text`, when given, is shown under the title from the start of the count.
    std::function<void(int, int)> ProgressReporter(const char* title, bool begin = false, const char* text = nullptr);
    int ProgressTarget() const { return mProgressTarget; }
    int ProgressCount() const { return mProgressCount; }

    // The wave after every slice up to `thickness` (A; whole slices, reduced
    // to whole cells) as a complex W x H x n volume; null with a message when
    // the potentials cannot be had, on a stop, or when no whole cell fits.
    std::unique_ptr<TArray3D> PropagateWaveThroughThickness(float thickness, QString& error);

    // ---- images (TSimulationImages.cpp) ----
    // The lens over the reciprocal grid of cell (the specimen when null).
    TLensModel LensModel(float focus, const TSpecimen* cell = nullptr) const;
    // Images (".iout", thickness-major) or image-plane waves (".hout") of every
    // thickness and focus; state bit 8 or 16 set.
    bool CalculateImages(QString& error);
    bool CalculateImagePlaneWaves(QString& error);

    // ---- live recalculation (TSimulationLive.cpp) ----
    // Reads the exit wave of the picture the source names (image index or
    // exit-wave thickness), sets the live focus and thickness, selects the beams.
    virtual bool PrepareLiveImage(const TLiveSource& source, QString& error);
    // The image (mode 6) or image-plane wave (7-10) at the microscope's focus
    // from the stored beams; other modes compute nothing.
    virtual bool RecalculateLiveImage(int mode, QString& error);
    // The multislice to mLiveThickness with the beam tilt mLaueCircle, then the output of the mode.
    virtual bool RecalculateLiveWaveForTilt(int mode, QString& error);
    virtual bool RecalculateLiveWave(int mode, QString& error);
    // The beams of the live exit wave that pass the aperture and the threshold; their count.
    int CollectImageBeams();
    // The same for any spectrum of the simulation's sampling (forward transform,
    // unnormalised), after the microscope's phase plate when it has one; the
    // plate (Fourier order) is handed back when asked for.
    int CollectImageBeams(const TArray& spectrum, TBeamList& beams, std::unique_ptr<TArray>* keptPlate = nullptr) const;
    // The result of `mode` from the live exit wave (2-5) or its beams (6-10).
    bool FormLiveOutput(int mode, QString& error);
    // The live multislice from the cell's potentials (memory, else ".pout").
    bool PrepareLiveMultislice(QString& error);
    // With the limit on and different from the simulation's g-max, every
    // spatial frequency of the wave beyond it is dropped (forward transform,
    // zero, inverse transform); otherwise the wave stays as it is.
    void BandLimitExitWave(TArray& wave, bool limited, float limit) const;
    void FreeLiveArrays();
    TLiveArrays* LiveArrays() const { return mLive.get(); }

    // ---- commands (TSimulationCommands.cpp) ----
    void DoCommand(TCommandCode code, bool* handled) override;
    bool GetCommandStatus(TCommandCode code, bool* enabled, bool* checked) override;
    // The command's work; false with the message its alert shows.
    virtual bool RunCommand(TCommandCode code, bool* handled, QString& error);

    // ---- variant calculations (simulation/engine/variants) ----
    // 'phni', 'ichi', 'indp', 'cwpo', 'tilt' with the options of mVariantRun
    // (filled by the command's dialog); results stay in mVariantRun.
    bool RunVariantCommand(TCommandCode code, QString& error);
    bool CalculateFrozenPhononImages(TVariantRun& run, QString& error);
    bool CalculateIncoherentImages(TVariantRun& run, QString& error);
    bool CalculateTiltSeries(TVariantRun& run, QString& error);
    // Interface thread, before a 'tilt' run: cuts the specimen along the record's zone
    // when it is not the simulation's own direction; the series starts from that cell.
    bool PrepareTiltSeries(TVariantRun& run, QString& error);
    bool CalculateWPOImages(TVariantRun& run, QString& error);
    virtual bool CalculateIntegratedPattern(TVariantRun& run, QString& error);
    std::shared_ptr<TVariantRun> mVariantRun;

    // ---- scanning (simulation/stemcbed) ----
    // The settings live as long as the simulation (made by the first 'stem');
    // a copy gets its own. The last run's results wait here for the window.
    std::shared_ptr<TSTEMParameters> mSTEMParameters;
    std::shared_ptr<TSTEMResult> mSTEMResult;
    bool mSTEMDetectorSegments = false;  // the next 'stem' shows the detector's segments instead of scanning
    bool mSTEMBatchLines = false;        // the next area scan maps each line in batches of the thread count
    // The next 'stem' scans this cut of the specimen (the input dialog's,
    // cut again for sub-slicing) instead of a copy of mSpecimen; used once.
    std::shared_ptr<const TSpecimen> mSTEMSpecimen;
    // The scan the settings name on a copy of this simulation; its
    // microscope becomes the simulation's.
    bool RunSTEMCommand(QString& error);

    // ---- convergent-beam diffraction (simulation/stemcbed) ----
    // The simulation's own settings, copied with it; a 'cbed' command edits and
    // runs on a record of its own. The dialog's beams and the last pattern wait
    // here for the run and the window.
    std::shared_ptr<TCBEDParameters> mCBEDParameters;
    // The record the current (or last) 'cbed' command edited and ran on: made afresh
    // by each command from mCBEDParameters or the defaults, which it leaves as they were.
    std::shared_ptr<TCBEDParameters> mCBEDCommandParameters;
    std::shared_ptr<std::vector<TCBEDBeam>> mCBEDSelectedBeams;
    std::shared_ptr<TCBEDResult> mCBEDResult;
    bool mCBEDMultisliceOnly = false;  // Alt at the next 'cbed': multislice even when Bloch waves are set
    // Bloch waves or multislice as the settings say, on a copy of this simulation.
    bool RunCBEDCommand(QString& error);

    TSimulationRunControl mRunControl;
    float mLiveThickness = 0, mLiveFocus = 0;
    bool mSaveAfterCommands = true;  // save the document after a successful step
    bool mWritePrintout = false;     // exit-wave runs write their report ".m_prnt" and log its progress
    QString mStartWaveFile;          // the Alt start wave of the next exit-wave run (SetStartWaveFile)
    // Shift at the potentials command: the next potentials of a complete cell
    // are the trapezoid means of the 3D potential on the power of two of
    // slices nearest the thickness slices (stored); one run only.
    bool mTrapezoidVolume = false;

    // ---- fields ----
    bool mStrongCentralBeam = false;
    // What new diffraction patterns of this simulation start with (the 'opdp' dialog edits it).
    TDiffractionPatternOptions mPatternOptions = SimulationPatternOptions(1.5e-4f);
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
    std::int32_t mProgressTarget = 0, mProgressCount = 0;
    QString mSamplingMessage; // why the sampling could not be made, when it could not

private:
    std::shared_ptr<const void> fLifeToken; // made on first request, never copied
    void TakeSpecimenValues();  // RefreshParameters' work
    void ComputeSimulationSampling();
    void SetOutputThicknesses(double start, double end, double increment);
    bool fOwnsModels = false;
    TPotentialResult mPotentials;
    std::shared_ptr<TLiveArrays> mLive;  // never shared by copies
    void RestartProgressCount(const char* title, int target, bool begin);
    std::recursive_mutex fProgressLock;
    std::chrono::steady_clock::time_point fProgressStart;
    bool fProgressClock = false;
};

// Focus count of a range: (end - start) / increment + 1 truncated, 1 for a zero increment;
// the increment's sign is turned to point from start to end.
int FocusValueCount(float start, float end, float& increment);

// The message of the steps that are not built yet.
QString NotAvailableMessage(const char* step);
