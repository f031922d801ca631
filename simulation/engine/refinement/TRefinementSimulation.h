#pragma once
// The working simulation of the structure and parameter refinements: a copy
// of a document's simulation that keeps the potential of every slice of the
// cell in memory, makes all transmission functions in one parallel pass,
// never writes result files, and keeps saved copies of the potentials, the
// exit wave and the imaging parameters so that a refused trial is undone.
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
#include "simulation/engine/TSimulation.h"

class TRefinementSimulation : public TSimulation {
public:
    explicit TRefinementSimulation(const TSimulation& source);
    ~TRefinementSimulation() override;

    // The specimen the refinement may change (this simulation's own copy).
    TSpecimen& Specimen() { return *mSpecimen; }

    // ---- potentials ----
    // The slice potentials of one cell, in memory; they become the accepted ones.
    bool InitialisePotentials(QString& error);
    // All slice potentials again after a change of the specimen (a trial).
    bool CalculateNewPotential(QString& error);
    // The trial's potentials become the accepted ones, or are dropped for them.
    void AcceptPotential();
    void RevertPotential();
    int SlicesPerCell() const { return int(fSlices.size()); }

    // ---- exit waves ----
    // Slices for mThickness (whole slices of the slice thickness).
    int SliceCountForThickness() const;
    // The first exit wave; the first one made is also kept as the saved wave.
    bool CalculateInitialExitWaveFunction(QString& error);
    // A new exit wave for the current potentials and parameters, at least one
    // slice. The wave is left in reciprocal space (Wave()).
    bool CalculateNewExitWaveFunction(QString& error) override;
    const TArray* Wave() const { return fWave.get(); }
    const TArray* SavedWave() const { return fSavedWave.get(); }
    void SaveExitWave();
    void RestoreExitWave();

    // ---- imaging parameters ----
    // Tilt (Laue-circle centre), thickness, focus and microscope.
    void SaveParameters();
    void RestoreParameters();
    // After a tilt or thickness change the propagator is made anew.
    void SetPropagatorPending() { fPropagatorPending = true; }

    float mThickness = 0, mFocus = 0;

private:
    bool Multislice(int slices, QString& error);
    void DropWorkArrays();

    std::vector<TArray> fSlices;       // trial potentials (complex), one per slice of the cell
    std::vector<TArray> fAccepted;     // accepted potentials
    std::vector<TArray> fTransmission; // of fSlices, when not pending
    bool fTransmissionPending = true;
    bool fPropagatorPending = true;
    std::unique_ptr<TArray> fPropagator;
    std::unique_ptr<TArray> fWave, fSavedWave;
    double fSavedTilt[4] = {0, 0, 0, 0};
    float fSavedThickness = 0, fSavedFocus = 0;
    TMicroscope fSavedMicroscope;
};
