#pragma once
// The simulation of a layered document (".lay"): the specimen is a stack of
// phase gratings. Each layer is the first record of a potential file
// (".pout") that an ordinary simulation wrote, with its own slice thickness;
// the stacking sequence says which layer the beam meets at each slice. There
// is no potential step: the layers' files are the potentials, and all of
// them share the sampling, the cell a, b, gamma and g-max of the first.
//
// Ownership: the layer list is the simulation's own (a copy owns a copy).
// One thread at a time (the display window runs the calculations on its
// worker); the slices run one after the other, each on the threaded kernels
// of Multislice.h, and a run stops on mRunControl.stop.
#include <vector>

#include <QString>

#include "crystal/model/LayFile.h"
#include "simulation/engine/TSimulation.h"

class TArray;
struct TLayerKernels;
struct TResultFileHeader;
struct TLayerWalkHooks;

// Layer cells may differ by this much (A for a, b; radians for gamma; 1/A for g-max).
constexpr float kLayerCellTolerance = 0.1f;
// Thickness of a newly added layer, A.
constexpr float kNewLayerThickness = 3.0f;

class TLayeredSimulation : public TSimulation {
public:
    // Takes the document's layer list; the sampling comes from the first
    // layer's file when it can be read (else it stays as the specimen gives it).
    TLayeredSimulation(TSimulationDocument* document, TSpecimen* specimen, TMicroscope* microscope,
                       std::int16_t state, TLayerList layers);
    TLayeredSimulation(const TLayeredSimulation& other);
    TSimulation* Clone() const override;

    // ---- layers and stacking ----
    const TLayerList& Layers() const { return fLayers; }
    int GetNumberOfLayers() const { return int(fLayers.layers.size()); }
    int GetNumberOfStackingEntries() const { return int(fLayers.stacking.size()); }
    // A layered stack is one slice per stacking entry, whatever the thicknesses.
    int GetNumberOfOutputSlices() override;
    float GetTotalThickness() const;
    QString GetStackingSequence() const;  // every entry: "1,2,1"
    QString StackingPreview() const;      // at most 15 entries, as the dialogs show it

    // Appends a layer for the potential file at path. The first layer sets the
    // sampling, g-max and the two-dimensional cell (c = 3 A, alpha = beta =
    // 90); a later one must match them (cell within kLayerCellTolerance, the
    // same sampling). False with a message, and nothing changed, otherwise.
    bool AddPotentialFile(const QString& path, QString& error);
    // The stacking entries are left as they are (an entry may then name no layer).
    bool RemoveLayer(int index);
    // A layer of 0 A or less is refused: it would stack without end.
    bool SetLayerThickness(int index, float thickness, QString& error);
    bool SetLayerColor(int index, const TRGBAColor& color);
    // Replaces the whole list (the define-layers dialog's OK). Thicknesses must be positive.
    bool SetLayers(const TLayerList& layers, QString& error);
    // Puts back a list taken with Layers() (a cancelled edit); the stacking stays.
    void RestoreLayers(const TLayerList& layers) { fLayers.layers = layers.layers; }

    // A new stacking sequence (entries naming no layer are refused). When the
    // sequence or the stack thickness differ from the current ones, the output
    // thickness becomes the stack thickness and the results are invalidated
    // (state 3); *stale tells which happened.
    bool SetStacking(const std::vector<int>& sequence, bool* stale, QString& error);

    // ---- potentials and multislice ----
    // The first record of layer `index` (0-based): mode 0 the real potential,
    // mode 1 its Fourier transform (complex).
    bool ReadLayerPotential(int index, int mode, TArray& out, QString& error);
    // The stack's exit wave of a plane wave, real space, in memory.
    bool ComputeStackWave(TArray& wave, QString& error);
    // Exit waves into ".mout": a record wherever the stack reaches an output
    // thickness, and at the bottom of the stack. With verbose the report
    // ".m_prnt" is written; with stored beam amplitudes ".aout" follows.
    bool CalculateExitWaveFunctions(bool verbose, QString& error) override;
    // The stack's exit wave, in reciprocal space, into LastWave().
    bool CalculateNewExitWaveFunction(QString& error);
    const TArray* LastWave() const { return fLastWave.get(); }
    // ".aout" with the thickness of each slice's layer as its last block; the
    // stored amplitudes are dropped once written.
    bool WriteAmplitudeFile(QString& error) override;

    // ---- live pictures (the exit wave always leaves the whole stack) ----
    bool RecalculateLiveWaveForTilt(int mode, QString& error) override;
    bool RecalculateLiveWave(int mode, QString& error) override;

    // ---- integrated diffraction pattern ----
    // Intensities of the stack's exit waves summed over the tilts of the
    // divergence disc, shown as their logarithm; the tilt, slice count and
    // slice thickness of the simulation are left as they were.
    bool CalculateIntegratedPattern(TVariantRun& run, QString& error) override;

    // ---- commands ----
    bool RunCommand(TCommandCode code, bool* handled, QString& error) override;
    bool GetCommandStatus(TCommandCode code, bool* enabled, bool* checked) override;

private:
    // The stack thickness as the output thickness (start = end, step 0) and
    // one slice per stacking entry.
    void UseStackThickness();
    // The size, cell and g-max of a layer file's header; false when the file
    // is no result file or cannot be read.
    struct THeaderInfo;
    bool ReadLayerHeader(const QString& path, THeaderInfo& info, QString& error) const;
    // A full header's cell as the specimen's two-dimensional cell (a, b,
    // gamma; c = 3 A, alpha = beta = 90) and its g-max as the simulation's;
    // false, and nothing taken, for another header or values that are no cell.
    bool AdoptLayerCell(const TResultFileHeader& header);
    bool CheckStackIsUsable(QString& error) const;
    // The wave (real space) through every slice of the stack, kernels made on demand.
    bool Walk(TArray& wave, TLayerKernels& kernels, const TLayerWalkHooks& hooks, QString& error);
    // A plane wave through the stack, left in real space.
    bool PlaneWaveThroughStack(TArray& wave, TLayerKernels& kernels, const TLayerWalkHooks& hooks, QString& error);

    TLayerList fLayers;
    std::shared_ptr<TArray> fLastWave;
};
