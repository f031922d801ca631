/*
 * Runs multislice STEM calculations on a private copy of a simulation and leaves the outcome in
 * mSTEMResult. RunScan picks an area scan, a line scan or a probe propagation by scanMode, and
 * each of them starts with PrepareScan, which builds the grid, probe, propagator, detector, slice
 * potentials and the job they are propagated with. The scans then turn fractions of the user's
 * cell into grid pixels, hand the positions to the job and pack the intensities per thickness. The
 * stop flag and log callback in mRunControl are shared by all stages, and a stopped scan still
 * delivers what it has computed.
 */
#include "simulation/stemcbed/TSTEMSimulation.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/Rounding.h"
#include "core/platform/ProcessorCount.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/PotentialDriver.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/stemcbed/STEMInputImages.h"
#include "simulation/stemcbed/STEMSlices.h"
#include "simulation/stemcbed/STEMSourceSize.h"
#include "simulation/stemcbed/TSTEMParameters.h"
#include "simulation/stemcbed/TSTEMResult.h"

// The base class copies the source, and a given specimen then replaces the copy's own; it is
// ignored when the source has none. The new specimen must point back to this object, not to the
// simulation it was copied from. The thicknesses are set up last because they depend on the c edge
// of the specimen finally in place.
TSTEMSimulation::TSTEMSimulation(const TSimulation& source, const TSpecimen* specimen) : TSimulation(source)
{
    if (specimen && mSpecimen) {
        delete mSpecimen;  // the copy's own
        mSpecimen = new TSpecimen(*specimen);
        mSpecimen->simulation = this;
    }
    SetUpOutputThicknesses();
}

TSTEMSimulation::~TSTEMSimulation() = default;

// Replaces the requested thickness range by the snapped one that SnapSTEMThicknesses returns for
// the cell's c edge. PrepareScan derives its slice count from the snapped end, and the image names
// and ring thicknesses use the snapped start and step, so these stay consistent with each other.
// Without a specimen c is passed as 0.
void TSTEMSimulation::SetUpOutputThicknesses()
{
    const double c = mSpecimen ? mSpecimen->c : 0.0;
    const TSTEMThicknesses t = SnapSTEMThicknesses(c, mThicknessStart, mThicknessEnd, mThicknessIncrement);
    mThicknessStart = t.start;
    mThicknessIncrement = t.step;
    mThicknessEnd = t.end;
    mNumThicknesses = t.count;
}

// The error text is written only when a stop was requested; a run without a stop flag cannot be
// cancelled.
bool TSTEMSimulation::Cancelled(QString& error) const
{
    if (mRunControl.stop && mRunControl.stop->load()) {
        error = QStringLiteral("Calculation Canceled");
        return true;
    }
    return false;
}

namespace TSTEMSimulationText {
constexpr const char* kTitle = "Calculating Multislice STEM Images";
constexpr const char* kOutputTitle = "Setting up Output";
} // namespace TSTEMSimulationText

void TSTEMSimulation::ProgressMessage(const char* title, const char* text)
{
    // A step count of 0 announces the text without a counted bar.
    StartProgress(title, 0);
    AdvanceProgress(0, true, text);
}

void TSTEMSimulation::Log(const QString& line) const
{
    if (mRunControl.log)
        mRunControl.log(line);
}

