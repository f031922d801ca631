/*
 * Prepares one probe, propagator, detector and scan grid, then uses them to scan any number of
 * tilted models. Prepare has to succeed first, since Image and Potentials read the grid, repeats
 * and slice counts it stores. Image keeps its slices, job and output local and leaves the members
 * alone; it makes the gratings, computes each scan position and applies the source size at the
 * end.
 */
#include "simulation/stemcbed/STEMTiltScan.h"

#include <algorithm>
#include <cmath>

#include "simulation/stemcbed/STEMSlices.h"
#include "simulation/stemcbed/STEMSourceSize.h"

bool TSTEMTiltScan::Prepare(const TSTEMParameters& settings, const TPotentialModel& cell, QString& error)
{
    fSettings = settings;
    TSTEMParameters& p = fSettings;
    // Set before the check, so that the settings are judged as an area scan whatever mode they
    // came with.
    p.scanMode = kSTEMAreaScan;
    if (!CheckSTEMParameters(p, cell.a, cell.b, error))
        return false;
    // The model holds its angle in radians, while the grid setup is given degrees.
    const double gammaDegrees = cell.gamma * 180.0 / 3.14159265358979323846;
    fRepeats = STEMRepeatsForProbeWindow(p, cell.a, cell.b);
    if (!SetUpSTEMGrid(p, cell.a * fRepeats.wide, cell.b * fRepeats.high, gammaDegrees, fGrid, error))
        return false;
    // The series' own band limit: two thirds of the Nyquist frequency of the
    // coarser pixel, which is the window's inscribed circle at any cell angle.
    const double coarser = std::max(fGrid.sx, fGrid.sy);
    p.probeWidth = float(fGrid.N * coarser);
    // This reduces to 1 / (3 * coarser): a coarser pixel of 0.1 A has its Nyquist frequency at 5
    // 1/A and the limit at 3.33 1/A. It must be set before the grid is handed to the probe and
    // propagator below.
    fGrid.gMax = (1.0 / (fGrid.N * coarser)) * (2.0 / 3.0) * (fGrid.N / 2.0);
    float lambda = 0, sigma = 0;
    ElectronWavelengthAndSigma(p.microscope.voltage, &lambda, &sigma);
    p.microscope.wavelength = lambda;
    fSigma = sigma;
    // The cell is the whole specimen: numSlices slices through it, each its own
    // potential only when sub-sliced, else all of the cell's mean potential.
    fTotalSlices = std::max(1, p.numSlices);
    fSlicesPerCell = p.subslicePotential ? fTotalSlices : 1;
    fDz = cell.c / fTotalSlices;
    if (!CalculateFocussedSTEMProbe(p, fGrid, fProbe, error) ||
        !CalculateSTEMPropagator(fGrid, lambda, fDz, fPropagator, error))
        return false;
    MakeFixedDetector(p, fGrid, lambda, fMask);
    const TDoubleRect& r = p.scanArea;
    const double kw = fRepeats.wide, kh = fRepeats.high;
    // The scan area is in fractions of the single cell but the grid spans the supercell, hence the
    // division: with two cells across, a right edge of 1 is 0.5 of the grid.
    STEMAreaScanSize(fGrid.Nx, fGrid.Ny, r.left / kw, r.top / kh, r.right / kw, r.bottom / kh, p.scanIncrement, fC0,
                     fR0, fNX, fNY);
    if (fNX < 1 || fNY < 1) {
        error = QStringLiteral("Improper Value for Scan Area");
        return false;
    }
    // The fractions refer to the single cell, so its own a and b give the extent, not those of the
    // supercell.
    fScannedWidth = (r.right - r.left) * cell.a;
    fScannedHeight = (r.bottom - r.top) * cell.b;
    return true;
}

namespace STEMTiltScanParts {
double gammaOf(const TSTEMGrid& g) { return std::atan2(g.sinGamma, g.cosGamma) * 180.0 / 3.14159265358979323846; }
} // namespace STEMTiltScanParts
using STEMTiltScanParts::gammaOf;

