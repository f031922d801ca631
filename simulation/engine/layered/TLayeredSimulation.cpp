/*
 * Holds the layers and stacking of a layered simulation and ties them to the potential files on
 * disk. The first layer's full header gives the stack its sampling, cell and g-max, and layers
 * added later are checked against them. Stacking entries count layers from 1, while the index
 * arguments of the methods count from 0. Construction, adding a layer and reading a potential all
 * go through ReadLayerHeader. Replacing the layers or the stacking with different ones takes the
 * calculation state back to parameters and potentials, which makes the exit waves and images due
 * again.
 */
#include "simulation/engine/layered/TLayeredSimulation.h"

#include <cmath>

#include <QFile>
#include <QFileInfo>

#include "image/TArray.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/layered/LayerStacking.h"

namespace layered_simulation {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

QString FileName(const QString& path) { return QFileInfo(path).fileName(); }

} // namespace layered_simulation

// A header together with whether it was a full one. When the file has no header, width and height
// are the simulation's own sampling, so they say nothing about the file.
struct TLayeredSimulation::THeaderInfo {
    TResultFileHeader header;
    bool full = false;
};

// Only the first layer's header is read here. If it is unreadable or not full, sampling and cell
// stay as the base class set them and construction still succeeds. The thicknesses are taken from
// the stack in either case.
TLayeredSimulation::TLayeredSimulation(TSimulationDocument* document, TSpecimen* specimen, TMicroscope* microscope,
                                       std::int16_t state, TLayerList layers)
    : TSimulation(document, specimen, microscope, state, false, true), fLayers(std::move(layers))
{
    if (!fLayers.layers.empty()) {
        THeaderInfo info;
        QString ignored;  // an unreadable layer is reported when the stack is computed
        if (ReadLayerHeader(QString::fromLatin1(fLayers.layers.front().name), info, ignored) && info.full) {
            mSamplingWidth = info.header.width;
            mSamplingHeight = info.header.height;
            AdoptLayerCell(info.header);
        }
    }
    UseStackThickness();
}

TLayeredSimulation::TLayeredSimulation(const TLayeredSimulation& other)
    : TSimulation(other), fLayers(other.fLayers)
{
    mLayered = true;
    mNumOutputSlices = int(fLayers.stacking.size());
}

// The copy is a bare new object, so the caller must take ownership.
TSimulation* TLayeredSimulation::Clone() const
{
    return new TLayeredSimulation(*this);
}

// Counted afresh from the stacking at each call, which also brings the stored member up to date.
int TLayeredSimulation::GetNumberOfOutputSlices()
{
    mNumOutputSlices = int(fLayers.stacking.size());
    return mNumOutputSlices;
}

float TLayeredSimulation::GetTotalThickness() const
{
    return layer_stacking::StackThickness(fLayers, fLayers.stacking);
}

QString TLayeredSimulation::GetStackingSequence() const
{
    return layer_stacking::StackingText(fLayers.stacking);
}

QString TLayeredSimulation::StackingPreview() const
{
    return layer_stacking::StackingPreview(fLayers.stacking);
}

// Makes the bottom of the stack the one output thickness, with start and end equal and no
// increment, and gives the specimen the same values. Output thicknesses chosen by the user are
// overwritten, so SetStacking calls this only when the total has changed.
void TLayeredSimulation::UseStackThickness()
{
    const float total = GetTotalThickness();
    mThicknessStart = mThicknessEnd = total;
    mThicknessIncrement = 0;
    mNumThicknesses = 1;
    mNumOutputSlices = int(fLayers.stacking.size());
    if (mSpecimen) {
        mSpecimen->thicknessStart = mSpecimen->thicknessEnd = total;
        mSpecimen->thicknessIncrement = 0;
    }
}

