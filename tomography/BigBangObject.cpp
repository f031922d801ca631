/*
 * Keeps columns of samples through a volume and turns them into cylinders, a surrounding box and a
 * crystal. Columns are filled either by BuildColumnsFromMaxima, which walks through the volume
 * from given maxima, or sample by sample from outside, after which AnalyzeColumns weights them and
 * derives the maxima. Both routes set the samplings and leave the maxima as fractions of the
 * volume, so one of them has to run before CreateCrystal, ColumnCylinders or BoxEdges give
 * meaningful lengths. Display goes through function pointers that are set elsewhere and may be
 * null.
 */
#include "tomography/BigBangObject.h"
#include "core/Rounding.h"
#include "crystal/model/TAtom.h"
#include "crystal/model/TCrystal.h"
#include "image/CalibrationUnit.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

TBigBangWindowOpener gBigBangOpener = nullptr;

// The real part of voxel (x, y, z).
float RealVoxel(const TImage3D& v, int x, int y, int z)
{
    return *v.GetData()->At(x, y, z);
}

// Weight of a value between the threshold and the top of its column.
float RadiusBetween(float top, float threshold, float value, float r0)
{
    const float span = top - threshold;
    // A column without any span, such as a constant one, has no scale to divide by: values at the
    // top get the full radius and others 0.
    if (!(span > 0.0f))
        return value >= top ? r0 : 0.0f;
    // Falls linearly from r0 at the top to 0 at the threshold: top 1.0, threshold 0.6 and value
    // 0.8 give half of r0.
    return float((1.0 - double((top - value) / span)) * r0);
}

int ColourIndex(float value, float low, float high)
{
    if (!(high > low))
        return 0;
    // Index 0 is the highest value and 255 the lowest: halfway between them, 255 - int(127.5) =
    // 128. The clamp catches values outside low to high.
    return std::clamp(255 - int((value - low) * 255.0f / (high - low)), 0, 255);
}

} // namespace

TRGBAColor BigBangSampleColour(int index)
{
    // A heat scale from white at the maximum to dark red at the threshold,
    // bright enough on the view's black background.
    const int i = 255 - std::clamp(index, 0, 255) * 3 / 4;
    // The index is compressed so that i runs from 255 down to 64. Index 0 gives white; index 128
    // gives i = 159, full red with green 0.88 and no blue; index 255 gives i = 64, red 0.76 alone.
    const float r = i <= 84 ? float(i) / 84.0f : 1.0f;
    const float g = i <= 84 ? 0.0f : i <= 169 ? float(i - 85) / 84.0f : 1.0f;
    const float b = i <= 169 ? 0.0f : std::min(1.0f, float(i - 170) / 84.0f);
    return {r, g, b, 1.0f};
}

void SetBigBangWindowOpener(TBigBangWindowOpener opener) { gBigBangOpener = opener; }
TBigBangWindowOpener BigBangWindowOpener() { return gBigBangOpener; }

// Makes empty columns to be filled by AddColumnSample or AddSlice; a negative count is taken as 0.
TBigBangObject::TBigBangObject(int columns, int nx, int ny, int nz)
    : fColumns(static_cast<std::size_t>(std::max(0, columns))), fN{nx, ny, nz}
{
    SetType(kKind);
}

TBigBangObject::TBigBangObject(const TListArray<TPeak3D>& maxima, float sizeX, float sizeY, float sizeZ)
    : fSize{sizeX, sizeY, sizeZ}, fMaxima(std::make_unique<TListArray<TPeak3D>>())
{
    SetType(kKind);
    // The maxima are copied, as BuildColumnsFromMaxima later rescales them and must not alter the
    // caller's list. Each maximum gets the column of the same index.
    maxima.ForEach([&](const TPeak3D* p) { fMaxima->AppendNode(new TPeak3D(*p)); });
    fColumns.resize(std::size_t(fMaxima->GetCount()));
}

