#pragma once
// The scanning engine: a copy of a simulation made for one calculation (its
// specimen, microscope and settings are its own, so supercells and derived
// values never reach the document), with the area scan, the line scan and
// the probe propagation. Results go to mSTEMResult for the window layer.
// Runs on the calling thread; the positions of a line run on the kept worker
// threads. Progress, stop and log come from the simulation's run control.
#include <QString>

#include "simulation/engine/TSimulation.h"
#include "simulation/stemcbed/STEMProbe.h"
#include "simulation/stemcbed/STEMScan.h"
#include "simulation/stemcbed/TSTEMResult.h"

class TSTEMSimulation : public TSimulation {
public:
    // With `specimen`, the copy scans a copy of that cut of the source's
    // specimen instead of the source's own.
    explicit TSTEMSimulation(const TSimulation& source, const TSpecimen* specimen = nullptr);
    ~TSTEMSimulation() override;

    // Output thicknesses snapped to whole cells (start, step, end, count).
    void SetUpOutputThicknesses();

    bool CalculateConcurrentMultisliceSTEMImage(QString& error);
    bool CalculateConcurrentMultisliceLineScanSTEMImage(QString& error);
    bool CalculateConcurrentMultisliceSTEMProbePropagation(QString& error);
    // The four quadrant segments of the annular detector as images; no scan.
    bool ShowDetectorSegments(QString& error);
    // The calculation the settings' scan mode names.
    bool RunScan(QString& error);

    // The preview probe of the STEM dialogs: samplingPoints square, centred,
    // on the window of samplingPoints pixels of probeSampling at the cell
    // angle gamma (degrees). Normal form: CalculatePreviewSTEMProbe, on the
    // oblique grid when UseObliqueGrid is set (mean intensity 1); radial
    // form: the aperture integral over J0 (unit summed intensity). False
    // with a message naming the bad setting.
    static bool CalculateSTEMProbe(const TSTEMParameters& settings, double gammaDegrees, bool radial, TArray& probe,
                                   QString& error);

    // The grid, probe and slices of the last set-up (tests, benchmarks).
    const TSTEMGrid& Grid() const { return fGrid; }
    const TSTEMScanJob& Job() const { return fJob; }
    // Set-up without scanning: grids, probe, propagator, detector, gratings.
    bool PrepareScan(int mode, QString& error);

    // Area scans: each line mapped in batches of the job's thread count, the
    // stop flag tested before every batch, instead of one map per line.
    bool mBatchLines = false;

private:
    bool Cancelled(QString& error) const;
    // One line of an area scan, whole or in batches; false on a stop.
    bool CalculateSTEMLine(const std::vector<TSTEMPosition>& positions, TSTEMScanOutput& out) const;
    // A step's text under `title` in the progress dialog, without a bar.
    void ProgressMessage(const char* title, const char* text);
    void Log(const QString& line) const;

    TSTEMGrid fGrid;
    TSTEMCellRepeats fRepeats;  // the supercell that holds the probe window; positions stay on one cell
    TSTEMScanJob fJob;
    TArray fProbe{1, 1, TArray::kComplex};
    TArray fPropagator{1, 1, TArray::kComplex};
    TArray fDetector{1, 1, TArray::kReal};
    std::vector<std::shared_ptr<TArray>> fPotentials;  // before the gratings (inputs shown)
    std::vector<TSTEMResultStack> fPotentialStacks;     // slice potentials asked to be shown
    std::vector<TSTEMResultImage> fPotentialImages;
    double fDz = 0;
    TArray fSpectrum{1, 1, TArray::kReal};  // angle-resolved scans: shown under the detector rings
};