// Changes nothing in the simulation, but info may already be filled in when false is returned, so
// callers must use it only after success.
bool TLayeredSimulation::ReadLayerHeader(const QString& path, THeaderInfo& info, QString& error) const
{
    using layered_simulation::FileName;
    if (!QFileInfo(path).isFile()) {
        error = QStringLiteral("The File ") + FileName(path) + QStringLiteral(" does not exist");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Error opening the file ") + FileName(path);
        return false;
    }
    info.header = DecodeResultHeader(file.read(kResultHeaderBytes));
    info.full = info.header.kind == TResultHeaderKind::kFull;
    if (info.header.kind == TResultHeaderKind::kNone) {
        // Without a header the file can only be read at the current sampling.
        info.header.width = static_cast<std::int16_t>(mSamplingWidth);
        info.header.height = static_cast<std::int16_t>(mSamplingHeight);
    }
    const int w = info.header.width, h = info.header.height;
    // One real sample takes 4 bytes: 256 x 256 samples need 262144. The product is formed in 64
    // bits so that large sizes do not overflow an int.
    const qint64 record = qint64(w) * h * 4;
    // The size is a lower limit: a longer file, such as one with complex samples or further
    // records, passes.
    if (w <= 0 || h <= 0 || file.size() < info.header.Length() + record) {
        error = QStringLiteral("The file %1 is not a potential file: it holds no record of %2 x %3 samples")
                    .arg(FileName(path))
                    .arg(w)
                    .arg(h);
        return false;
    }
    return true;
}

// Returns false only when the header has no usable cell, and then changes nothing. G-max is taken
// even without a specimen; the cell needs one to be stored in.
bool TLayeredSimulation::AdoptLayerCell(const TResultFileHeader& h)
{
    const double gamma = double(h.gamma) * layered_simulation::kRadiansPerDegree;
    // The comparisons are negated as a group, so a NaN in the header is refused as well.
    if (h.kind != TResultHeaderKind::kFull || !(h.a > 0 && h.b > 0 && h.gamma > 0 && h.gamma < 180 && h.gMax > 0))
        return false;
    mGMax = h.gMax;
    if (!mSpecimen)
        return true;
    TSpecimen& s = *mSpecimen;
    // Mostly the cell is the one adopted before: then nothing is written.
    if (s.a == double(h.a) && s.b == double(h.b) && s.gamma == gamma && s.c == 3.0)
        return true;
    s.a = h.a;
    s.b = h.b;
    s.gamma = gamma;
    // The a axis lies along x and b in the xy plane at the angle gamma. With b = 4 and gamma = 120
    // degrees, b becomes (-2, 3.46, 0).
    s.cellVectorA = TVector{s.a, 0, 0, 0};
    s.cellVectorB = TVector{s.b * std::cos(gamma), s.b * std::sin(gamma), 0, 0};
    // Has to come before cellVectorC is set, because that vector reads s.c.
    MakeLayerCell(s);
    s.cellVectorC = TVector{0, 0, s.c, 0};
    return true;
}

