// The multislice run of a simulation: potentials of one cell, propagation
// through the output thicknesses, exit waves into ".mout".
#include <algorithm>
#include <cmath>
#include <new>

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QtEndian>

#include "core/Matrix4.h"
#include "core/Rounding.h"
#include "core/platform/ParallelBlocks.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/Multislice.h"
#include "simulation/engine/MultislicePrintout.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/ZoneAxisCell.h"
#include "stack/TArray3D.h"

namespace TSimulationMultisliceHelpers {

// Whole slices of a thickness, at least one.
int SlicesFor(float thickness, float sliceThickness)
{
    // Callers check that the slice thickness is positive before they come here, as nothing guards
    // the division. With slices of 2 A, 21 A gives 10.5 before rounding, 20.4 A gives 10, and 0.4
    // A rounds to 0 and is lifted to 1.
    return std::max(1, RoundToInt(double(thickness) / double(sliceThickness)));
}

// Reads four floats from the start of the buffer; for complex data these are the real and
// imaginary parts of the first two samples.
QString Samples(const float* d)
{
    return QString::asprintf("%f %f %f %f", double(d[0]), double(d[1]), double(d[2]), double(d[3]));
}

} // namespace TSimulationMultisliceHelpers

// Gathers the run's numbers in one plain struct. Without a specimen or microscope the matching
// fields keep the defaults of TMultisliceSetup, so the methods here that propagate a wave refuse
// to start without a microscope. The tilt is the pair of indices that SetBeamTilt stores in
// mLaueCircle.
TMultisliceSetup TSimulation::MultisliceSetup() const
{
    TMultisliceSetup s;
    s.width = mSamplingWidth;
    s.height = mSamplingHeight;
    s.gMax = mGMax;
    s.sliceThickness = mSliceThickness;
    s.tiltH = mLaueCircle[0];
    s.tiltK = mLaueCircle[1];
    if (mSpecimen) {
        s.aStar = mSpecimen->aStar;
        s.bStar = mSpecimen->bStar;
        s.cosGammaStar = mSpecimen->cosGammaStar;
        s.absorption = mSpecimen->absorption;
    }
    if (mMicroscope) {
        // One formula for lambda and sigma everywhere (the microscope's SetVoltage).
        float lambda = 0, sigma = 0;
        ElectronWavelengthAndSigma(mMicroscope->voltage, &lambda, &sigma);
        s.wavelength = lambda;
        s.sigma = sigma;
    }
    return s;
}

namespace {
// Writes a result file with a single item. The header takes its size and kind from the item
// itself, and the && skips the append when the file could not be created, so error keeps the first
// reason.
bool ReplaceResultFile(const TSimulation& sim, const QString& suffix, const TArray& item, QString& error)
{
    QFile file(sim.ResultFilePath(suffix));
    return CreateResultFile(file, sim.ResultHeader(item.Width(), item.Height(), item.IsComplex()), error) &&
           AppendResultItem(file, item, error);
}
} // namespace

bool TSimulation::SetExitWave(const TArray& wave, QString& error)
{
    return ReplaceResultFile(*this, QStringLiteral(".mout"), wave, error);
}

bool TSimulation::SetPotential(const TArray& potential, QString& error)
{
    // Held slices would win over the file in CellPotentials.
    mPotentials = TPotentialResult{};
    return ReplaceResultFile(*this, QStringLiteral(".pout"), potential, error);
}

