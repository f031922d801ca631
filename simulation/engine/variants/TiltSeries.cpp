/*
 * Computes a series of results from one specimen cell turned through a range of angles: projected
 * potentials, exit waves, their amplitudes or phases, TEM images or STEM images. PrepareTiltSeries
 * comes first when the series has a zone axis of its own; it leaves a specimen cut along that zone
 * in the run, which CalculateTiltSeries then checks and uses. The tilts are computed in rounds on
 * parallel workers, each from its own turned copy of the atom model. After each round the calling
 * thread takes the results in tilt order and puts them into one .mrc file, numbered .raw files or
 * an in-memory stack. The free functions at the top do the counting, turning and pixel encoding
 * for this.
 */
#include "simulation/engine/variants/TiltSeries.h"

#include <iterator>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <cstring>
#include <limits>

#include "core/Rounding.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "microscope/TMicroscope.h"
#include "microscope/TiltSeriesSettings.h"
#include "simulation/engine/LensModel.h"
#include "simulation/engine/Multislice.h"
#include "core/platform/ParallelBlocks.h"
#include "simulation/engine/PotentialDriver.h"
#include "simulation/engine/SimulationImaging.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/variants/SimulationPhasePlate.h"
#include "simulation/engine/variants/VariantRun.h"
#include "stack/TMRCHeader.h"
#include "simulation/stemcbed/STEMInputImages.h"
#include "simulation/stemcbed/STEMTiltScan.h"
#include "simulation/stemcbed/TSTEMParameters.h"

namespace TSimulationHelpers {
float SnapAngle(double radians);  // degrees, 90 and 120 within 0.001 exact
} // namespace TSimulationHelpers