// Every check comes before the layer is appended, so a refused file leaves the list as it was. The
// new layer is not part of the stack until a stacking names it.
bool TLayeredSimulation::AddPotentialFile(const QString& path, QString& error)
{
    THeaderInfo info;
    if (!ReadLayerHeader(path, info, error))
        return false;
    const TResultFileHeader& h = info.header;
    if (fLayers.layers.empty()) {
        if (!info.full) {
            error = QStringLiteral("The file %1 has no header naming its cell and sampling; the first layer needs one")
                        .arg(layered_simulation::FileName(path));
            return false;
        }
        if (!AdoptLayerCell(h)) {
            error = QStringLiteral("The cell or g-max in the header of %1 is not valid")
                        .arg(layered_simulation::FileName(path));
            return false;
        }
        mSamplingWidth = h.width;
        mSamplingHeight = h.height;
        if (mSpecimen)
            mSpecimen->gMax = h.gMax;
    } else {
        // A file without a header was given the current sampling by ReadLayerHeader, so it matches
        // here; its length has already been checked against that size.
        if (h.width != mSamplingWidth || h.height != mSamplingHeight) {
            error = QString::asprintf("The Size (%d by %d) of input file does not match current Settings (%d,%d) : ",
                                      h.width, h.height, mSamplingWidth, mSamplingHeight);
            return false;
        }
        // Without a full header there is no cell to compare, and the layer is accepted on its size
        // alone.
        if (info.full && mSpecimen) {
            const TSpecimen& s = *mSpecimen;
            const double gamma = double(h.gamma) * layered_simulation::kRadiansPerDegree;
            if (std::abs(double(h.a) - s.a) > kLayerCellTolerance) {
                error = QStringLiteral("The lattice parameter A of this layer does not match that of previous");
                return false;
            }
            if (std::abs(double(h.b) - s.b) > kLayerCellTolerance) {
                error = QStringLiteral("The lattice parameter B of this layer does not match that of previous");
                return false;
            }
            // Gamma is compared in radians, with the same tolerance number as the lengths and
            // g-max.
            if (std::abs(gamma - s.gamma) > kLayerCellTolerance) {
                error = QStringLiteral("The lattice parameter Gamma of this layer does not match that of previous");
                return false;
            }
            if (std::abs(h.gMax - mGMax) > kLayerCellTolerance) {
                error = QStringLiteral("The  parameter G-max of this layer does not match that of previous");
                return false;
            }
            // Within the tolerance: the stack takes the newest layer's cell.
            AdoptLayerCell(h);
            mSpecimen->gMax = h.gMax;
        }
    }
    TLayer layer;
    // An absolute path keeps later reads independent of the working directory. The name is stored
    // as Latin-1, and the reading methods decode it the same way.
    layer.name = QFileInfo(path).absoluteFilePath().toLatin1();
    layer.thickness = kNewLayerThickness;
    layer.color = RandomLayerColor();
    fLayers.layers.push_back(layer);
    return true;
}

// Later layers move down by one while the stacking keeps its numbers. After removing index 1 of
// three layers, entry 2 names the former third layer and entry 3 names none, so the stacking has
// to be set again.
bool TLayeredSimulation::RemoveLayer(int index)
{
    if (index < 0 || index >= GetNumberOfLayers())
        return false;
    fLayers.layers.erase(fLayers.layers.begin() + index);
    return true;
}

bool TLayeredSimulation::SetLayerThickness(int index, float thickness, QString& error)
{
    if (index < 0 || index >= GetNumberOfLayers()) {
        error = QStringLiteral("There is no layer %1").arg(index + 1);
        return false;
    }
    // Infinity is greater than zero, so it needs the separate isfinite test; NaN already fails the
    // first one.
    if (!(thickness > 0.0f) || !std::isfinite(thickness)) {
        error = QStringLiteral("The thickness of layer %1 must be positive").arg(index + 1);
        return false;
    }
    fLayers.layers[std::size_t(index)].thickness = thickness;
    return true;
}

bool TLayeredSimulation::SetLayerColor(int index, const TRGBAColor& color)
{
    if (index < 0 || index >= GetNumberOfLayers())
        return false;
    fLayers.layers[std::size_t(index)].color = color;
    return true;
}

// All thicknesses are checked before anything is replaced. Only the layers are taken from the
// argument; its stacking is ignored and the present one stays.
bool TLayeredSimulation::SetLayers(const TLayerList& layers, QString& error)
{
    for (std::size_t i = 0; i < layers.layers.size(); ++i)
        if (!(layers.layers[i].thickness > 0.0f) || !std::isfinite(layers.layers[i].thickness)) {
            error = QStringLiteral("The thickness of layer %1 must be positive").arg(i + 1);
            return false;
        }
    // New files or thicknesses under the same layer numbers make the results stale.
    bool changed = layers.layers.size() != fLayers.layers.size();
    // Lists of different length already count as changed, so the loop compares entries only when
    // both have the same number. Colours are left out, since they do not affect the results.
    for (std::size_t i = 0; !changed && i < layers.layers.size(); ++i)
        changed = layers.layers[i].name != fLayers.layers[i].name ||
                  layers.layers[i].thickness != fLayers.layers[i].thickness;
    fLayers.layers = layers.layers;
    if (changed)
        mCalculationState = kStateParameters | kStatePotentials;
    // Runs even when nothing changed, so the output thickness goes back to the full stack after
    // each successful call.
    UseStackThickness();
    return true;
}