// Potentials held in memory come first, then the ".pout" file. On failure, opened tells the two
// cases apart: false when the file could not be opened, true when it opened but a slice could not
// be read or there was none. After a read error slices may still hold the items read before it, so
// callers must go by the return value.
bool TSimulation::CellPotentials(std::vector<std::shared_ptr<const TArray>>& slices, QString& error, bool* opened)
{
    slices.clear();
    if (opened)
        *opened = true;
    if (!mPotentials.slices.empty()) {
        // Copies shared pointers, not samples: the caller's list and mPotentials share the same
        // read-only arrays, which stay alive even if mPotentials is reset meanwhile.
        slices = mPotentials.slices;
        return true;
    }
    TResultFileReader reader;
    // A headerless file holds complex slices, as the potentials are written.
    if (!reader.Open(ResultFilePath(QStringLiteral(".pout")), ResultExpectation(), true, error)) {
        if (opened)
            *opened = false;
        return false;
    }
    for (int i = 0; i < reader.ItemCount(); ++i) {
        // A placeholder for ReadItem to fill; its size of one sample has no meaning.
        TArray slice(1, 1, TArray::kReal);
        if (!reader.ReadItem(i, slice, error))
            return false;
        // SetPotential stores a real array as real, so a file may hold real slices; the list built
        // here is complex in either case.
        slice.ToComplex();
        slices.push_back(std::make_shared<const TArray>(std::move(slice)));
    }
    if (slices.empty()) {
        error = QStringLiteral("The potential file holds no slice");
        return false;
    }
    return true;
}

bool TSimulation::ComputeExitWave(float thickness, TArray& wave, QString& error)
{
    std::vector<std::shared_ptr<const TArray>> slices;
    // The microscope is tested first, so no potential file is read for a run that cannot start.
    // CellPotentials has already set its own message, which is why only the missing microscope
    // gets one here.
    if (!mMicroscope || !CellPotentials(slices, error)) {
        if (!mMicroscope)
            error = QStringLiteral("The simulation has no microscope");
        return false;
    }
    TMultisliceControl control{mRunControl.threads, mRunControl.stop, ProgressReporter("Calculating Exit Wave Functions")};
    // Held in memory: no slice below half a slice, the incident wave itself.
    return RunMultislice(MultisliceSetup(), slices, std::max(0, RoundToInt(double(thickness) / double(mSliceThickness))),
                         wave, control, error);
}

bool TSimulation::ComputeExitWaves(QString& error)
{
    // Filled in bands of rows on the run's threads: a first run's new buffer
    // is paged in by all of them, not by this thread alone.
    TArray plane = TArray::Uninitialised(mSamplingWidth, mSamplingHeight, true);
    constexpr int kBandRows = 32;
    const std::size_t rowFloats = 2 * std::size_t(mSamplingWidth);
    // Rounds up so that a last, shorter band is counted: 100 rows give (100 + 31) / 32 = 4 bands,
    // the last one covering rows 96 to 99. The buffer starts uninitialised, so the bands together
    // must cover each row.
    const int height = mSamplingHeight, bands = (height + kBandRows - 1) / kBandRows;
    float* data = plane.Data();
    // Without a buffer there are zero bands, and the lambda that writes through data does not run.
    RunParallelBlocks(data ? bands : 0, mRunControl.threads, [&](int band) {
        const int first = band * kBandRows, end = std::min(height, first + kBandRows);
        for (std::size_t i = std::size_t(first) * rowFloats; i < std::size_t(end) * rowFloats; i += 2) {
            // Each sample becomes 1 + 0i, a plane wave of intensity 1. The total intensity in the
            // printout is a percentage of exactly this.
            data[i] = 1.0f;
            data[i + 1] = 0.0f;
        }
    });
    // Moving picks the overload that propagates in place, which spares a second full-size wave.
    return ComputeExitWavesFrom(std::move(plane), error);
}

