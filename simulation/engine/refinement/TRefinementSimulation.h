#pragma once
// The working simulation of the structure and parameter refinements: a copy
// of a document's simulation that keeps the potential of every slice of the
// cell in memory, makes all transmission functions in one parallel pass,
// never writes result files, and keeps saved copies of the potentials, the
// exit wave and the imaging parameters so that a refused trial is undone.
//
// Potentials: with one slice per cell the projected potential is a sum of
// atom terms, so one atom's trial costs that atom's term (old and new) and
// one inverse FFT instead of the whole cell. In three-dimensional mode (the
// specimen's complete-cell flag) the volume of the cell is kept with its
// accepted copy and updated the same way; the slices are the means of its
// planes. Several two-dimensional slices per cell are recomputed whole.
//
// It owns copies of specimen and microscope: the refinement moves atoms in
// its own specimen, and the source simulation and its document are never
// re-pointed or changed. Interface thread; the potentials and transmission
// functions are made on worker threads; mRunControl.stop ends a multislice
// (the work arrays are then dropped and made again by the next call).
#include <memory>
#include <vector>

#include "image/TArray.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/ProjectedPotential.h"
#include "simulation/engine/LensModel.h"
#include "simulation/engine/SimulationImaging.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/refinement/AtomChange.h"

class TArray3D;
class TImage;

// What CalculateNewExitWaveFunction writes into an image.
enum ExitWaveMode { kExitWaveAmplitude = 0, kExitWavePhase = 1, kExitWaveComplex = 2 };

class TRefinementSimulation : public TSimulation {
public:
    explicit TRefinementSimulation(const TSimulation& source);
    ~TRefinementSimulation() override;

    // The specimen the refinement may change (this simulation's own copy).
    TSpecimen& Specimen() { return *mSpecimen; }

    // ---- potentials ----
    // The slice potentials of one cell, in memory; they become the accepted ones.
    // A failure says "An Error occurred while calculating the Potential" (with the
    // reason when there is one) and logs "Idle".
    bool InitialisePotentials(QString& error);
    // All slice potentials again after a change of the specimen (a trial).
    bool CalculateNewPotential(QString& error);
    // A trial that changes one atom: the change is applied to the specimen's
    // atom and the potentials follow from the accepted ones, old term out and
    // new term in (one slice per cell, or the volume); with several slices per
    // cell, or when other atoms differ from the accepted ones, everything is
    // recomputed. A change that would give a negative B or an occupancy outside
    // 0..1 is refused and nothing changes. A failure leaves the accepted
    // potentials current.
    bool UpdatePotentialForAtom(const TAtomChange& change, QString& error);
    // The trial's potentials become the accepted ones; or the accepted
    // potentials and atoms come back (the specimen's atoms included).
    void AcceptPotential();
    void RevertPotential();
    int SlicesPerCell() const { return int(fSlices.size()); }
    bool IsVolumeMode() const { return fVolume != nullptr; }
    const TArray3D* Volume() const { return fVolume.get(); }
    const std::vector<TArray>& SlicePotentials() const { return fSlices; }