// Builds everything a scan of the given mode needs, ending with fJob; the scan methods call it
// first and give up when it returns false. It also writes into the settings record: the mode, the
// wavelength, the ring count and width, and the partial-occupancy and frozen-phonon flags. The
// order matters, since each stage reads what the one before it produced: model, repeats, grid,
// probe and propagator, detector, potentials, gratings.
bool TSTEMSimulation::PrepareScan(int mode, QString& error)
{
    if (!mSpecimen || !mSTEMParameters) {
        error = QStringLiteral("There is no specimen to scan");
        return false;
    }
    TSTEMParameters& p = *mSTEMParameters;
    p.scanMode = mode;
    if (mode != kSTEMProbePropagation)
        ProgressMessage(TSTEMSimulationText::kTitle, "Setting up Atomic Configuration..");
    TPotentialModel model = MakePotentialModel(*mSpecimen, &p.microscope);
    if (p.extendSpecimen)
        model = ExtendPotentialModel(model, p.extendCellsWide, p.extendCellsHigh);
    // Checked against the cell the user scans, after the requested extension but before the
    // repeats for the probe window. Scan positions remain fractions of this cell.
    if (!CheckSTEMParameters(p, model.a, model.b, error))
        return false;
    if (model.atoms.empty()) {
        error = QStringLiteral("The specimen has no atoms");
        return false;
    }
    // A cell too small for the probe window is repeated into a supercell. The scan methods
    // therefore divide their fractions by fRepeats: with wide = 2, x = 0.5 becomes 0.25 of the
    // supercell, the same point in its first cell.
    fRepeats = STEMRepeatsForProbeWindow(p, model.a, model.b);
    if (fRepeats.Any()) {
        Log(STEMRepeatsNote(fRepeats, p, model.a, model.b));
        model = ExtendPotentialModel(model, fRepeats.wide, fRepeats.high);
    }
    bool partial = false;
    for (const TPotentialAtom& a : model.atoms)
        partial = partial || a.occupancy != 1.0;
    // With full occupancy everywhere the flag is dropped, so the cell repeats need not each get
    // potentials of their own.
    if (!partial)
        p.usePartialOccupancy = false;
    if (!SetUpSTEMGrid(p, model.a, model.b, mSpecimen->GetCellAngle(), fGrid, error))
        return false;
    UseObliqueGrid = true;

    float lambda = 0, sigma = 0;
    // The wavelength goes into the record before the record is passed to the probe calculation,
    // and the area scan later copies it into the ring volumes. sigma is kept for the phase
    // gratings at the end.
    ElectronWavelengthAndSigma(p.microscope.voltage, &lambda, &sigma);
    p.microscope.wavelength = lambda;
    const double c = model.c;
    const bool propagation = mode == kSTEMProbePropagation;
    // Slice images n and slices to propagate. Scans: one potential per cell
    // unless sub-sliced; with frozen phonons or partial occupancy every cell
    // repeat gets its own n potentials. Propagation: the
    // specimen's slices per cell, each slice its own potential when the cell
    // is sub-sliced, else all the whole cell's.
    int n = 1, total = 1, R = 1;
    if (propagation) {
        // The slice thickness follows slicesPerCell even when only one potential is made. For c =
        // 12 A, 4 slices per cell and an end thickness of 60 A, fDz is 3 A and 20 slices are
        // propagated, with n = 4 potentials if the cell is sub-sliced and n = 1 otherwise.
        const int ns = std::max<int>(1, mSpecimen->slicesPerCell);
        n = (mCompleteCell || mSpecimen->subSlicing != 0) ? ns : 1;
        mSlicesPerCell = ns;
        mThicknessSlices = n;
        fDz = c / ns;
        total = std::max(1, RoundToInt(mThicknessEnd / fDz));
        mNumOutputSlices = total;
    } else {
        // The thickness is rounded to whole cells, with at least one. For c = 4 A, an end of 100 A
        // and 2 sub-slices, R is 25, n is 2, fDz is 2 A and total is 50.
        R = std::max(1, RoundToInt(mThicknessEnd / c));
        n = p.subslicePotential ? std::max(1, p.numSlices) : 1;
        fDz = c / n;
        total = n * R;
    }
    mSliceThickness = float(fDz);

    if (!CalculateFocussedSTEMProbe(p, fGrid, fProbe, error) ||
        !CalculateSTEMPropagator(fGrid, lambda, fDz, fPropagator, error))
        return false;
    // Only an area scan with dynamicCalculation keeps the rings apart, so that the detector angles
    // can be chosen afterwards. Other runs use a detector fixed by the settings, which needs the
    // wavelength because its angles are in mrad.
    const bool rings = mode == kSTEMAreaScan && p.dynamicCalculation;
    p.numDetectorRings = STEMDetectorRingCount(fGrid);
    p.detectorRingWidth = float(fGrid.gMax / p.numDetectorRings);
    if (rings)
        MakeRingDetector(fGrid, fDetector);
    else
        MakeFixedDetector(p, fGrid, lambda, fDetector);

    TSTEMSliceRequest rq;
    rq.Nx = fGrid.Nx;
    rq.Ny = fGrid.Ny;
    rq.slicesPerCell = n;
    rq.cellRepeats = R;
    // Probe propagation runs without frozen phonons even when the settings ask for them.
    rq.frozenPhonons = p.useFrozenPhonons && !propagation;
    rq.partialOccupancy = p.usePartialOccupancy;
    rq.configurations = p.numConfigurations;
    rq.threads = mRunControl.threads;
    rq.stop = mRunControl.stop;
    // The area scan counts its potentials; the line scan shows the step without a bar;
    // frozen phonons count their configurations.
    if (mode == kSTEMAreaScan)
        ProgressMessage(TSTEMSimulationText::kTitle, "Calculating Potentials...");
    if (rq.frozenPhonons) {
        StartProgress(TSTEMSimulationText::kTitle, std::max(1, rq.configurations));
        AdvanceProgress(0, true, "Calculating Frozen Phonon Potentials # 1...");
        // The text names the configuration about to start, one more than those done: 4 done of 5
        // announces # 5. The report that all are done is ignored, since there is no next one.
        rq.progress = [this](int done, int all) {
            if (done < all)
                AdvanceProgress(1, true,
                                QString::asprintf("Calculating Frozen Phonon Potential # %d...", done + 1)
                                    .toUtf8()
                                    .constData());
        };
    } else if (mode == kSTEMAreaScan) {
        rq.progress = [this](int done, int all) {
            // The step is "Calculating Potentials..."; the work in it computes the coefficients.
            ReportProgress(TSTEMSimulationText::kTitle, done, all, false, "Computing Fourier Coefficients...");
        };
    } else if (mode == kSTEMLineScan) {
        ProgressMessage(TSTEMSimulationText::kTitle, "Calculating Projected Potentials...");
    }
    Log(QStringLiteral("Calculating Projected Potentials..."));
    if (!CalculateSTEMSlicePotentials(model, rq, fPotentials, error))
        return false;
    // The settings' flag is spent once the configurations are averaged.
    p.useFrozenPhonons = false;
    // Emptied here so that a second run on the same object does not carry over the potentials of
    // the first.
    fPotentialStacks.clear();
    fPotentialImages.clear();
    // Asked potentials go beside a scan's images; shown inputs replace the scan.
    if ((p.showEachPotential || p.showAveragePotential) && !p.showCalculationInputs) {
        const size_t count = size_t(fGrid.Nx) * fGrid.Ny;
        TSTEMResultStack stack;
        stack.name = QString::asprintf("Potential Stack Config. # %d", 1);
        TArray mean(fGrid.Nx, fGrid.Ny, TArray::kReal);
        for (const auto& slice : fPotentials) {
            TSTEMResultImage section;
            TArray values(fGrid.Nx, fGrid.Ny, TArray::kReal);
            section.array.Swap(values);
            for (size_t i = 0; i < count; ++i) {
                // The slices are complex with real and imaginary parts interleaved, so element 2 *
                // i is the real part of pixel i.
                section.array.Data()[i] = slice->Data()[2 * i];
                mean.Data()[i] += slice->Data()[2 * i] / float(fPotentials.size());
            }
            section.width = fGrid.a;
            section.height = fGrid.b;
            stack.sections.push_back(std::move(section));
        }
        if (p.showEachPotential) {
            fPotentialStacks.push_back(std::move(stack));
        } else {
            TSTEMResultImage average;
            average.array.Swap(mean);
            average.name = QString::asprintf("Average Potential Config. # %d", 1);
            average.width = fGrid.a;
            average.height = fGrid.b;
            fPotentialImages.push_back(std::move(average));
        }
    }

    if (rings)
        SetProgressTitle("Preparing the Power spectrum of the potential....");
    // The spectrum has to be taken from the potentials, so it comes before the conversion to phase
    // gratings.
    if (rings && !STEMPotentialSpectrum(fPotentials, fGrid.Nx, fGrid.Ny, n, fSpectrum)) {
        error = QStringLiteral("Unable to allocate sufficient memory");
        return false;
    }

    fJob = MakeSTEMScanJob(fGrid, fProbe, fPropagator, fDetector);
    fJob.slicesToPropagate = total;
    // Lists the slices after which the intensities are recorded, so that one propagation to the
    // full depth serves all output thicknesses.
    fJob.outputAfter = STEMOutputSlices(mThicknessStart, mThicknessIncrement, mNumThicknesses, fDz, total);
    fJob.rings = rings;
    fJob.numRings = p.numDetectorRings;
    fJob.threads = mRunControl.threads;
    fJob.stop = mRunControl.stop;
    fJob.gratings.clear();
    for (const auto& potential : fPotentials) {
        // The job normally shares its arrays with fPotentials. When the inputs are to be shown
        // each array is copied first, so that ShowInputs still finds potentials after the
        // conversion.
        auto grating = p.showCalculationInputs ? std::make_shared<TArray>(*potential) : potential;
        fJob.gratings.push_back(grating);
    }
    if (mode != kSTEMProbePropagation)
        ProgressMessage(TSTEMSimulationText::kTitle, "Calculating Phasegratings...");
    ConvertSlicesToPhaseGratings(fJob.gratings, sigma, fDz);
    return true;
}