// Reads one complex wave of the current sampling, from a result file or from bare samples without
// a header. With a header, zone and size must match the simulation; without one, the only test is
// that enough bytes are there. Data after the first wave is ignored.
bool TSimulation::ReadStartingExitWave(const QString& path, TArray& wave, QString& error) const
{
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Failed to open the file ") + name;
        return false;
    }
    const TResultFileHeader h = DecodeResultHeader(file.read(kResultHeaderBytes));
    if (h.kind != TResultHeaderKind::kNone) {
        // Zones are compared as whole numbers, so fractions of mZoneAxis are cut off before the
        // test. Layered simulations skip it.
        const int zone[3] = {int(mZoneAxis[0]), int(mZoneAxis[1]), int(mZoneAxis[2])};
        if (!mLayered && (h.zone[0] != zone[0] || h.zone[1] != zone[1] || h.zone[2] != zone[2])) {
            error = QString::asprintf("The Zone [%d,%d,%d] in the input file does not match current ZONE [%d,%d,%d]: ",
                                      h.zone[0], h.zone[1], h.zone[2], zone[0], zone[1], zone[2]);
            return false;
        }
        if (h.width != mSamplingWidth || h.height != mSamplingHeight) {
            error = QString::asprintf("The Size (%d by %d) of input file does not match current Settings (%d,%d) : ",
                                      h.width, h.height, mSamplingWidth, mSamplingHeight);
            return false;
        }
    }
    // Eight bytes a sample, for two 4-byte floats. Widening the first factor keeps the product out
    // of int range: 20000 x 20000 samples need 3.2e9 bytes.
    const qint64 bytes = qint64(mSamplingWidth) * mSamplingHeight * 8;
    TArray out(mSamplingWidth, mSamplingHeight, TArray::kComplex);
    // Decoding the header has moved the read position, so the seek back to the first sample is
    // needed for files with and without a header.
    if (bytes <= 0 || !out.HasData() || !file.seek(h.Length()) ||
        file.read(reinterpret_cast<char*>(out.Data()), bytes) != bytes) {
        error = QStringLiteral("Failed to read the file %1").arg(path);
        return false;
    }
    // The samples are little-endian floats, as the result files hold them.
    if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
        auto* w = reinterpret_cast<quint32*>(out.Data());
        for (qint64 i = 0; i < bytes / 4; ++i)
            w[i] = qFromLittleEndian(w[i]);
    }
    // The samples were written through a raw pointer, which the array cannot notice, so whatever
    // it has cached must be dropped before use.
    out.ResetCaches();
    // The swap comes last, so the caller's wave is untouched on each failing path above.
    wave.Swap(out);
    return true;
}

bool TSimulation::ReadStartWave(const QString& path, TArray& wave, QString& error) const
{
    return ReadStartingExitWave(path, wave, error);
}

// Works on a copy, because the overload below overwrites the wave it is given.
bool TSimulation::ComputeExitWavesFrom(const TArray& incident, QString& error)
{
    return ComputeExitWavesFrom(TArray(incident), error);
}