    // ---- exit waves ----
    // Slices for mThickness (whole slices of the slice thickness).
    int SliceCountForThickness() const;
    // The first exit wave; the first one made is also kept as the saved wave.
    bool CalculateInitialExitWaveFunction(QString& error);
    // A new exit wave for the current potentials and parameters (a thickness
    // under half a slice runs one slice and becomes the slice thickness). The
    // wave is left in reciprocal space (Wave()).
    bool CalculateNewExitWaveFunction(QString& error);
    // The same, left in real space, with its amplitude, phase or complex value
    // written into `image` (which must have the sampling's size), flipped top
    // to bottom, the cell angle the specimen's.
    bool CalculateNewExitWaveFunction(TImage& image, ExitWaveMode mode, QString& error);
    // The image of the current exit wave at mFocus through the objective lens
    // (linear or non-linear imaging as the simulation's own), into `image`
    // as a real image, flipped top to bottom. False on a stop. A real image
    // of the size takes the pixels in place, with linear imaging through work
    // arrays the simulation keeps; without statistics its statistics caches
    // are only marked unknown (a trial's rating does not read them).
    // Where FormsImageDirectly(image), `copy` (when given: width x height
    // floats) receives the same pixels in the same pass.
    bool CalculateImage(TImage& image, QString& error, bool statistics = true, float* copy = nullptr);
    bool FormsImageDirectly(const TImage& image) const;
    // The wave: reciprocal space (unnormalised forward transform) after the
    // first two forms above, real space after the image form.
    const TArray* Wave() const { return fWave.get(); }
    bool WaveIsReciprocal() const { return fWaveReciprocal; }
    const TArray* SavedWave() const { return fSavedWave.get(); }
    void SaveExitWave();
    void RestoreExitWave();

    // ---- imaging parameters ----
    // Tilt (Laue-circle centre), thickness, focus and microscope.
    void SaveParameters();
    void RestoreParameters();

    // The imaging parameters and the exit wave of one moment, kept aside
    // beside the saved ones (a run's best state) and brought back whole: the
    // wave becomes the saved one too.
    struct TKeptState {
        double tilt[4] = {0, 0, 0, 0};
        float thickness = 0, focus = 0;
        TMicroscope microscope;
        std::unique_ptr<TArray> wave;
        bool waveReciprocal = true;
    };
    void KeepState(TKeptState& state) const;
    void BringBackState(const TKeptState& state);
    // After a tilt or thickness change the propagator is made anew.
    void SetPropagatorPending() { fPropagatorPending = true; }

    float mThickness = 0;  // A; the exit waves' slice count follows from it
    float mFocus = 0;      // A; the focus of CalculateImage

private:
    bool Multislice(int slices, QString& error);
    // The new waves' count: SliceCountForThickness, 0 made 1 and stored.
    int NewWaveSliceCount();
    void DropWorkArrays();
    void TakeWavelength();
    bool CalculateVolumePotential(const TPotentialModel& model, QString& error);
    bool SlicesFromVolume(QString& error);
    void UseAcceptedPotentials();
    bool CheckImageSize(const TImage& image, QString& error) const;
    bool WriteIntoImage(TImage& image, const TArray& data, bool complex) const;

    std::vector<TArray> fSlices;       // trial potentials (complex), one per slice of the cell
    std::vector<TArray> fAccepted;     // accepted potentials
    std::vector<TPotentialAtom> fTrialAtoms, fAcceptedAtoms;  // the atoms they were made from
    std::unique_ptr<TArray3D> fVolume, fSavedVolume;          // three-dimensional mode
    std::unique_ptr<TArray3D> fVolumeChange;                  // one atom's change of the volume
    std::unique_ptr<TArray> fAtomChange;                      // one atom's change of the projection
    std::vector<TArray> fTransmission; // of fSlices, when not pending
    bool fTransmissionPending = true;
    bool fPropagatorPending = true;
    std::unique_ptr<TArray> fPropagator;
    std::unique_ptr<TArray> fWave, fSavedWave;
    std::unique_ptr<TLinearImageWork> fImageWork;  // linear imaging's work, kept between images
    // The beams of the last image: kept while the wave and the lens's
    // selection of beams stay as they were (a focus or aberration trial).
    std::uint64_t fWaveVersion = 0;  // counts changes of fWave
    TBeamList fBeams;
    bool fBeamsKept = false;
    std::uint64_t fBeamsWaveVersion = 0;
    TLensModel fBeamsLens;
    bool fWaveReciprocal = true, fSavedWaveReciprocal = true;
    double fSavedTilt[4] = {0, 0, 0, 0};
    float fSavedThickness = 0, fSavedFocus = 0;
    TMicroscope fSavedMicroscope;
};
