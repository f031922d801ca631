#pragma once
// The STEM image of one tilt of a tilt series: a fixed-detector area scan
// through the whole thickness of the turned cell. Probe, propagator and
// detector are made once for the series from the unturned cell (the turn
// keeps the cell); each tilt makes its own slices and scans on the calling
// thread, so tilts can run side by side. Intensities are fractions of the
// incident probe.
#include <atomic>
#include <functional>
#include <vector>

#include <QString>

#include "image/TArray.h"
#include "simulation/engine/ProjectedPotential.h"
#include "simulation/stemcbed/STEMProbe.h"
#include "simulation/stemcbed/STEMScan.h"

class TSTEMTiltScan {
public:
    // False with a message naming the field for settings that cannot run.
    bool Prepare(const TSTEMParameters& settings, const TPotentialModel& cell, QString& error);
    int Width() const { return fNX; }
    int Height() const { return fNY; }
    // The supercell that holds the probe window (1 x 1 when the cell does).
    const TSTEMCellRepeats& Repeats() const { return fRepeats; }
    // Extent of the scanned area (A).
    double ScannedWidth() const { return fScannedWidth; }
    double ScannedHeight() const { return fScannedHeight; }
    // The image (nX x nY, rows down the cell) of a turned model; false on a stop.
    // lineDone, when given, hears each scanned line (from 0).
    bool Image(const TPotentialModel& model, const std::atomic<bool>* stop, TArray& image, QString& error,
               const std::function<void(int line)>& lineDone = {}) const;
    // The inputs instead of a scan: the slice potentials of a turned model
    // (real parts, grid rows), and the probe, detector and propagator the
    // series uses.
    bool Potentials(const TPotentialModel& model, std::vector<TArray>& slices, QString& error) const;
    const TArray& Probe() const { return fProbe; }
    const TArray& Detector() const { return fMask; }
    const TArray& Propagator() const { return fPropagator; }
    const TSTEMGrid& Grid() const { return fGrid; }

private:
    TSTEMParameters fSettings;
    TSTEMGrid fGrid;
    TSTEMCellRepeats fRepeats;  // a cell smaller than the probe window is scanned inside this supercell
    TArray fProbe{1, 1, TArray::kComplex}, fPropagator{1, 1, TArray::kComplex}, fMask{1, 1, TArray::kReal};
    int fSlicesPerCell = 1, fTotalSlices = 1;
    double fDz = 0, fSigma = 0;
    int fC0 = 0, fR0 = 0, fNX = 0, fNY = 0;
    double fScannedWidth = 0, fScannedHeight = 0;
};