// Runs the multislice and writes the ".mout" file. The wave is taken over and changed in place, so
// after a full run it holds the wave behind the last slice. All checks, the potentials and Prepare
// come before the file is created, so a failure there leaves the previous exit waves on disk.
bool TSimulation::ComputeExitWavesFrom(TArray&& incident, QString& error)
{
    if (incident.Width() != mSamplingWidth || incident.Height() != mSamplingHeight || !incident.IsComplex()) {
        error = QStringLiteral("The incident wave is not a complex wave of %1 x %2").arg(mSamplingWidth).arg(mSamplingHeight);
        return false;
    }
    using TSimulationMultisliceHelpers::SlicesFor;
    if (!mMicroscope) {
        error = QStringLiteral("The simulation has no microscope");
        return false;
    }
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(mSliceThickness > 0.0f)) {
        error = QStringLiteral("The slice thickness must be positive");
        return false;
    }
    std::vector<std::shared_ptr<const TArray>> slices;
    if (!CellPotentials(slices, error))
        return false;
    const TMultisliceSetup setup = MultisliceSetup();
    TMultisliceControl control{mRunControl.threads, mRunControl.stop, ProgressReporter("Calculating Exit Wave Functions")};
    TMultislice multislice;
    if (!multislice.Prepare(setup, slices, control, error))
        return false;
    // One record per output thickness, so record j is thickness j (the
    // readers of ".mout" count on it), also when two of them fall on one
    // slice. A thickness below half a slice still runs one slice.
    const std::vector<float> thicknesses = OutputThicknesses();
    // Parallel to thicknesses. With 2 A slices, outputs at 10, 10.5 and 20 A become slices 5, 5
    // and 10: slice 5 is then written twice.
    std::vector<int> outputSlice;
    for (float t : thicknesses)
        outputSlice.push_back(SlicesFor(t, mSliceThickness));
    // With no output thickness set, the run is one slice with one record; this also gives
    // max_element below a list that is not empty.
    if (outputSlice.empty())
        outputSlice.push_back(1);
    // The run ends at the deepest output, found by value and not by taking the last entry.
    const int total = *std::max_element(outputSlice.begin(), outputSlice.end());
    if (total > kMaxResultSlices) {
        error = QStringLiteral("%1 slices of %2 A are asked for; at most %3 are possible")
                    .arg(total)
                    .arg(double(mSliceThickness))
                    .arg(kMaxResultSlices);
        return false;
    }

    // With the report: the slices as they are passed, and "IDLE" when the run
    // is over (also when its file could not be made; not after a stop).
    const bool report = mWritePrintout && mRunControl.log;
    auto idle = [&] {
        if (report)
            mRunControl.log(QStringLiteral("IDLE"));
    };
    // The report's header comes first, also when the ".mout" cannot be made.
    TMultislicePrintout printout;
    if (mWritePrintout) {
        QString why;
        // The run goes on without its report; the reason is shown.
        if (!CreateMultislicePrintout(printout, why))
            ShowNote(why);
    }
    if (printout.IsOpen()) {
        TPrintoutSettings settings;
        settings.sliceLines = QString::asprintf("\n Slice thickness is : %f A", double(mSliceThickness));
        settings.outputThicknesses = int(thicknesses.size());
        settings.totalSlices = total;
        WritePrintoutSettings(printout, *this, settings);
    }
    QFile file(ResultFilePath(QStringLiteral(".mout")));
    const TResultFileHeader header = ResultHeader(mSamplingWidth, mSamplingHeight, true);
    if (!CreateResultFile(file, header, error)) {
        // The last run's ".aout" still matches its ".mout": no amplitudes replace it.
        idle();
        return false;
    }
    // A named alias for the argument, not a copy; Propagate changes it and the intensity sum reads
    // the result from it.
    TArray& wave = incident;
    if (report) {
        // The capture copies the earlier reporter before the assignment replaces it. Reading
        // control.progress inside the lambda would make it call itself.
        control.progress = [this, progress = control.progress](int done, int count) {
            mRunControl.log(QStringLiteral("MSLICE: slice #%1 of %2").arg(done).arg(count));
            if (progress)
                progress(done, count);
        };
    }
    if (printout.IsOpen() && multislice.SlicesPerCell() == 1) {
        printout.File(QStringLiteral("\nPhasegrating: ") + TSimulationMultisliceHelpers::Samples(multislice.Transmission(0).Data()));
        printout.File(QStringLiteral("\nPropagator: ") + TSimulationMultisliceHelpers::Samples(multislice.Propagator().Data()));
    }
    // Looks through the whole list without stopping at the first match, so outputs that share a
    // slice each get their record, while the printout gets one line for them. The thickness
    // printed is that of the slice: an output asked for at 10.5 A with 2 A slices shows as 10.00A.
    auto output = [&](int slice, const TArray& current, QString& message) {
        bool written = false;
        for (std::size_t j = 0; j < outputSlice.size(); ++j) {
            if (outputSlice[j] != slice)
                continue;
            if (!AppendResultItem(file, current, message))
                return false;
            written = true;
        }
        if (written && printout.IsOpen())
            printout.File(QString::asprintf("\nWavefunction(Thick=%.2fA): ", double(float(slice) * mSliceThickness)) +
                          TSimulationMultisliceHelpers::Samples(current.Data()) + QStringLiteral(" "));
        return true;
    };
    // Chosen reflections after every slice, for the Pendellösung plots.
    TBeamAmplitudeRecorder recorder;
    const bool record = mStoreAmplitudes && !mReflections.empty() && mSpecimen;
    if (record) {
        double toCell[4][4];
        InvertMatrix4(mSpecimen->hklTransform, toCell);
        recorder.Setup(mReflections, toCell, mSamplingWidth, mSamplingHeight, total);
        // The hook holds the recorder by reference, so the recorder must stay alive until
        // Propagate has returned.
        multislice.SetReciprocalHook([&recorder](int slice, const float* spectrum) { recorder.Record(slice, spectrum); });
    }
    // Uses the same list as the output lambda, so both agree on which slices are wanted.
    control.outputAt = [&outputSlice](int slice) {
        return std::find(outputSlice.begin(), outputSlice.end(), slice) != outputSlice.end();
    };
    const bool ok = multislice.Propagate(wave, total, output, control, error);
    // Closed before the result is looked at, so a failed or stopped run does not leave it open.
    // Such a run returns without touching mAmplitudes or mCalculationState.
    file.close();
    if (!ok)
        return false;
    if (printout.IsOpen()) {
        // Adds the squares of all real and imaginary parts. A unit plane wave on 256 x 256 samples
        // sums to 65536, which divided by the sample count gives 100 percent.
        double sum = 0;
        for (int i = 0; i < wave.FloatCount(); ++i)
            sum += double(wave.Data()[i]) * wave.Data()[i];
        printout.Both(QString::asprintf("\n\nTotal Intensity inside calculation aperture (%.2f 1A) at the end of the "
                                        "calculation : %7.4f Perc.",
                                        double(mGMax), 100.0 * sum / (double(mSamplingWidth) * mSamplingHeight)));
    }
    if (record) {
        mAmplitudes = NewAmplitudeRecord(total);
        mAmplitudes.entries = recorder.Entries();
        QString why;
        // The exit waves are good either way; a lost ".aout" is reported, the amplitudes kept.
        if (!WriteAmplitudeFile(why) && mRunControl.alert)
            mRunControl.alert(why);
    }
    idle();
    // Marks the exit waves as present and clears both image flags, since images made from the
    // previous waves no longer belong to them. Other state bits are kept.
    mCalculationState = static_cast<std::int16_t>((mCalculationState | kStateExitWaves) &
                                                  ~(kStateImages | kStateImagePlaneWaves));
    return true;
}