// The list of maxima is duplicated node by node, so the copy and the original can be changed or
// destroyed independently.
TBigBangObject::TBigBangObject(const TBigBangObject& other)
    : TObject(), fColumns(other.fColumns), fShowBox(other.fShowBox)
{
    SetType(kKind);
    std::copy(other.fSize, other.fSize + 3, fSize);
    std::copy(other.fN, other.fN + 3, fN);
    std::copy(other.fSampling, other.fSampling + 3, fSampling);
    if (other.fMaxima) {
        fMaxima = std::make_unique<TListArray<TPeak3D>>();
        other.fMaxima->ForEach([&](const TPeak3D* p) { fMaxima->AppendNode(new TPeak3D(*p)); });
    }
}

TBigBangObject::~TBigBangObject() = default;

void TBigBangObject::AddColumnSample(int column, float x, float y, const float value[2])
{
    if (column < 0 || column >= ColumnCount())
        return;
    TBigBangSlice s;
    s.x = x;
    s.y = y;
    // A negative depth marks a sample given without one; ColumnCylinders then places it by its
    // index in the column.
    s.depth = -1.0f;
    s.real = value[0];
    s.imaginary = value[1];
    fColumns[std::size_t(column)].push_back(s);
}

void TBigBangObject::AddSlice(int column, float x, float y, float depth, float radius, const TRGBAColor* colour,
                              const float value[2])
{
    if (column < 0 || column >= ColumnCount())
        return;
    TBigBangSlice s;
    s.x = x;
    s.y = y;
    s.depth = depth;
    s.radius = radius;
    if (colour)
        s.colour = *colour;
    s.real = value[0];
    s.imaginary = value[1];
    fColumns[std::size_t(column)].push_back(s);
}

float TBigBangObject::ScaledRadius(const TImage3D& volume, float radius, float otherUnits)
{
    switch (volume.UnitCode()) {
    case kUnitPixels: return radius * 20.0f;
    case kUnitAngstrom:
    case kUnitNanometre: return radius;
    // Units other than pixels, Angstrom and nanometre take the caller's value in place of the
    // radius.
    default: return otherUnits;
    }
}

bool TBigBangObject::BuildColumnsFromMaxima(const TImage3D& volume, float cutoff, float radius, QString* message)
{
    if (!fMaxima || !volume.GetData() || volume.Nx() < 1 || volume.Ny() < 1 || volume.Nz() < 1) {
        *message = QStringLiteral("There is no volume or no maxima to build the columns from");
        return false;
    }
    fN[0] = volume.Nx();
    fN[1] = volume.Ny();
    fN[2] = volume.Nz();
    for (int a = 0; a < 3; ++a)
        fSampling[a] = fSize[a] / float(fN[a]);
    const float r0 = ScaledRadius(volume, radius, 1.0f);
    const int nz = fN[2];
    int i = 0;
    fMaxima->ForEach([&](const TPeak3D* p) {
        // Counted up before the range test, so a maximum outside the volume leaves its own column
        // empty and the later ones keep their index.
        const int column = i++;
        const int X = int(float(p->x)), Y = int(float(p->y));
        const float Z = float(p->z);
        if (X < 0 || X >= fN[0] || Y < 0 || Y >= fN[1] || !(Z >= 0.0f && Z < float(nz)))
            return; // outside this volume: no samples
        const float v = float(p->value);
        float m = 1000000.0f;
        for (int d = 0; d < nz; ++d)
            m = std::min(m, RealVoxel(volume, X, Y, d));
        // The y axis is turned over here, from rows counted downwards to upwards; CreateCrystal
        // does the same with 1 - y, so cylinders and atoms agree.
        const float x = float(p->x), y = float(fN[1]) - float(p->y);
        const float top[2] = {v, 0.0f};
        const TRGBAColor topColour = BigBangSampleColour(0);
        AddSlice(column, x, y, Z, r0, &topColour, top);
        // The cutoff is the share of the column's range kept below the maximum: v = 1.0, m = 0.2
        // and cutoff = 0.5 give T = 0.6.
        const float T = v - (v - m) * cutoff;
        auto sample = [&](int d) {
            const float H = RealVoxel(volume, X, Y, d);
            // A value above the maximum's own belongs to a stronger feature, so the walk in this
            // direction ends. A value below T is merely left out and the walk goes on, so a column
            // can have gaps.
            if (H > v)
                return false;
            if (H < T)
                return true;
            const float value[2] = {H, 0.0f};
            const TRGBAColor colour = BigBangSampleColour(ColourIndex(H, m, v));
            AddSlice(column, x, y, float(d), RadiusBetween(v, T, H, r0), &colour, value);
            return true;
        };
        // The maximum has its slice already, so the walks start one section away: Z = 7.4 goes
        // down from section 6 and up from section 8.
        for (int d = int(Z - 1.0f); d >= 0; --d)
            if (!sample(d))
                break;
        for (int d = int(Z + 1.0f); d < nz; ++d)
            if (!sample(d))
                break;
    });
    // Done after the columns are built, since those need voxel positions. The maxima are voxels on
    // entry and fractions of the volume on return, so this method expects a fresh set of maxima
    // for each call.
    fMaxima->ForEach([&](TPeak3D* p) {
        p->x /= fN[0];
        p->y /= fN[1];
        p->z /= fN[2];
    });
    return true;
}