bool TSTEMTiltScan::Potentials(const TPotentialModel& model, std::vector<TArray>& slices, QString& error) const
{
    TSTEMSliceRequest rq;
    rq.Nx = fGrid.Nx;
    rq.Ny = fGrid.Ny;
    rq.slicesPerCell = fSlicesPerCell;
    std::vector<std::shared_ptr<TArray>> potentials;
    if (!CalculateSTEMSlicePotentials(fRepeats.Any() ? ExtendPotentialModel(model, fRepeats.wide, fRepeats.high) : model,
                                      rq, potentials, error))
        return false;
    // The caller's list is replaced only once the calculation has succeeded.
    slices.clear();
    for (const auto& potential : potentials) {
        TArray real(fGrid.Nx, fGrid.Ny, TArray::kReal);
        const size_t count = size_t(fGrid.Nx) * fGrid.Ny;
        for (size_t i = 0; i < count; ++i)
            real.Data()[i] = potential->Data()[2 * i];
        slices.push_back(std::move(real));
    }
    return true;
}

bool TSTEMTiltScan::Image(const TPotentialModel& model, const std::atomic<bool>* stop, TArray& image,
                          QString& error, const std::function<void(int line)>& lineDone) const
{
    // Built only when the cell has to be repeated; otherwise this stays an empty model and the
    // given one is used directly.
    const TPotentialModel extended =
        fRepeats.Any() ? ExtendPotentialModel(model, fRepeats.wide, fRepeats.high) : TPotentialModel{};
    TSTEMSliceRequest rq;
    rq.Nx = fGrid.Nx;
    rq.Ny = fGrid.Ny;
    rq.slicesPerCell = fSlicesPerCell;
    rq.threads = 1;
    rq.stop = stop;
    std::vector<std::shared_ptr<TArray>> slices;
    if (!CalculateSTEMSlicePotentials(fRepeats.Any() ? extended : model, rq, slices, error))
        return false;
    ConvertSlicesToPhaseGratings(slices, fSigma, fDz);
    TSTEMScanJob job = MakeSTEMScanJob(fGrid, fProbe, fPropagator, fMask);
    job.gratings = slices;
    // Without sub-slicing there is a single grating, yet the wave still passes fTotalSlices slices
    // of thickness fDz. Slices count from 0, so the only output is taken after the last one.
    job.slicesToPropagate = fTotalSlices;
    job.outputAfter = {fTotalSlices - 1};
    TSTEMScanOutput out;
    if (!AllocateSTEMScanOutput(job, fNX, fNY, out)) {
        error = QStringLiteral("Unable to allocate sufficient memory");
        return false;
    }
    const int inc = fSettings.scanIncrement;
    for (int l = 0; l < fNY; ++l) {
        if (stop && stop->load()) {
            error = QStringLiteral("Calculation Canceled");
            return false;
        }
        // Scan lines run down the cell, against the grid's rows, so the index is negated and
        // wrapped: with Ny = 256 and line position 4 the row is 252. The second modulo is needed
        // because % keeps a negative sign in C++, as position 260 gives -4 first.
        const int row = ((fGrid.Ny - (fR0 + l * inc)) % fGrid.Ny + fGrid.Ny) % fGrid.Ny;
        for (int i = 0; i < fNX; ++i)
            CalculateSTEMPosition(job, TSTEMPosition{fC0 + i * inc, row, i, l}, out);
        if (lineDone)
            lineDone(l);
    }
    TArray result(fNX, fNY, TArray::kReal);
    std::copy(out.values[0].begin(), out.values[0].end(), result.Data());
    // One image pixel spans inc grid pixels. The image's y axis points down the cell, opposite to
    // b, so its angle to x is 180 - gamma: 60 degrees for a cell at 120.
    ApplySTEMSourceSize(result, fGrid.sx * inc, fGrid.sy * inc, 180.0 - gammaOf(fGrid), fSettings.pointSpreadFunction);
    image.Swap(result);
    return true;
}