// Gives the wave after each slice as one section of a complex volume, cut to whole unit cells. On
// failure it returns null with the reason in error.
std::unique_ptr<TArray3D> TSimulation::PropagateWaveThroughThickness(float thickness, QString& error)
{
    using TSimulationMultisliceHelpers::SlicesFor;
    if (!mMicroscope || !(mSliceThickness > 0.0f)) {
        error = QStringLiteral("The simulation needs a microscope and a positive slice thickness");
        return nullptr;
    }
    // At least 1, as the remainder below would otherwise divide by zero.
    const int perCell = std::max(1, mThicknessSlices);
    int n = SlicesFor(thickness, mSliceThickness);
    // With 4 slices per cell, 23 slices are cut to 20, and 3 slices to 0, which is refused next.
    n -= n % perCell;
    // No volume holds zero sections: under one cell there is nothing to give.
    if (n < 1) {
        error = QStringLiteral("%1 A is thinner than one unit cell of %2 slices").arg(double(thickness)).arg(perCell);
        return nullptr;
    }
    std::vector<std::shared_ptr<const TArray>> slices;
    // Without potentials an all-zero volume would pass for a wave through vacuum: an error instead.
    if (!CellPotentials(slices, error))
        return nullptr;
    TMultisliceControl control{mRunControl.threads, mRunControl.stop, ProgressReporter("Propagating the Wave")};
    TMultislice multislice;
    if (!multislice.Prepare(MultisliceSetup(), slices, control, error))
        return nullptr;
    std::unique_ptr<TArray3D> volume;
    try {
        volume = std::make_unique<TArray3D>(mSamplingWidth, mSamplingHeight, n, TArray3D::kComplex);
    } catch (const std::bad_alloc&) {
        volume.reset();
    }
    // Covers both ways of running out of memory: a thrown bad_alloc and an object that has no
    // data.
    if (!volume || !volume->Data()) {
        error = QStringLiteral("Failed to allocate requested memory");
        return nullptr;
    }
    TArray wave(mSamplingWidth, mSamplingHeight, TArray::kComplex);
    wave = std::complex<float>(1.0f, 0.0f);
    const std::size_t floats = std::size_t(2) * std::size_t(mSamplingWidth) * std::size_t(mSamplingHeight);
    // Slices count from 1 and sections from 0. The samples have to be copied out, because the same
    // wave goes on to the next slice.
    auto keep = [&](int slice, const TArray& current, QString&) {
        std::copy(current.Data(), current.Data() + floats, volume->Section(slice - 1));
        return true;
    };
    if (!multislice.Propagate(wave, n, keep, control, error))
        return nullptr;
    return volume;
}