bool TBigBangObject::AnalyzeColumns(const TImage3D& volume, float cutoff, float radius, QString* message)
{
    // The columns' x and y are voxels of a volume of size fN, so a volume of another size would
    // give wrong fractions and samplings.
    if (volume.Nx() != fN[0] || volume.Ny() != fN[1] || volume.Nz() != fN[2] || fN[0] < 1 || fN[1] < 1
        || fN[2] < 1) {
        *message = QStringLiteral("The volume of %1 x %2 x %3 voxels is not the one of the columns (%4 x %5 x %6)")
                       .arg(volume.Nx())
                       .arg(volume.Ny())
                       .arg(volume.Nz())
                       .arg(fN[0])
                       .arg(fN[1])
                       .arg(fN[2]);
        return false;
    }
    fSize[0] = volume.PhysicalX();
    fSize[1] = volume.PhysicalY();
    fSize[2] = volume.PhysicalZ();
    for (int a = 0; a < 3; ++a)
        fSampling[a] = fSize[a] / float(fN[a]);
    // The maxima held so far are discarded and replaced by one for each column that has any
    // weight.
    fMaxima = std::make_unique<TListArray<TPeak3D>>();
    const float r0 = ScaledRadius(volume, radius, cutoff);
    for (std::vector<TBigBangSlice>& column : fColumns) {
        float lo = 1000.0f, hi = -1000.0f;
        for (const TBigBangSlice& s : column) {
            lo = std::min(lo, s.real);
            hi = std::max(hi, s.real);
        }
        // The same rule as in BuildColumnsFromMaxima, but with the extremes of the stored samples;
        // the volume's voxels are not read here.
        const float U = hi - (hi - lo) * cutoff;
        float sum = 0.0f, weighted = 0.0f;
        for (std::size_t k = 0; k < column.size(); ++k) {
            TBigBangSlice& s = column[k];
            const float w = s.real >= U ? RadiusBetween(hi, U, s.real, r0) : 0.0f;
            s.radius = w;
            s.colour = BigBangSampleColour(ColourIndex(s.real, lo, hi));
            sum += w;
            weighted += float(k) * w;
        }
        // No weight, no centroid: such a column gives no maximum.
        if (!(sum > 0.0f) || !std::isfinite(weighted / sum))
            continue;
        // The centroid is an index into the column: weights 0, 0.5, 1, 0.5 give 4 / 2 = 2.
        // Dividing by fN[2] makes it a fraction of the depth when the column holds one sample per
        // section, in order from section 0.
        const float zc = weighted / sum;
        // An empty column has sum 0 and was skipped above, so the upper bound is at least 0.
        const int k = std::clamp(RoundFloatToInt(zc), 0, int(column.size()) - 1);
        auto* peak = new TPeak3D;
        peak->x = column[std::size_t(k)].x / fN[0];
        peak->y = column[std::size_t(k)].y / fN[1];
        peak->z = zc / fN[2];
        fMaxima->AppendNode(peak);
    }
    return true;
}