namespace tilt_series {

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, so a count does not
// depend on the direction of the range.
int RoundAway(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// Appends one value in little-endian order, whatever the byte order of the host. The caller names
// T explicitly, since the argument is a double in every case.
template <typename T>
void Put(QByteArray& out, double v)
{
    // Integers are cut toward zero and held to the range of T: for int8, 200.7 becomes 127 and
    // -3.9 becomes -3. NaN and infinities become 0. The clamp has to come before the cast, because
    // converting an out-of-range double to an integer is undefined.
    if constexpr (std::numeric_limits<T>::is_integer) {
        const double t = std::isfinite(v) ? std::clamp(std::trunc(v), double(std::numeric_limits<T>::lowest()),
                                                       double(std::numeric_limits<T>::max()))
                                          : 0.0;
        T x = T(t);
        // A single byte has no byte order to convert.
        if constexpr (sizeof(T) > 1)
            x = qToLittleEndian(x);
        out.append(reinterpret_cast<const char*>(&x), sizeof(T));
    } else {
        // A T that is not an integer is written as a 4-byte float, even if T were double;
        // EncodePixels therefore writes its 64-bit values itself.
        const float f = float(v);
        quint32 bits;
        std::memcpy(&bits, &f, 4);
        bits = qToLittleEndian(bits);
        out.append(reinterpret_cast<const char*>(&bits), 4);
    }
}

} // namespace tilt_series

// Counts the steps from start toward end, so the end angle itself is not a tilt: -60 to 60 by 2
// gives 60 tilts, the last at 58. The sign of the step does not matter. A range shorter than half
// a step gives 0.
int TiltSeriesCount(float start, float end, float step)
{
    // Start = end asks for the one tilt at that angle.
    if (end == start)
        return 1;
    // Avoids the division by zero; CalculateTiltSeries turns a count of 0 into an error.
    if (step == 0.0f)
        return 0;
    return std::abs(tilt_series::RoundAway((double(end) - start) / step));
}

// Counts both ends, unlike the tilts: -400 to -800 by -100 gives 4 + 1 = 5 values. An increment
// that points away from the end still gives 1, as with 0 to 100 by -50, where -2 + 1 is raised to
// 1.
int TiltSeriesFocusCount(float start, float end, float increment)
{
    if (increment == 0.0f)
        return 1;
    return std::max(1, tilt_series::RoundAway((double(end) - start) / increment) + 1);
}

// Turns the atoms about the centre of the cell, around x for axis 0 and y for axis 1; another axis
// leaves the model as it is. Fractions are scaled to lengths before the turn, since the edges can
// differ. With a = 10 and c = 20, an atom at x = 0.5, z = 0.75 lies 5 above the centre; 90 degrees
// about y takes it to x = 0, z = 0.5.
void RotateModelAtoms(TPotentialModel& model, float angleDegrees, int axis)
{
    if (angleDegrees == 0.0f || (axis != 0 && axis != 1))
        return;
    const double r = double(angleDegrees) * 3.14159265358979323846 / 180.0;
    const double c = std::cos(r), s = std::sin(r);
    const double L[3] = {model.a, model.b, model.c};
    for (TPotentialAtom& atom : model.atoms) {
        const double p[3] = {(atom.x - 0.5) * L[0], (atom.y - 0.5) * L[1], (atom.z - 0.5) * L[2]};
        double q[3];
        if (axis == 0) {
            q[0] = p[0];
            q[1] = c * p[1] + s * p[2];
            q[2] = -s * p[1] + c * p[2];
        } else {
            q[0] = c * p[0] - s * p[2];
            q[1] = p[1];
            q[2] = s * p[0] + c * p[2];
        }
        // The x and y fractions may leave the range 0 to 1 here; z alone is passed through
        // FractionalPart.
        atom.x = q[0] / L[0] + 0.5;
        atom.y = q[1] / L[1] + 0.5;
        atom.z = FractionalPart(q[2] / L[2] + 0.5);
    }
}

// Gives the mode number of the MRC header: 0 for 8-bit, 1 for signed and 6 for unsigned 16-bit
// integers, 2 for floats, 4 for complex floats. Complex waves (kind 1) and phases (kind 3)
// override the chosen data type. 32-bit integers and doubles fall to mode 2 and are stored as
// floats.
int TiltSeriesMRCMode(int dataType, int kind)
{
    if (kind == 1)
        return 4;
    if (kind == 3)
        return 2;
    switch (dataType) {
    case kPixelInt8: case kPixelUInt8: return 0;
    case kPixelInt16: return 1;
    case kPixelUInt16: return 6;
    default: return 2;
    }
}

// Raw files keep each listed type, including the 32-bit integers and doubles that the MRC mode
// turns into floats. Waves and phases are fixed here too, so phases in radians are not cut to
// whole numbers.
int TiltSeriesRawType(int dataType, int kind)
{
    if (kind == 1)
        return kPixelComplex32;
    if (kind == 3)
        return kPixelFloat32;
    switch (dataType) {
    case kPixelInt8: case kPixelUInt8: case kPixelInt16: case kPixelUInt16: case kPixelInt32: case kPixelUInt32:
    case kPixelFloat32: case kPixelFloat64:
        return dataType;
    default: return kPixelFloat32;
    }
}

// Writes the pixels without padding or header, in array order. CalculateTiltSeries relies on equal
// arrays giving equal byte counts when it places sections in the .mrc file.
QByteArray EncodePixels(const TArray& values, int pixelType)
{
    using namespace tilt_series;
    QByteArray out;
    const float* d = values.Data();
    const int n = values.Count();
    // Complex arrays ignore pixelType: each value becomes two floats, real then imaginary, 8 bytes
    // in all.
    if (values.IsComplex()) {
        for (int i = 0; i < 2 * n; ++i)
            Put<float>(out, d[i]);
        return out;
    }
    // Only a size hint: 8-bit data needs less, and 64-bit data makes the buffer grow.
    out.reserve(n * 4);
    for (int i = 0; i < n; ++i) {
        const double v = d[i];
        switch (pixelType) {
        case kPixelInt8: Put<std::int8_t>(out, v); break;
        case kPixelUInt8: Put<std::uint8_t>(out, v); break;
        case kPixelInt16: Put<std::int16_t>(out, v); break;
        case kPixelUInt16: Put<std::uint16_t>(out, v); break;
        case kPixelInt32: Put<std::int32_t>(out, v); break;
        case kPixelUInt32: Put<std::uint32_t>(out, v); break;
        case kPixelFloat64: {
            quint64 bits;
            std::memcpy(&bits, &v, 8);
            bits = qToLittleEndian(bits);
            out.append(reinterpret_cast<const char*>(&bits), 8);
            break;
        }
        // Takes kPixelFloat32 and any type not listed above.
        default: {
            float f = float(v);
            quint32 bits;
            std::memcpy(&bits, &f, 4);
            bits = qToLittleEndian(bits);
            out.append(reinterpret_cast<const char*>(&bits), 4);
        }
        }
    }
    return out;
}

namespace tilt_series {

// The results of one tilt, in file order.
struct TTiltResults {
    // One array per tilt, except for TEM images, where there is one per focus value in the order
    // of the lenses.
    std::vector<TArray> items;
    // Workers report failure through these two fields of their own slot; the calling thread reads
    // them after the round has ended.
    bool ok = true;
    QString error;
};

// Rows flipped so that the cell's y axis points up in the file.
TArray Flipped(const TArray& a)
{
    // The copy supplies the size and the real or complex kind; its rows are then overwritten from
    // the untouched source, so no row is read after being replaced.
    TArray out(a);
    const int w = a.Width(), h = a.Height(), f = a.IsComplex() ? 2 : 1;
    for (int y = 0; y < h; ++y)
        std::copy_n(a.Data() + std::size_t(h - 1 - y) * w * f, std::size_t(w) * f, out.Data() + std::size_t(y) * w * f);
    // The pixels were changed through the raw pointer, so values cached from the copied array must
    // be dropped.
    out.ResetCaches();
    return out;
}

} // namespace tilt_series

// Lengths do not count, only direction: [1,1,0] and [2,2,0] agree. The positive dot product
// rejects opposite directions and zero vectors, which the cross product alone would accept. The
// tolerance is scaled by both lengths, and a NaN fails the comparisons and gives false.
bool SameZoneDirection(const double a[3], const double b[3])
{
    const double cross[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    const double scale = std::sqrt((a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) * (b[0] * b[0] + b[1] * b[1] + b[2] * b[2]));
    return dot > 0.0 && std::fabs(cross[0]) + std::fabs(cross[1]) + std::fabs(cross[2]) <= 1e-9 * scale;
}

// Leaves run.tiltSpecimen empty when the simulation's own specimen already serves the zone. A
// missing specimen also returns true; CalculateTiltSeries reports that case itself.
bool TSimulation::PrepareTiltSeries(TVariantRun& run, QString& error)
{
    using namespace tilt_series;
    const double* zone = run.tilt.zoneAxis;
    // The earlier cut goes first, so that a failure below cannot leave a cell from another zone
    // behind.
    run.tiltSpecimen.reset();
    // The address of x is read as an array of three doubles, so x, y and z must stay adjacent in
    // the vector type.
    if (!mSpecimen || SameZoneDirection(zone, &mSpecimen->zoneAxis.x))
        return true;
    if (!std::isfinite(zone[0]) || !std::isfinite(zone[1]) || !std::isfinite(zone[2]) ||
        (zone[0] == 0 && zone[1] == 0 && zone[2] == 0)) {
        error = QStringLiteral("The zone axis of the tilt series must not be [0,0,0]");
        return false;
    }
    std::unique_ptr<TSpecimen> cut = SpecimenAlongZone(*mSpecimen, TVector{zone[0], zone[1], zone[2], 0.0}, error);
    if (!cut)
        return false;
    // A cut without a positive gMax of its own is sampled with the simulation's.
    float g = cut->gMax > 0.0f ? cut->gMax : mGMax;
    int w = 0, h = 0, d = 0;
    if (!ComputeSampling(*cut, g, w, h, d, error))
        return false;
    // The run takes ownership only after the sampling has succeeded. The zone is stored beside the
    // cell so that CalculateTiltSeries can tell whether the cut still matches the settings.
    run.tiltSpecimen = std::move(cut);
    std::copy_n(zone, 3, run.tiltSpecimenZone);
    return true;
}

namespace tilt_series {

// The cell as the dialog's arrows left it, then turned to tilt i: the same
// turn the stepwise rotation reaches, -(start + i step).
TPotentialModel TurnedModel(const TPotentialModel& cell, const TTiltSeriesSettings& s, int i, double step, int axis)
{
    // The shared cell is copied because several workers read it at the same time.
    TPotentialModel model = cell;
    // The turns must be applied in their recorded order, since rotations about different axes do
    // not commute.
    for (const TSpecimenTurn& turn : s.specimenTurns)
        RotateModelAtoms(model, turn.degrees, turn.axis);
    // Each angle is worked out from the start, so rounding does not build up along the series.
    // With start -60, step 2 and i = 5 the tilt is -50, and the atoms are turned by +50.
    RotateModelAtoms(model, float(-(double(s.startAngle) + i * step)), axis);
    return model;
}

// The inputs of a STEM tilt series instead of its images: each tilt's slice
// potentials, then the probe, detector and propagator the scans would use.
bool ShowSTEMTiltInputs(TVariantRun& run, const TSTEMTiltScan& scan, const TPotentialModel& cell, double step,
                        int axis, const std::atomic<bool>* stop, QString& error)
{
    const TTiltSeriesSettings& s = run.tilt;
    const int F = TiltSeriesCount(s.startAngle, s.endAngle, s.incrementAngle);
    for (int i = 0; i < F; ++i) {
        // Stacks of the tilts finished before a stop stay in run.output, and RunVariantCommand
        // still shows them.
        if (stop && stop->load()) {
            error = QStringLiteral("Calculation Canceled");
            return false;
        }
        const TPotentialModel model = TurnedModel(cell, s, i, step, axis);
        std::vector<TArray> slices;
        if (!scan.Potentials(model, slices, error))
            return false;
        TVariantStack stack;
        stack.name = QString::asprintf("Calculated Potentials tilt # %d", i);
        for (const TArray& slice : slices) {
            TVariantImage image;
            TArray flipped = Flipped(slice);
            // Swapping hands the pixels to the image without another copy.
            image.array.Swap(flipped);
            image.flipped = true;
            stack.images.push_back(std::move(image));
        }
        run.output.stacks.push_back(std::move(stack));
    }
    // Probe, propagator and detector do not depend on the tilt, so they are added once after all
    // the potentials.
    for (TSTEMInputImage& input : STEMInputImages(scan.Probe(), scan.Propagator(), scan.Detector(), 90.0f)) {
        TVariantImage image;
        image.array.Swap(input.array);
        image.name = input.name;
        image.cellImage = false;
        run.output.images.push_back(std::move(image));
    }
    return true;
}

} // namespace tilt_series

// Checks the settings, prepares what all tilts share, then alternates between a parallel round of
// computeTilt and writing that round in order. Returns false with an error on failure and also on
// a stop, but a stop keeps the results already written.
bool TSimulation::CalculateTiltSeries(TVariantRun& run, QString& error)
{
    using namespace tilt_series;
    const TTiltSeriesSettings& s = run.tilt;
    run.output.Clear();
    // 0 is the projected potential, 1 the complex exit wave, 2 its amplitude, 3 its phase, 4 TEM
    // images and 5 STEM images.
    const int kind = s.calculation;
    if (!mSpecimen || !mMicroscope || mSamplingWidth < 1 || mSamplingHeight < 1) {
        error = QStringLiteral("The simulation has no specimen, microscope or sampling");
        return false;
    }
    if (kind < 0 || kind > 5) {
        error = QStringLiteral("Unknown kind of tilt-series result %1").arg(kind);
        return false;
    }
    const int F = TiltSeriesCount(s.startAngle, s.endAngle, s.incrementAngle);
    if (F < 1) {
        error = QStringLiteral("The tilt series has no tilts: the angle step must not be 0 and the range not empty");
        return false;
    }
    // The output stays in the document's folder: the base name is a name, not a path.
    const QString base = QFileInfo(s.baseName).fileName();
    // A base name such as "a/b/" has no file part and is refused here, while "a/b/tilt" is reduced
    // to "tilt".
    if (base.isEmpty() || base == QLatin1String("..")) {
        error = QStringLiteral("The tilt series needs a base name for its files");
        return false;
    }
    const QString stem = QFileInfo(mDocumentPath).absolutePath() + QLatin1Char('/') + base;
    // The cell at zero tilt: the simulation's own, or the one cut along the record's zone.
    const TSpecimen* cellSpecimen = mSpecimen;
    // A zone other than the specimen's needs the cut made by PrepareTiltSeries, and one made for
    // exactly this zone; a leftover cut would give results for the wrong orientation.
    if (!SameZoneDirection(s.zoneAxis, &mSpecimen->zoneAxis.x)) {
        if (!run.tiltSpecimen || !SameZoneDirection(s.zoneAxis, run.tiltSpecimenZone)) {
            error = QStringLiteral("The specimen has not been cut along the zone axis [%1,%2,%3] of the tilt series")
                        .arg(s.zoneAxis[0])
                        .arg(s.zoneAxis[1])
                        .arg(s.zoneAxis[2]);
            return false;
        }
        cellSpecimen = run.tiltSpecimen.get();
    }
    const TSpecimen& spec = *cellSpecimen;
    // Only TEM images can have several focus values; every other kind gives one result per tilt.
    const int nFocus = kind == 4 && s.focusSeries ? TiltSeriesFocusCount(s.startFocus, s.endFocus, s.incrementFocus) : 1;
    // The simulation's sampling belongs to its own specimen, so a cut cell brings its own.
    int w = cellSpecimen == mSpecimen ? mSamplingWidth : spec.sampleWidth;
    int h = cellSpecimen == mSpecimen ? mSamplingHeight : spec.sampleHeight;
    const int S = s.subDivide ? std::max(1, s.numSlices) : 1;
    // Starts from the simulation's setup and replaces the fields that depend on the cell, which
    // may be the cut one.
    TMultisliceSetup setup = MultisliceSetup();
    setup.width = w;
    setup.height = h;
    setup.aStar = spec.aStar;
    setup.bStar = spec.bStar;
    setup.cosGammaStar = spec.cosGammaStar;
    setup.absorption = spec.absorption;
    setup.sliceThickness = spec.c / S;
    // With c = 20 and S = 4 a slice is 5 thick, so an end thickness of 100 takes 20 slices. A
    // thickness below half a slice still gets one.
    const int totalSlices = std::max(1, RoundToInt(double(mThicknessEnd) / setup.sliceThickness));
    // The direction comes from the range and not from the sign entered: 60 to -60 with an
    // increment of 2 steps by -2.
    const double step = std::abs(double(s.incrementAngle)) * (s.endAngle > s.startAngle ? 1.0 : -1.0);
    const int axis = s.rotateAboutX ? 0 : 1;
    // Every tilt turns a copy of the cell's model: the document's specimen and its slice
    // counts stay as the user set them, rather than left at the last tilt after the run.
    const TPotentialModel cell = MakePotentialModel(spec, mMicroscope);
    // STEM images: probe, propagator and detector once for the series from
    // the simulation's STEM settings (their defaults when it has none yet).
    TSTEMTiltScan stemScan;
    int stemOversample = 1;
    if (kind == 5) {
        TSTEMParameters stem = mSTEMParameters ? *mSTEMParameters : TSTEMParameters(this);
        if (!stemScan.Prepare(stem, cell, error))
            return false;
        if (stemScan.Repeats().Any() && mRunControl.log)
            mRunControl.log(STEMRepeatsNote(stemScan.Repeats(), stem, cell.a, cell.b));
        // Leaves before an output file is opened; the inputs go to run.output whatever output kind
        // is set.
        if (stem.showCalculationInputs)
            return ShowSTEMTiltInputs(run, stemScan, cell, step, axis, mRunControl.stop, error);
        // Each image oversampled as the area scan's are; the files hold the larger images.
        stemOversample = stem.oversampleImage ? std::max(1, stem.oversampleValue) : 1;
        // From here on w and h are the size of the finished STEM image, which the file header
        // uses. A scan of 64 by 64 with an oversampling of 2 gives 128 by 128, while a dimension
        // below 2 is not multiplied.
        w = stemScan.Width() < 2 ? stemScan.Width() : stemScan.Width() * stemOversample;
        h = stemScan.Height() < 2 ? stemScan.Height() : stemScan.Height() * stemOversample;
    }
    std::vector<TLensModel> lenses;
    // Lens k has the focus start + k times increment: -400 with -100 gives -600 for k = 2. Without
    // a focus series the one lens sits at the start focus.
    for (int k = 0; k < nFocus; ++k)
        lenses.push_back(LensModel(float(s.startFocus + k * double(s.incrementFocus)), &spec));
    const bool linear = mStrongCentralBeam;
    // An active phase plate, centred, goes into every image's spectrum; the workers only read it.
    const TPhasePlate* phasePlate = mMicroscope->phasePlate.get();
    const bool withPlate = kind == 4 && phasePlate && phasePlate->active;
    TArray plate(1, 1, TArray::kComplex);
    if (withPlate && !SimulationPhasePlate(w, h, spec.aStar, spec.bStar, spec.GetCellAngle(),
                                           *phasePlate, 0, 0, plate)) {
        error = QStringLiteral("Failed to allocate requested memory");
        return false;
    }

    // One tilt from scratch on the calling worker.
    // The tilts' slices and images are logged one line at a time.
    std::mutex logLock;
    const auto tiltLog = [&](const QString& line) {
        if (!mRunControl.log)
            return;
        const std::lock_guard<std::mutex> hold(logLock);
        mRunControl.log(line);
    };
    // Runs on several workers at once: it reads the shared setup and keeps its results and errors
    // in out, so anything added here that changes shared state needs a lock.
    auto computeTilt = [&](int i, TTiltResults& out) {
        const TPotentialModel model = TurnedModel(cell, s, i, step, axis);
        TPotentialRunControl serial;
        // The tilts already occupy the workers, so each potential is computed on a single thread.
        serial.threads = 1;
        serial.stop = mRunControl.stop;
        if (kind == 5) {
            // Intensities are fractions of the probe: integer files get k x + b, never a truncated fraction.
            TArray image(1, 1, TArray::kReal);
            {
                const std::lock_guard<std::recursive_mutex> hold(fProgressLock);
                SetProgressTitle(QString::asprintf("Calculating tilt #%d", i + 1).toUtf8().constData());
            }
            const int nY = stemScan.Height();
            const auto lineDone = [this, nY](int l) {
                // Line l is counted from 0 and has just ended, so the text names the next one, l +
                // 2 counted from 1. After the last line the minimum keeps it at nY.
                AdvanceProgress(1, true,
                                QString::asprintf("Calculating Line #%4d of %4d  ", std::min(l + 2, nY), nY)
                                    .toUtf8()
                                    .constData());
            };
            if (!stemScan.Image(model, mRunControl.stop, image, out.error, lineDone)) {
                out.ok = false;
                return;
            }
            if (stemOversample > 1) {
                TImage grown(image, 90.0f);
                grown.Oversample(stemOversample);
                TArray larger(*grown.GetArray());
                image.Swap(larger);
            }
            // The test looks at the data type alone, so the scaling also reaches images kept in
            // memory. With k = 10000 and b = 100 an intensity of 0.02 becomes 300.
            if (s.dataType != kPixelFloat32) {
                image *= s.kValue;
                image += s.bValue;
            }
            image.ResetCaches();
            out.items.push_back(Flipped(image));
            return;
        }
        // The potential of the whole cell is projected at once, without slices. Real and imaginary
        // parts alternate in the array, and only the real one at 2p is kept.
        if (kind == 0) {
            TArray v(w, h, TArray::kComplex);
            if (!CalculateProjectedPotential(model, v, serial, out.error)) {
                out.ok = false;
                return;
            }
            TArray real(w, h, TArray::kReal);
            for (int p = 0; p < w * h; ++p)
                real.Data()[p] = v.Data()[2 * p];
            real.ResetCaches();
            out.items.push_back(Flipped(real));
            return;
        }
        const auto lists = DistributeAtomsIntoSlices(model.atoms, model.c, S);
        std::vector<std::shared_ptr<const TArray>> slices;
        for (int j = 0; j < S; ++j) {
            TPotentialModel part = model;
            part.atoms = lists[std::size_t(j)];
            // Each slice keeps the lateral cell but holds only its own atoms, so its volume is the
            // matching share: 8000 with S = 4 gives 2000.
            part.volume = model.volume / S;
            auto slice = std::make_shared<TArray>(w, h, TArray::kComplex);
            if (!CalculateProjectedPotential(part, *slice, serial, out.error)) {
                out.ok = false;
                return;
            }
            slices.push_back(slice);
        }
        TMultisliceControl control{1, mRunControl.stop, {}};
        if (mRunControl.log)
            control.progress = [&tiltLog](int done, int total) {
                tiltLog(QString::asprintf("MSLICE: slice #%d of %d", done, total));
            };
        TArray wave(1, 1, TArray::kComplex);
        if (!RunMultislice(setup, slices, totalSlices, wave, control, out.error)) {
            out.ok = false;
            return;
        }
        // Multiplies first, then adds. Amplitudes and TEM images pass through this for every data
        // type, floats included; complex waves and phases keep their computed values.
        const float scale = s.kValue, offset = s.bValue;
        auto scaled = [&](TArray& a) {
            if (scale != 1.0f)
                a *= scale;
            if (offset != 0.0f)
                a += offset;
        };
        if (kind == 1) {
            out.items.push_back(Flipped(wave));
        } else if (kind == 2 || kind == 3) {
            TArray values(w, h, TArray::kReal);
            for (int p = 0; p < w * h; ++p) {
                const float re = wave.Data()[2 * p], im = wave.Data()[2 * p + 1];
                // The phase is in radians between -pi and pi and is not unwrapped.
                values.Data()[p] = kind == 2 ? std::sqrt(re * re + im * im) : std::atan2(im, re);
            }
            values.ResetCaches();
            if (kind == 2)
                scaled(values);
            out.items.push_back(Flipped(values));
        } else {
            // The transform is done in place, so the plate, which is sampled in reciprocal space,
            // can only be multiplied in afterwards. It must also come before the beams are
            // selected, or they would miss it.
            wave.FFT();
            if (withPlate)
                wave *= plate;
            TBeamList beams;
            // The beams are selected once, with the first lens, and serve every focus value; the
            // multislice run is not repeated for them.
            SelectBeams(wave, lenses.front(), beams);
            for (const TLensModel& lens : lenses) {
                tiltLog(QStringLiteral("Calculating Image..."));
                TArray image(1, 1, TArray::kReal);
                const bool ok = linear ? FormLinearImage(beams, lens, w, h, image)
                                       : FormNonLinearImage(beams, lens, w, h, image, 1, mRunControl.stop, out.error);
                if (!ok) {
                    out.ok = false;
                    return;
                }
                scaled(image);
                out.items.push_back(Flipped(image));
            }
        }
    };

    // Output.
    const int mode = TiltSeriesMRCMode(s.dataType, kind);
    const int rawType = TiltSeriesRawType(s.dataType, kind);
    // Has to agree with the mode in the header, since a reader derives the bytes per pixel from
    // it. Mode 0 covers both 8-bit types, and the chosen data type decides the sign.
    const int mrcType = kind == 1 ? kPixelComplex32 : mode == 0 ? (s.dataType == kPixelUInt8 ? kPixelUInt8 : kPixelInt8)
                        : mode == 1 ? kPixelInt16 : mode == 6 ? kPixelUInt16 : kPixelFloat32;
    // The cell the file's pixels span: the scanned area for STEM images.
    using TSimulationHelpers::SnapAngle;
    // For an oblique cell the edge is reduced by the sine of its angle: a = 10 with beta = 120
    // degrees gives about 8.66, and 90 degrees leaves it at 10.
    const float u = kind == 5 ? float(stemScan.ScannedWidth())
                              : float(spec.a) * std::sin(SnapAngle(spec.beta) * 3.14159265f / 180.0f);
    const float v = kind == 5 ? float(stemScan.ScannedHeight())
                              : float(spec.b) * std::sin(SnapAngle(spec.alpha) * 3.14159265f / 180.0f);
    QFile mrc(stem + QStringLiteral(".mrc"));
    TMRCHeader header;
    int written = 0;
    // The extremes start reversed, so the first pixel replaces both.
    double statLow = std::numeric_limits<double>::max(), statHigh = std::numeric_limits<double>::lowest(), statSum = 0;
    std::int64_t statCount = 0;
    // Opened before any tilt is computed, so that a path that cannot be written fails at once.
    if (s.outputKind == 0 && !mrc.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("Unable to open the file %1").arg(mrc.fileName());
        return false;
    }
    TVariantStack stack;
    static const char* const kStackNames[] = {"Calculated Potentials", "Calculated Complex Exit Waves",
                                              "Calculated Exit Wave Amplitudes", "Calculated Exit Wave Phases",
                                              "Calculated Images"};
    // STEM images (kind 5) make an unnamed stack of images named by their tilt.
    if (kind >= 0 && kind < int(std::size(kStackNames)))
        stack.name = QLatin1String(kStackNames[kind]);
    // Can be called repeatedly, since it rewrites the same 1024 bytes. It moves the file position,
    // which is why writeItem seeks before writing each section.
    auto writeHeader = [&](int sections) {
        header.SetSizes(w, h, sections);
        header.SetInt(3, mode);
        header.SetCell(u, v, float(sections) * float(spec.c));
        return mrc.seek(0) && mrc.write(reinterpret_cast<const char*>(header.FileBytes()), 1024) == 1024;
    };
    // Must be called from one thread and in tilt and focus order: the section's place in the .mrc
    // file follows from the running count and not from the tilt number.
    auto writeItem = [&](int tilt, int focus, TArray& item) -> bool {
        if (s.outputKind == 0) {
            // Statistics over every section written; the header is rewritten with them at the end.
            if (!item.IsComplex()) {
                for (int p = 0; p < item.Count(); ++p) {
                    const double x = item.Data()[p];
                    statLow = std::min(statLow, x);
                    statHigh = std::max(statHigh, x);
                    statSum += x;
                }
                statCount += item.Count();
                header.SetStatistics(float(statLow), float(statHigh), float(statSum / double(statCount)), 0.0f);
            }
            // The first header announces the full series; the actual count and the final
            // statistics replace it at the end.
            if (written == 0 && !writeHeader(F * nFocus))
                return false;
            const QByteArray bytes = EncodePixels(item, mrcType);
            // Sections are of equal size, so the offset is a product: at 256 by 256 with 16-bit
            // pixels a section has 131072 bytes, and the one with index 3 starts at 1024 + 393216
            // = 394240.
            if (!mrc.seek(1024 + qint64(written) * bytes.size()) || mrc.write(bytes) != bytes.size())
                return false;
        } else if (s.outputKind == 2) {
            // One file per result, numbered from the chosen start: with a focus series each focus value gets its own.
            const qint64 number = qint64(s.startingNumber) + tilt;
            const QString name = nFocus > 1 ? QStringLiteral("%1%2_%3.raw").arg(stem).arg(number).arg(focus + 1)
                                            : QStringLiteral("%1%2.raw").arg(stem).arg(number);
            QFile raw(name);
            const QByteArray bytes = EncodePixels(item, rawType);
            if (!raw.open(QIODevice::WriteOnly | QIODevice::Truncate) || raw.write(bytes) != bytes.size()) {
                error = QStringLiteral("Unable to write the file %1").arg(name);
                return false;
            }
        } else {
            TVariantImage image;
            // Takes the pixels out of the round's result, which is not used again.
            image.array.Swap(item);
            image.name = kind == 5 ? QString::asprintf("STEM Image Tilt # %d", tilt + 1)
                                   : QStringLiteral("%1 Tilt %2").arg(stack.name).arg(tilt + 1);
            image.flipped = true;
            if (kind == 5) {
                // A STEM image spans the scanned area, at right angles, not the cell.
                image.cellImage = false;
                image.extentX = u;
                image.extentY = v;
            }
            stack.images.push_back(std::move(image));
            if (kind == 4) // images carry the focus of their lens
                stack.focus.push_back(float(s.startFocus + focus * double(s.incrementFocus)));
        }
        ++written;
        return true;
    };

    const int threads = std::max(1, mRunControl.threads > 0 ? mRunControl.threads : ParallelBlockCount(0));
    static const char* const kComputing[] = {"Computing Projected Potentials", "Computing Complex Exit Waves",
                                             "Computing Exit Wave Amplitudes", "Computing Exit Wave Phase",
                                             "Computing TEM Images",           "Computing STEM Images"};
    const char* computing = kind >= 0 && kind <= 5 ? kComputing[kind] : nullptr;
    bool stopped = false;
    // STEM images count their scanned lines over all tilts.
    if (kind == 5) {
        // Here the workers advance the progress line by line; the other kinds report finished
        // tilts after each round.
        StartProgress("Calculating Tilt Series", F * std::max(1, stemScan.Height()));
        AdvanceProgress(0, true, computing);
        AdvanceProgress(0, true, "Calculating Projected Potentials for all slices...");
    }
    // Ten tilts on four threads run as 4, 4 and 2. A round's results are released before the next
    // begins, so memory is bound by the thread count and not by the length of the series, unless
    // the images are kept in a stack.
    for (int first = 0; first < F && !stopped; first += threads) {
        const int count = std::min(threads, F - first);
        std::vector<TTiltResults> round(static_cast<std::size_t>(count));
        RunParallelBlocks(count, threads, [&](int b) { computeTilt(first + b, round[std::size_t(b)]); },
                          mRunControl.stop);
        for (int b = 0; b < count; ++b) {
            TTiltResults& r = round[std::size_t(b)];
            // Tested before r.ok, because a tilt cut short by the stop also reports failure and
            // would otherwise appear as an error. The remaining tilts of the round are dropped,
            // since they may be incomplete.
            if (mRunControl.stop && mRunControl.stop->load()) {
                stopped = true;
                break;
            }
            if (!r.ok) {
                error = r.error;
                return false;
            }
            for (std::size_t k = 0; k < r.items.size(); ++k)
                if (!writeItem(first + b, int(k), r.items[k])) {
                    // A raw file that fails has already named itself in the error; a failed .mrc
                    // write has not.
                    if (error.isEmpty())
                        error = QStringLiteral("Unable to write the file %1").arg(mrc.fileName());
                    return false;
                }
        }
        if (kind != 5)
            ReportProgress("Calculating Tilt Series", std::min(F, first + count), F, false, computing);
        if (mRunControl.log)
            mRunControl.log(QStringLiteral("Tilt series: %1 of %2 tilts").arg(std::min(F, first + count)).arg(F));
    }
    if (kind == 5)
        AdvanceProgress(0, true, "Creating output images...");
    if (s.outputKind == 0) {
        // A stopped series says how many sections it holds.
        if (written > 0 && !writeHeader(written)) {
            error = QStringLiteral("Unable to write the file %1").arg(mrc.fileName());
            return false;
        }
        mrc.close();
        if (written == 0)
            mrc.remove();  // no section: no file rather than an empty one
        else
            run.writtenPath = mrc.fileName();
    } else if (s.outputKind == 1 && !stack.images.empty()) {
        // Also reached after a stop, so that the finished tilts are there for RunVariantCommand to
        // show.
        run.output.stacks.push_back(std::move(stack));
    }
    if (mRunControl.log)
        mRunControl.log(QStringLiteral("IDLE"));
    if (stopped) {
        error = QStringLiteral("Calculation Canceled");
        return false;
    }
    return true;
}