namespace TSTEMSimulationHelpers {

// Takes the array by value and swaps it into the image, so a caller that moves its array in avoids
// a copy of the pixels.
TSTEMResultImage ResultImage(TArray array, const QString& name, double w, double h, float angle)
{
    TSTEMResultImage r;
    r.array.Swap(array);
    r.name = name;
    r.width = w;
    r.height = h;
    r.cellAngle = angle;
    return r;
}

// Picks the even elements of an interleaved complex array; the result has the same width and
// height.
TArray RealPart(const TArray& complex)
{
    TArray out(complex.Width(), complex.Height(), TArray::kReal);
    const size_t count = size_t(complex.Width()) * complex.Height();
    for (size_t i = 0; i < count; ++i)
        out.Data()[i] = complex.Data()[2 * i];
    return out;
}

// The inputs of a run instead of a scan.
void ShowInputs(const TSTEMGrid& g, const TArray& probe, const TArray& propagator, const TArray& detector,
                const std::vector<std::shared_ptr<TArray>>& potentials, float angle, bool reciprocal,
                TSTEMResult& result)
{
    TSTEMResultStack stack;
    stack.name = QStringLiteral("Calculated Potentials");
    for (const auto& p : potentials)
        stack.sections.push_back(ResultImage(RealPart(*p), QString(), g.a, g.b, angle));
    result.stacks.push_back(std::move(stack));
    // Probe and its rings span the probe window; the area scan gives detector and
    // propagator their reciprocal extent N dk (1/A), the line scan leaves them in pixels.
    std::vector<TSTEMInputImage> inputs = STEMInputImages(probe, propagator, detector, angle);
    for (size_t i = 0; i < inputs.size(); ++i) {
        // Entries 0 and 3 of the list are the ones in real space, so the order in which
        // STEMInputImages returns its images matters here. A window of 128 pixels at 0.2 A is 25.6
        // A wide.
        const bool window = i == 0 || i == 3;
        const double w = window ? g.N * g.sx : reciprocal ? g.N * g.dkx : 0.0;
        const double h = window ? g.N * g.sy : reciprocal ? g.N * g.dky : 0.0;
        TSTEMResultImage image = ResultImage(std::move(inputs[i].array), inputs[i].name, w, h, angle);
        image.unit = window ? 1 : 4;
        result.images.push_back(std::move(image));
    }
}

// The mean of the slice potentials with the line from (x0, y0) to (x1, y1)
// (fractions of the cell) marked (250) in steps of one mean pixel m, and the
// scan positions on it (160), so that the scanned line can be checked
// against the structure.
TArray LineScanAveragePotential(const TSTEMGrid& g, const std::vector<std::shared_ptr<TArray>>& potentials,
                                const std::vector<TSTEMPosition>& positions, double x0, double y0, double x1,
                                double y1, double m)
{
    TArray mean(g.Nx, g.Ny, TArray::kReal);
    const size_t count = size_t(g.Nx) * g.Ny;
    for (const auto& slice : potentials)
        for (size_t i = 0; i < count; ++i)
            mean.Data()[i] += slice->Data()[2 * i] / float(potentials.size());
    const double dx = (x1 - x0) * g.a, dy = (y1 - y0) * g.b;
    // The cross term is subtracted because y runs down while b runs up. With dx = dy = 10 A and
    // cosGamma = -0.5 the sum is 100 + 100 + 100, a length of 17.3 A. Rounding could push a tiny
    // sum below 0, hence the max before the root.
    const double length = std::sqrt(std::max(0.0, dx * dx + dy * dy - 2.0 * dx * dy * g.cosGamma));
    for (double along = 0.0; along <= length; along += m) {
        const double f = length > 0 ? along / length : 0.0;
        const int column = RoundToInt((x0 + f * (x1 - x0)) * g.Nx);
        const int down = RoundToInt((y0 + f * (y1 - y0)) * g.Ny);
        // Points that round onto the far edge, such as column Nx, are left out instead of being
        // wrapped to the opposite side.
        if (column >= 0 && column < g.Nx && down >= 0 && down < g.Ny)
            *mean.At(column, (g.Ny - down) % g.Ny) = 250.0f;
    }
    // Drawn after the line so that the positions overwrite its pixels and stay visible.
    for (const TSTEMPosition& q : positions)
        if (q.column >= 0 && q.column < g.Nx && q.row >= 0 && q.row < g.Ny)
            *mean.At(q.column, q.row) = 160.0f;
    return mean;
}

} // namespace TSTEMSimulationHelpers