bool TLayeredSimulation::SetStacking(const std::vector<int>& sequence, bool* stale, QString& error)
{
    for (std::size_t i = 0; i < sequence.size(); ++i)
        if (!layer_stacking::NamesLayer(fLayers, sequence[i])) {
            error = QStringLiteral("Stacking entry %1 names layer %2, but there are %3 layers")
                        .arg(i + 1)
                        .arg(sequence[i])
                        .arg(fLayers.layers.size());
            return false;
        }
    // Both the old total and the comparison need the old stacking, so they must come before the
    // assignment.
    const float totalBefore = GetTotalThickness();
    const bool changed = layer_stacking::StackingChanged(fLayers, fLayers.stacking, totalBefore, sequence);
    fLayers.stacking = sequence;
    if (changed) {
        // A new order of the same total keeps the user's output thicknesses.
        if (GetTotalThickness() != totalBefore)
            UseStackThickness();
        mCalculationState = kStateParameters | kStatePotentials;
    }
    mNumOutputSlices = int(fLayers.stacking.size());
    // The caller may pass null if it does not need to know whether the results became stale.
    if (stale)
        *stale = changed;
    return true;
}

// Mode 0 gives the real potential and mode 1 its Fourier transform. The result is swapped into out
// as the last step, so out is unchanged after a failure.
bool TLayeredSimulation::ReadLayerPotential(int index, int mode, TArray& out, QString& error)
{
    if (index < 0 || index >= GetNumberOfLayers()) {
        error = QStringLiteral("There is no layer %1").arg(index + 1);
        return false;
    }
    if (mode != 0 && mode != 1) {
        error = QStringLiteral("Unknown potential mode %1").arg(mode);
        return false;
    }
    const QString path = QString::fromLatin1(fLayers.layers[std::size_t(index)].name);
    THeaderInfo info;
    if (!ReadLayerHeader(path, info, error))
        return false;
    // A record of another size would be read at the wrong sampling.
    if (info.header.width != mSamplingWidth || info.header.height != mSamplingHeight) {
        error = QString::asprintf("The Size (%d by %d) of input file does not match current Settings (%d,%d) : ",
                                  info.header.width, info.header.height, mSamplingWidth, mSamplingHeight);
        return false;
    }
    // The layers bring their own cell: only the size is compared, and the
    // layer's cell and g-max become the stack's (all layers agree on them).
    AdoptLayerCell(info.header);
    // Zone, cell and g-max are copied from the file's own header, while the size comes from the
    // simulation.
    TResultExpectation expected;
    std::copy(info.header.zone, info.header.zone + 3, expected.zone);
    expected.width = mSamplingWidth;
    expected.height = mSamplingHeight;
    expected.a = info.header.a;
    expected.b = info.header.b;
    expected.gamma = info.header.gamma;
    expected.gMax = info.header.gMax;
    TResultFileReader reader;
    if (!reader.Open(path, expected, true, error))
        return false;
    TArray record(1, 1, TArray::kReal);
    if (!reader.ReadItem(0, record, error))
        return false;
    if (mode == 0) {
        // Complex samples are stored as pairs, so the real part of sample 5 is float 10. The
        // imaginary parts are dropped.
        if (record.IsComplex()) {
            TArray real(record.Width(), record.Height(), TArray::kReal);
            const float* src = record.Data();
            float* dst = real.Data();
            for (int i = 0; i < record.Count(); ++i)
                dst[i] = src[2 * i];
            // The samples were written through the raw pointer, so anything the array has cached
            // about its contents is discarded.
            real.ResetCaches();
            record.Swap(real);
        }
    } else {
        record.ToComplex();
        record.FFT();
    }
    out.Swap(record);
    return true;
}