void TBigBangObject::DisplayInObjectWindow()
{
    // The opener receives a copy, so the window and this object do not share data. Without an
    // opener nothing happens.
    if (gBigBangOpener)
        gBigBangOpener(new TBigBangObject(*this));
}

TCrystal* TBigBangObject::CreateCrystal() const
{
    const int n = fMaxima ? fMaxima->GetCount() : 0;
    if (n == 0)
        return nullptr;
    auto* atoms = new (std::nothrow) TAtom[std::size_t(n)];
    if (!atoms)
        return nullptr;
    int i = 0;
    fMaxima->ForEach([&](const TPeak3D* p) {
        TAtom& a = atoms[i++];
        a.SetElement(6);
        // Fractions times the physical size give positions from the volume's corner, unlike the
        // cylinders, which are centred on the origin.
        a.x = p->x * fSize[0];
        a.y = (1.0 - p->y) * fSize[1];
        a.z = p->z * fSize[2];
    });
    auto* crystal = new TCrystal(atoms, n);
    crystal->drawUnitCellOutline = false;
    crystal->SetName(QStringLiteral("Reconstructed Structure"));
    return crystal;
}

TObjectHost* TBigBangObject::DisplayCrystal() const
{
    std::unique_ptr<TCrystal> crystal(CreateCrystal());
    // Without a window maker the crystal just made is freed by its unique_ptr on return.
    if (!crystal || !TCrystal::sObjectWindowMaker)
        return nullptr;
    crystal->drawZoneAxis = true;
    TCrystal* shown = crystal.release(); // the window owns it
    TCrystal::sObjectWindowMaker(shown);
    return shown->GetWindow();
}

std::vector<TBigBangObject::TCylinder> TBigBangObject::ColumnCylinders() const
{
    std::vector<TCylinder> out;
    if (fN[2] < 1)
        return out;
    const float hx = fSize[0] / 2, hy = fSize[1] / 2, hz = fSize[2] / 2;
    const float dz = fSize[2] / float(fN[2]);
    for (const std::vector<TBigBangSlice>& column : fColumns)
        for (std::size_t j = 0; j < column.size(); ++j) {
            const TBigBangSlice& s = column[j];
            // Samples of radius 0, such as those AnalyzeColumns found below the threshold, are not
            // drawn; the negated test drops a NaN radius too.
            if (!(s.radius > 0.0f))
                continue;
            // With depths given, gaps in a column stay visible; without them, sample j is placed j
            // sections from the start.
            const float p = s.depth >= 0.0f ? s.depth * fSampling[2] : float(j) * dz;
            out.push_back({{fSampling[0] * s.x - hx, fSampling[1] * s.y - hy, p - hz}, s.radius, std::fabs(dz),
                           s.colour});
        }
    return out;
}

std::vector<TBigBangObject::TEdge> TBigBangObject::BoxEdges() const
{
    std::vector<TEdge> out;
    const float h[3] = {fSize[0] / 2, fSize[1] / 2, fSize[2] / 2};
    // Corners by bits (x, y, z); an edge joins corners differing in one bit.
    for (int c = 0; c < 8; ++c)
        for (int axis = 0; axis < 3; ++axis) {
            // Each edge is taken from the end whose bit is clear, so it appears once: 8 corners
            // with 3 axes give 24 cases, of which 12 remain. Corner 1 (x set) leads to corners 3
            // and 5.
            if (c & (1 << axis))
                continue;
            const int d = c | (1 << axis);
            TEdge e;
            for (int a = 0; a < 3; ++a) {
                e.from[a] = (c & (1 << a)) ? h[a] : -h[a];
                e.to[a] = (d & (1 << a)) ? h[a] : -h[a];
            }
            // The edges are as thick as one voxel is wide in x, so they scale with the volume.
            e.radius = fSampling[0];
            out.push_back(e);
        }
    return out;
}