// Computes one row of scan positions, either in a single call or, with mBatchLines, in batches of
// one position per thread so that a stop is noticed within the row. Ten positions on 4 threads go
// as 4, 4 and 2. Each position carries its own output indices, so splitting the row does not
// change where its values land. False means the row is not complete.
bool TSTEMSimulation::CalculateSTEMLine(const std::vector<TSTEMPosition>& positions, TSTEMScanOutput& out) const
{
    if (!mBatchLines)
        return CalculateSTEMPositions(fJob, positions, out);
    const size_t batch = size_t(fJob.threads > 0 ? fJob.threads : UsableThreadCount());
    for (size_t first = 0; first < positions.size(); first += batch) {
        if (mRunControl.stop && mRunControl.stop->load())
            return false;
        const std::vector<TSTEMPosition> part(positions.begin() + std::ptrdiff_t(first),
                                              positions.begin() + std::ptrdiff_t(std::min(positions.size(), first + batch)));
        if (!CalculateSTEMPositions(fJob, part, out))
            return false;
    }
    return true;
}

// Scans the area row by row and delivers either ring volumes or one image per thickness. A stop
// after the preparation still returns true, with the missing rows left at 0 and a note in the
// result; false is kept for failures before the first row.
bool TSTEMSimulation::CalculateConcurrentMultisliceSTEMImage(QString& error)
{
    using namespace TSTEMSimulationHelpers;
    if (!PrepareScan(kSTEMAreaScan, error))
        return false;
    TSTEMParameters& p = *mSTEMParameters;
    auto result = std::make_shared<TSTEMResult>();
    result->stacks = std::move(fPotentialStacks);
    result->images = std::move(fPotentialImages);
    const float angle = 180.0f - mSpecimen->GetCellAngle();
    if (p.showCalculationInputs) {
        ShowInputs(fGrid, fProbe, fPropagator, fDetector, fPotentials, angle, true, *result);
        mSTEMResult = result;
        return true;
    }
    // Drops only this list of pointers; the arrays live on as the job's gratings.
    fPotentials.clear();
    const TDoubleRect& r = p.scanArea;
    const int inc = p.scanIncrement;
    int c0 = 0, r0 = 0, nX = 0, nY = 0;
    const double kw = fRepeats.wide, kh = fRepeats.high;
    // Yields the first grid column c0 and first row r0, counted from the top, and the number of
    // positions across and down, which lie inc pixels apart.
    STEMAreaScanSize(fGrid.Nx, fGrid.Ny, r.left / kw, r.top / kh, r.right / kw, r.bottom / kh, inc, c0, r0, nX, nY);
    if (nX < 1 || nY < 1) {
        error = QStringLiteral("Improper Value for Scan Area");
        return false;
    }
    TSTEMScanOutput out;
    if (!AllocateSTEMScanOutput(fJob, nX, nY, out)) {
        error = QStringLiteral("Unable to allocate sufficient memory");
        return false;
    }
    // The line about to be computed (from 1), with the bar and the time left.
    const auto lineText = [nY](int line) {
        // After the last row the caller asks for line nY + 1; the min keeps the text at the last
        // line.
        return QString::asprintf("Calculating Line #%4d of %4d  ", std::min(line, nY), nY).toUtf8();
    };
    StartProgress(TSTEMSimulationText::kTitle, nY);
    AdvanceProgress(0, true, lineText(1).constData());
    const auto started = std::chrono::steady_clock::now();
    int lines = 0;
    for (int l = 0; l < nY; ++l) {
        if (mRunControl.stop && mRunControl.stop->load())
            break;
        // Rows count down the cell from its top edge; grid rows run up along b.
        const int row = ((fGrid.Ny - (r0 + l * inc)) % fGrid.Ny + fGrid.Ny) % fGrid.Ny;
        std::vector<TSTEMPosition> positions(static_cast<size_t>(nX));
        // Grid column and row say where the probe stands, i and l where its intensity goes in the
        // output.
        for (int i = 0; i < nX; ++i)
            positions[size_t(i)] = TSTEMPosition{c0 + i * inc, row, i, l};
        // Leaves the loop instead of the method, so that the finished rows are still delivered.
        // The interrupted row is not counted, and the note below relies on that count.
        if (!CalculateSTEMLine(positions, out))
            break;
        ++lines;
        AdvanceProgress(1, true, lineText(lines + 1).constData());
        Log(QString::asprintf("Computed %d of %d lines", lines, nY));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The volumes hold intensities of the configuration-averaged potentials:
    // already fractions of the probe, so they are not divided again by the
    // number of configurations.
    ProgressMessage(TSTEMSimulationText::kOutputTitle, "Creating output images...");
    // fGrid.a spans the supercell, so it is divided by the repeats again: with a = 12 A and 3
    // repeats, half of the user's cell is 2 A.
    const double w = (r.right - r.left) * fGrid.a / kw, h = (r.bottom - r.top) * fGrid.b / kh;
    if (fJob.rings) {
        // The rings go to the output window, which sums them between two detector angles.
        auto rings = std::make_shared<TSTEMRingVolumes>();
        rings->nX = nX;
        rings->nY = nY;
        rings->rings = fJob.numRings;
        rings->width = w;
        rings->height = h;
        rings->cellAngle = angle;
        rings->ringWidth = std::min(fGrid.dkx, fGrid.dky);
        rings->wavelength = p.microscope.wavelength;
        rings->innerAperture = p.innerAperture;
        rings->outerAperture = p.outerAperture;
        rings->pointSpreadFunction = p.pointSpreadFunction;
        rings->oversample = p.oversampleImage ? std::max(1, p.oversampleValue) : 1;
        rings->adjustAngle = p.adjustAngle;
        rings->cellsWide = std::max(1, p.numCellsWide);
        rings->cellsHigh = std::max(1, p.numCellsHigh);
        // Must run before the volumes are moved out below, since it takes the number of
        // thicknesses from out.values.
        for (size_t k = 0; k < out.values.size(); ++k)
            rings->thicknesses.push_back(mThicknessStart + float(k) * mThicknessIncrement);
        rings->volumes = std::move(out.values);
        rings->spectrum.Swap(fSpectrum);
        // dkx belongs to the probe window of N pixels, the spectrum to the whole grid of Nx
        // pixels. With dkx = 0.04, N = 128 and Nx = 256 the spectrum's step is 0.02 1/A.
        rings->spectrumDk = fGrid.dkx * fGrid.N / fGrid.Nx;
        rings->spectrumDkB = fGrid.dky * fGrid.N / fGrid.Ny;
        result->rings = rings;
        ProgressMessage(TSTEMSimulationText::kOutputTitle, "Setting up Output Window...");
    }
    // For an angle-resolved scan out.values was moved into the rings and is empty here, so these
    // images are made only with the fixed detector.
    for (size_t k = 0; k < out.values.size(); ++k) {
        const float t = mThicknessStart + float(k) * mThicknessIncrement;
        TArray image(nX, nY, TArray::kReal);
        std::copy_n(out.values[k].data(), size_t(nX) * nY, image.Data());
        result->images.push_back(ResultImage(std::move(image),
                                             QString::asprintf("STEM Image # %d at thickness %.1f ", int(k) + 1, t),
                                             w, h, angle));
        // The image's pixels are inc grid pixels apart, so the blur is given the spacing of the
        // scan, not of the grid: 0.05 A with an increment of 4 is 0.2 A.
        ApplySTEMSourceSize(result->images.back().array, fGrid.sx * inc, fGrid.sy * inc, angle, p.pointSpreadFunction);
        if (p.oversampleImage && p.oversampleValue > 1)
            result->images.back().oversample = p.oversampleValue;
        result->images.back().areaScan = true;
        result->images.back().adjustAngle = p.adjustAngle;
    }
    if (lines < nY)
        result->note = QString::asprintf("The scan was stopped after %d of %d lines: the rest of each image is 0",
                                         lines, nY);
    Log(QStringLiteral("\n// //////////////////////////////////////////////////////////////// "));
    Log(QString::asprintf("Elapsed Time for STEM Calculation  %f seconds", seconds));
    Log(QStringLiteral("// //////////////////////////////////////////////////////////////// "));
    mSTEMResult = result;
    return true;
}

// Scans equally spaced positions along a line and delivers one profile per thickness, or the
// inputs with the line drawn on the mean potential. All positions go to the job in a single call.
// If that call does not complete, the profiles are still delivered with a note and the method
// returns true.
bool TSTEMSimulation::CalculateConcurrentMultisliceLineScanSTEMImage(QString& error)
{
    using namespace TSTEMSimulationHelpers;
    if (!PrepareScan(kSTEMLineScan, error))
        return false;
    TSTEMParameters& p = *mSTEMParameters;
    auto result = std::make_shared<TSTEMResult>();
    result->stacks = std::move(fPotentialStacks);
    result->images = std::move(fPotentialImages);
    // Fractions of the user's cell, one cell of a supercell that holds the probe window.
    const double kw = fRepeats.wide, kh = fRepeats.high;
    const double x0 = p.lineStart.x / kw, y0 = p.lineStart.y / kh;
    // The end is pulled in to 0.999 of its fraction, so a line drawn to the edge at 1.0 stops just
    // short of it.
    const double x1 = 0.999 * p.lineEnd.x / kw, y1 = 0.999 * p.lineEnd.y / kh;
    const double dx = (x1 - x0) * fGrid.a, dy = (y1 - y0) * fGrid.b;
    // y runs down the cell, b up: the two edges meet at 180 - gamma.
    const double L = std::sqrt(std::max(0.0, dx * dx + dy * dy - 2.0 * dx * dy * fGrid.cosGamma));
    const double m = 0.5 * (fGrid.sx + fGrid.sy);
    // P counts the whole pixels along the line and nP the positions every scanIncrement pixels,
    // rounded up. With L = 10 A, m = 0.25 A and an increment of 16, P is 40 and nP is 3, at
    // fractions 0, 0.4 and 0.8. The end of the line itself is not reached, because j *
    // scanIncrement stays below P.
    const int P = int(L / m);
    if (P < 1) {
        error = QStringLiteral("Improper Value for Line Scan: the line is shorter than one pixel");
        return false;
    }
    const int nP = (P + p.scanIncrement - 1) / p.scanIncrement;
    std::vector<TSTEMPosition> positions;
    for (int j = 0; j < nP; ++j) {
        const double f = double(j) * p.scanIncrement / P;
        const int column = RoundToInt((x0 + f * (x1 - x0)) * fGrid.Nx);
        const int down = RoundToInt((y0 + f * (y1 - y0)) * fGrid.Ny);
        positions.push_back(TSTEMPosition{column, ((fGrid.Ny - down) % fGrid.Ny + fGrid.Ny) % fGrid.Ny, j, 0});
    }
    if (p.showCalculationInputs) {
        // The grid is the area scan's: its images carry the same (unflipped) angle.
        const float angle = 180.0f - mSpecimen->GetCellAngle();
        ShowInputs(fGrid, fProbe, fPropagator, fDetector, fPotentials, angle, false, *result);
        // This shorter end affects only the drawn marker line; the positions marked on it were
        // computed with the 0.999 end above.
        const double ex = 0.99 * p.lineEnd.x / kw, ey = 0.99 * p.lineEnd.y / kh;
        result->images.push_back(ResultImage(LineScanAveragePotential(fGrid, fPotentials, positions, x0, y0, ex, ey, m),
                                             QStringLiteral("Average Potential"), fGrid.a, fGrid.b, angle));
        mSTEMResult = result;
        return true;
    }
    fPotentials.clear();
    TSTEMScanOutput out;
    if (!AllocateSTEMScanOutput(fJob, nP, 1, out)) {
        error = QStringLiteral("Unable to allocate sufficient memory");
        return false;
    }
    const QByteArray calculating = QString::asprintf("Calculating Intensities for %d Positions...", nP).toUtf8();
    ProgressMessage(TSTEMSimulationText::kTitle, calculating.constData());
    Log(QString::fromUtf8(calculating));
    const bool complete = CalculateSTEMPositions(fJob, positions, out);
    const QByteArray finished = QString::asprintf("Finished Calculating Intensities for %d Positions", nP).toUtf8();
    ProgressMessage(TSTEMSimulationText::kTitle, finished.constData());
    Log(QString::fromUtf8(finished));
    ProgressMessage(TSTEMSimulationText::kOutputTitle, "Creating output images...");
    for (size_t k = 0; k < out.values.size(); ++k) {
        const float t = mThicknessStart + float(k) * mThicknessIncrement;
        TArray profile(nP, 1, TArray::kReal);
        std::copy_n(out.values[k].data(), size_t(nP), profile.Data());
        // One step along the line is scanIncrement * L / P, and the profile is nP such steps long.
        // In the example above that is 4 A per step and 12 A for 3 points, since each point counts
        // as a full pixel.
        result->images.push_back(ResultImage(std::move(profile),
                                             QString::asprintf("STEM Line Scan # %d at thickness %.1f ", int(k) + 1, t),
                                             nP * p.scanIncrement * L / P, 0, 90.0f));
        // The profile is a single row at a right angle, so the real spacing goes in as x and the
        // spacing across is just 1.
        ApplySTEMSourceSize(result->images.back().array, p.scanIncrement * L / P, 1.0, 90.0, p.pointSpreadFunction);
        if (p.oversampleImage && p.oversampleValue > 1)
            result->images.back().oversample = p.oversampleValue;
    }
    if (!complete)
        result->note = QStringLiteral("The line scan was stopped: positions not computed are 0");
    mSTEMResult = result;
    return true;
}

// Follows one probe through the specimen and keeps the complex wave after each slice as a volume.
// The position is a fraction of the user's cell, given by lineStart; lineEnd is not used.
bool TSTEMSimulation::CalculateConcurrentMultisliceSTEMProbePropagation(QString& error)
{
    if (!PrepareScan(kSTEMProbePropagation, error))
        return false;
    TSTEMParameters& p = *mSTEMParameters;
    fPotentials.clear();
    // The pixel the position falls in (truncated, not rounded).
    const int column = int(p.lineStart.x / fRepeats.wide * fGrid.Nx);
    const int down = int(p.lineStart.y / fRepeats.high * fGrid.Ny);
    // Flips from counting down the cell to grid rows that run up along b; the top edge, down = 0,
    // maps to row 0.
    const int row = ((fGrid.Ny - down) % fGrid.Ny + fGrid.Ny) % fGrid.Ny;
    const int slices = fJob.slicesToPropagate;
    TSTEMProbePropagation run;
    const bool complete = PropagateSTEMProbe(fJob, column, row, slices, run, [this, slices](int slice) {
        Log(QString::asprintf("Calc. Slice # %d of %d", slice + 1, slices));
    });
    // A failure is reported through run.error and ends the method; a stop leaves it empty and is
    // handled below through complete.
    if (!run.error.isEmpty()) {
        error = run.error;
        return false;
    }
    auto result = std::make_shared<TSTEMResult>();
    // The complex wave after each slice, the probe window about the position.
    const int done = run.done;
    TSTEMResultVolume volume;
    volume.name = QStringLiteral("Probe Propagation 3D");
    volume.width = fGrid.N * fGrid.sx;
    volume.height = fGrid.N * fGrid.sy;
    // Uses the slices actually done, so the depth matches the sections that were computed.
    volume.depth = double(done) * fDz;
    volume.cellAngle = 90.0f;
    volume.voxels = std::move(run.volume);
    // A stop leaves no volume.
    if (complete && done > 0)
        result->volumes.push_back(std::move(volume));
    else
        result->note = QString::asprintf("The propagation was stopped after %d slices", done);
    mSTEMResult = result;
    // Only a stop before the first finished slice counts as failure. Cancelled is evaluated first,
    // so after a later stop the method returns true although error already holds the cancel text.
    return !Cancelled(error) || done > 0;
}

// Shows the four detector segments for the current settings without calculating potentials or
// scanning. It goes through the same model, check and repeats as PrepareScan, so the segments are
// made for the grid a scan would get from these settings.
bool TSTEMSimulation::ShowDetectorSegments(QString& error)
{
    if (!mSpecimen || !mSTEMParameters) {
        error = QStringLiteral("There is no specimen to scan");
        return false;
    }
    TSTEMParameters& p = *mSTEMParameters;
    TPotentialModel model = MakePotentialModel(*mSpecimen, &p.microscope);
    if (p.extendSpecimen)
        model = ExtendPotentialModel(model, p.extendCellsWide, p.extendCellsHigh);
    if (!CheckSTEMParameters(p, model.a, model.b, error))
        return false;
    fRepeats = STEMRepeatsForProbeWindow(p, model.a, model.b);
    // The detector needs only the size of the supercell, so the edges are multiplied by the
    // repeats and the atoms are left as they are.
    if (!SetUpSTEMGrid(p, model.a * fRepeats.wide, model.b * fRepeats.high, mSpecimen->GetCellAngle(), fGrid, error))
        return false;
    // The oblique grid serves scans of the whole cell other than line scans.
    const TDoubleRect& area = p.scanArea;
    // This value outlasts the call: CalculateSTEMProbe reads it for its preview until this method
    // or PrepareScan, which sets it to true, writes it again.
    UseObliqueGrid = p.scanMode != kSTEMLineScan && area.top == 0.0 && area.left == 0.0 && area.bottom == 1.0 &&
                     area.right == 1.0;
    float lambda = 0, sigma = 0;
    ElectronWavelengthAndSigma(p.microscope.voltage, &lambda, &sigma);
    std::vector<TArray> segments = MakeDetectorSegments(p, fGrid, lambda, UseObliqueGrid);
    auto result = std::make_shared<TSTEMResult>();
    const double extent = fGrid.N * std::min(fGrid.dkx, fGrid.dky);
    // The loop takes exactly four segments, so MakeDetectorSegments must return at least that
    // many.
    for (int s = 0; s < 4; ++s) {
        TSTEMResultImage image;
        image.array.Swap(segments[size_t(s)]);
        image.name = QString::asprintf("Detector Segment %d", s + 1);
        image.width = image.height = extent;
        result->images.push_back(std::move(image));
    }
    mSTEMResult = result;
    return true;
}

// Calculates a probe for display without needing a prepared scan. It works on a copy of the
// settings, so the derived width does not reach the caller's record: 128 points of 0.2 A give a
// window of 25.6 A. The radial form takes neither the cell angle nor the oblique-grid flag.
bool TSTEMSimulation::CalculateSTEMProbe(const TSTEMParameters& settings, double gammaDegrees, bool radial,
                                         TArray& probe, QString& error)
{
    // The window is samplingPoints pixels of probeSampling, whatever width a last run derived.
    TSTEMParameters p = settings;
    const double window = p.samplingPoints * double(p.probeSampling);
    p.probeWidth = float(window);
    if (radial)
        return CalculateRadialSTEMProbe(p, probe, error);
    return CalculatePreviewSTEMProbe(p, gammaDegrees, UseObliqueGrid.load(), probe, error);
}

bool TSTEMSimulation::RunScan(QString& error)
{
    // Missing settings are mapped to -1, which matches no mode and ends in the same error as an
    // unknown one.
    switch (mSTEMParameters ? mSTEMParameters->scanMode : -1) {
    case kSTEMAreaScan: return CalculateConcurrentMultisliceSTEMImage(error);
    case kSTEMLineScan: return CalculateConcurrentMultisliceLineScanSTEMImage(error);
    case kSTEMProbePropagation: return CalculateConcurrentMultisliceSTEMProbePropagation(error);
    default: error = QStringLiteral("Improper Value for Scan Mode"); return false;
    }
}
