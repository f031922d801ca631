// Depth cross-sections, peak search and editing, the peak motif and the
// correlation filter of the back-propagated volume.
#include "tomography/BackPropagation.h"
#include "tomography/VolumeCopies.h"
#include "core/Rounding.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "peaks/Peaks3D.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Ten columns on either side of the centre column; the offset of 10 in FillStrip depends on this
// width.
constexpr int kStripWidth = 21;

// A strip of 21 columns around x0 for every section; columns outside the
// volume keep what they held.
void FillStrip(std::unique_ptr<TImage>& strip, const TImage3D& v, const FPoint3D& p, bool phase)
{
    const int nx = v.Nx(), ny = v.Ny(), nz = v.Nz();
    // The strip is made anew when the number of sections changes; otherwise the same image is
    // refilled, so a pointer to it stays valid while the position moves.
    if (!strip || strip->Height() != nz)
        strip = std::make_unique<TImage>(kStripWidth, nz, kPixelFloat32, nullptr, 90.0f);
    if (!strip->HasPixels())
        return;
    const int x0 = RoundToInt(p.x), y0 = RoundToInt(p.y);
    float* out = strip->GetData();
    // A row outside the volume leaves the pixels untouched, yet the image is still synchronised
    // below.
    if (y0 >= 0 && y0 < ny)
        for (int z = 0; z < nz; ++z)
            for (int c = 0; c < kStripWidth; ++c) {
                // With x0 = 5 the strip columns 0 to 4 would be x = -5 to -1 and are skipped;
                // column 5 shows x = 0 and column 10 shows the centre. Strip row z is section z.
                const int x = x0 - 10 + c;
                if (x < 0 || x >= nx)
                    continue;
                const float* voxel = v.GetData()->At(x, y0, z);
                float value = voxel[0];
                if (v.IsComplex())
                    value = phase ? std::atan2(voxel[1], voxel[0]) : std::hypot(voxel[0], voxel[1]);
                out[std::size_t(z) * kStripWidth + c] = value;
            }
    strip->SyncWithArray();
    if (TArray* a = strip->GetArray())
        a->ResetCaches();
}

} // namespace

void TBackPropagation::BuildModulusCrossSection(const FPoint3D& p)
{
    if (!fVolume || !fVolume->GetData())
        return;
    // This call records the position; BuildPhaseCrossSection leaves it alone, so a caller wanting
    // both strips at one point passes the same p to each.
    position = p;
    FillStrip(fModulusSection, *fVolume, p, false);
}

void TBackPropagation::BuildPhaseCrossSection(const FPoint3D& p)
{
    // A real volume has no phase, so no strip is built for it.
    if (!fVolume || !fVolume->GetData() || !fVolume->IsComplex())
        return;
    FillStrip(fPhaseSection, *fVolume, p, true);
}

void TBackPropagation::DeleteCrossSections()
{
    fModulusSection.reset();
    fPhaseSection.reset();
}

void TBackPropagation::VoxelValueAt(const TPeak3D& peak, double* modulus, double* phase) const
{
    *modulus = *phase = 0.0;
    if (!fVolume || !fVolume->GetData())
        return;
    const int x = std::clamp(RoundToInt(peak.x), 0, fVolume->Nx() - 1);
    const int y = std::clamp(RoundToInt(peak.y), 0, fVolume->Ny() - 1);
    const int z = std::clamp(RoundToInt(peak.z), 0, fVolume->Nz() - 1);
    const float* v = fVolume->GetData()->At(x, y, z);
    if (fVolume->IsComplex()) {
        *modulus = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1]);
        *phase = std::atan2(v[1], v[0]);
    } else {
        *modulus = v[0];
    }
}

float TBackPropagation::ShownValue(int x, int y, int z) const
{
    // AddPeakNear ranks complex voxels by this quantity, so the voxel it picks, and the value
    // stored with the peak, depend on the display mode of the section image. Without a section
    // image, and for modes outside 2 to 5, it is the modulus.
    const float* v = fVolume->GetData()->At(x, y, z);
    if (!fVolume->IsComplex())
        return v[0];
    const int mode = fVolume->GetSectionImage() ? fVolume->GetSectionImage()->GetComplexDisplayMode() : 1;
    switch (mode) {
    case 2: return std::atan2(v[1], v[0]);
    case 3: return v[0] * v[0] + v[1] * v[1];
    case 4: return v[0];
    case 5: return v[1];
    default: return std::hypot(v[0], v[1]);
    }
}

bool TBackPropagation::FindPeaks(const TIntRect* rectangle, QString* message)
{
    if (!fVolume) {
        *message = QStringLiteral("There is no volume to search");
        return false;
    }
    // The old list goes before the search, so a search that fails or finds nothing leaves no
    // earlier peaks behind.
    ClearPeakList();
    const float lower = std::min(minPeakValue, maxPeakValue), upper = std::max(minPeakValue, maxPeakValue);
    TListArray<TPeak3D>* found = nullptr;
    QString error;
    if (rectangle) {
        TIntRect r = *rectangle;
        // Clamping trims a rectangle drawn past the edge: in a volume 512 wide, left = -10 and
        // right = 40 become 0 and 40, which is 40 columns. A rectangle wholly outside collapses to
        // width or height 0 and is refused below.
        r.left = std::clamp(r.left, 0, fVolume->Nx());
        r.right = std::clamp(r.right, 0, fVolume->Nx());
        r.top = std::clamp(r.top, 0, fVolume->Ny());
        r.bottom = std::clamp(r.bottom, 0, fVolume->Ny());
        if (r.right - r.left < 1 || r.bottom - r.top < 1) {
            *message = QStringLiteral("The selection holds no part of the volume");
            return false;
        }
        // Both cutting out the part and searching it lie inside the try, so an exception from
        // either ends as a message and not in the interface.
        try {
            TImage3D part(*fVolume, r);
            // The part has a section image of its own; without this step it could stand in another
            // complex mode than the volume the user sees.
            if (fVolume->GetSectionImage() && part.GetSectionImage())
                part.GetSectionImage()->SetComplexDisplayMode(fVolume->GetSectionImage()->GetComplexDisplayMode());
            found = FindPeaksWithThresholds(part, lower, upper, nullptr, &error);
        } catch (...) {
            *message = QStringLiteral("Not enough memory for the part of the volume in the selection");
            return false;
        }
        if (found)
            found->ForEach([&](TPeak3D* p) {
                // Peaks found in the part count from its corner: with left = 100, x = 12.5 becomes
                // 112.5. The part is cut in x and y alone, so z needs no shift.
                p->x += r.left;
                p->y += r.top;
            });
    } else {
        found = FindPeaksWithThresholds(*fVolume, lower, upper, nullptr, &error);
    }
    // A null list means either a failure or no maxima; a non-empty error text tells the first from
    // the second.
    if (!found) {
        *message = !error.isEmpty() ? error
                                    : QString::asprintf("no maxima found between %.4f and %.4f", double(lower),
                                                        double(upper));
        return false;
    }
    fVolume->SetPeakList(found);
    return true;
}

TPeak3D* TBackPropagation::AddPeakNear(double x, double y, int z)
{
    if (!fVolume || !fVolume->GetData())
        return nullptr;
    const int nx = fVolume->Nx(), ny = fVolume->Ny(), nz = fVolume->Nz();
    // A click just beside the volume still reaches the voxels within 4 of it.
    if (!std::isfinite(x) || !std::isfinite(y))
        return nullptr;
    bool any = false;
    double best = -1e20;
    double bx = x, by = y;
    int bz = z;
    for (int dz = -4; dz <= 4; ++dz)
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                // The candidates keep the fraction of the given point: x = 10.3 tries 6.3, 7.3 and
                // so on up to 14.3. The chosen peak therefore carries that fraction and is not
                // moved to a voxel centre.
                const double px = x + dx, py = y + dy;
                const int pz = z + dz;
                // Positions whose rounding would leave the volume are not candidates.
                if (pz < 0 || pz >= nz || !(py >= 0.0 && py <= ny - 1) || !(px >= 0.0 && px <= nx - 1))
                    continue;
                double v;
                // For a complex volume px = 10.9 reads voxel 10, since the conversion cuts the
                // fraction off; a real volume is interpolated at 10.9 itself.
                if (fVolume->IsComplex())
                    v = ShownValue(int(px), int(py), pz);
                else
                    v = fVolume->GetData()->GetInterpolatedValue(float(px), float(py), float(pz));
                any = true;
                // The strict comparison lets the first of equal values win, that is the one with
                // the lowest section, then row, then column.
                if (v > best) {
                    best = v;
                    bx = px;
                    by = py;
                    bz = pz;
                }
            }
    // Returning here keeps a click far outside from creating an empty list.
    if (!any)
        return nullptr;
    TListArray<TPeak3D>* list = fVolume->GetPeakList();
    if (!list) {
        fVolume->SetPeakList(new TListArray<TPeak3D>());
        list = fVolume->GetPeakList();
    }
    auto* peak = new TPeak3D;
    peak->x = bx;
    peak->y = by;
    peak->z = bz;
    peak->value = best;
    list->AppendNode(peak);
    return peak;
}

bool TBackPropagation::BuildPeakMotif(const TDoubleRect* selection)
{
    TListArray<TPeak3D>* peaks = PeakList();
    if (!peaks || !fVolume)
        return false;
    const int nx = fVolume->Nx(), ny = fVolume->Ny(), nz = fVolume->Nz();
    const float motifSize = 1.0f;
    // A positive but tiny sampling can make the quotient infinite, which has no integer value, so
    // the quotients are tested as well as the samplings.
    if (!(samplingX > 0.0f) || !(samplingZ > 0.0f) || !std::isfinite(1.0f / samplingX)
        || !std::isfinite(motifSize / samplingZ))
        return false;
    // Halving and then taking 2a + 1 makes the box odd, with the peak at its centre. A samplingX
    // of 0.2 gives 5 / 2 = 2 and c = 5; a samplingZ of 0.25 gives 4 / 2 = 2 and a depth of 5,
    // while 1.0 gives a depth of 1. The width in y follows samplingX too.
    const int a = RoundFloatToInt(1.0f / samplingX) / 2;
    const int c = 2 * a + 1;
    const int b = RoundFloatToInt(motifSize / samplingZ) / 2;
    const int depth = 2 * b + 1;
    // A motif larger than the volume has no box that fits: refused before allocating.
    if (c > nx || c > ny || depth > nz)
        return false;
    const bool complex = fVolume->IsComplex();
    std::unique_ptr<TImage3D> motif;
    try {
        motif = std::make_unique<TImage3D>(c, c, depth, complex ? TArray3D::kComplex : TArray3D::kReal);
    } catch (...) {
        return false;
    }
    const int stride = complex ? 2 : 1;
    // Summed in double so that many peaks add up without losing digits. Complex volumes use two
    // entries per voxel, real then imaginary, matching the layout of the motif's data.
    std::vector<double> sum(std::size_t(c) * c * depth * stride, 0.0);
    int count = 0;
    peaks->ForEach([&](const TPeak3D* p) {
        const int px = RoundToInt(p->x), py = RoundToInt(p->y);
        // The rounded peak position is tested, and the selection's four edges count as inside.
        if (selection && !(px >= selection->left && px <= selection->right && py >= selection->top
                           && py <= selection->bottom))
            return;
        const int x0 = px - a, y0 = py - a, zc = RoundToInt(p->z), z0 = zc - b;
        if (x0 < 0 || x0 + c > nx - 1 || y0 < 0 || y0 + c > ny - 1 || z0 < 0 || zc + b > nz - 1)
            return;
        for (int z = 0; z < depth; ++z)
            for (int y = 0; y < c; ++y)
                for (int x = 0; x < c; ++x) {
                    const float* v = fVolume->GetData()->At(x0 + x, y0 + y, z0 + z);
                    const std::size_t i = (std::size_t(z) * c + y) * c + x;
                    for (int k = 0; k < stride; ++k)
                        sum[stride * i + k] += v[k];
                }
        ++count;
    });
    float* m = motif->GetData()->Data();
    for (std::size_t i = 0; i < sum.size(); ++i)
        m[i] = count > 0 ? float(sum[i] / count) : 0.0f;
    motif->ResetSectionImage();
    // The new motif is stored even when no peak contributed, so false can mean either that the old
    // motif is untouched (the early returns) or that it is now all zeros.
    fMotif = std::move(motif);
    return count > 0;
}

bool TBackPropagation::BuildPeakMotif2D(float width)
{
    if (!fVolume || !PeakList())
        return false;
    // The previous 2D motif stays in place when no new one can be made; a new one is owned by this
    // object from here on.
    TImage* motif = GetPeakMotif(*fVolume, width);
    if (!motif)
        return false;
    fMotif2D.reset(motif);
    return true;
}

int TBackPropagation::CrossCorrelationThreshold(float threshold, bool volumeMotif)
{
    TListArray<TPeak3D>* peaks = PeakList();
    if (!peaks || !fVolume)
        return -1;
    // The volume motif is built on demand from the whole peak list. Its result is not tested, as
    // fMotif decides: an all-zero motif passes the check below, but its norm is 0, so no peak is
    // kept and the return is 0, not -1. The 2D motif needs a width and must have been built
    // before.
    if (volumeMotif && !fMotif)
        BuildPeakMotif(nullptr);
    if ((volumeMotif && !fMotif) || (!volumeMotif && !fMotif2D))
        return -1;
    const int nx = fVolume->Nx(), ny = fVolume->Ny(), nz = fVolume->Nz();
    // The template: real parts of the motif's central sections, or the 2D motif.
    int e = 0, nt = 1, b = 0;
    std::vector<float> t;
    if (volumeMotif) {
        e = fMotif->Nx();
        const int C = fMotif->Nz(), cz = (C - 1) / 2;
        // Takes about 1 A of depth around the motif's centre. With samplingZ = 0.25, b = (4 - 1) /
        // 2 = 1, so nt = 3; a motif of 5 sections has cz = 2 and is read from section 1 to 3. With
        // samplingZ = 1, b = 0 and one section is used.
        b = (RoundFloatToInt(1.0f / samplingZ) - 1) / 2;
        b = std::max(0, b);
        nt = cz < b ? C : 2 * b + 1;
        const int first = cz < b ? 0 : cz - b;
        t.resize(std::size_t(e) * e * nt);
        for (int z = 0; z < nt; ++z)
            for (int y = 0; y < e; ++y)
                for (int x = 0; x < e; ++x)
                    t[(std::size_t(z) * e + y) * e + x] = *fMotif->GetData()->At(x, y, first + z);
    } else {
        e = fMotif2D->Width();
        t.resize(std::size_t(e) * e);
        for (int y = 0; y < e; ++y)
            for (int x = 0; x < e; ++x)
                t[std::size_t(y) * e + x] = fMotif2D->GetPixelValue(x, y);
    }
    double B = 0.0;
    for (float v : t)
        B += double(v) * v;
    // The template's norm is the same for each peak, so it is computed once before the loop.
    B = std::sqrt(B);
    const int a = (e - 1) / 2;
    auto* kept = new TListArray<TPeak3D>();
    peaks->ForEach([&](const TPeak3D* p) {
        const int x0 = RoundToInt(p->x) - a, y0 = RoundToInt(p->y) - a, z0 = RoundToInt(p->z) - b;
        if (x0 < 0 || x0 + e > nx - 1 || y0 < 0 || y0 + e > ny - 1 || z0 < 0 || z0 + nt > nz - 1)
            return;
        double S = 0.0;
        float P = 0.0f;
        for (int z = 0; z < nt; ++z)
            for (int y = 0; y < e; ++y)
                for (int x = 0; x < e; ++x) {
                    // The first float of a voxel is its real part, so in a complex volume the real
                    // parts alone are compared, as in the template.
                    const float v = *fVolume->GetData()->At(x0 + x, y0 + y, z0 + z);
                    S += double(v) * v;
                    P += v * t[(std::size_t(z) * e + y) * e + x];
                }
        // A box or template of norm 0 has no correlation: the peak is not kept.
        if (!(S > 0.0) || !(B > 0.0))
            return;
        // The quotient lies between -1 and 1 and ignores a common factor: a box of twice the
        // template has P = 2 B * B and sqrt(S) = 2 B, hence cc = 1. A constant offset does change
        // it, because no mean is subtracted.
        const float cc = float(P / (std::sqrt(S) * B));
        if (cc >= threshold) {
            // The kept peaks are copies, because the originals still belong to the old list when
            // the new one replaces it.
            auto* copy = new TPeak3D(*p);
            copy->selected = false;
            kept->AppendNode(copy);
        }
    });
    const int n = kept->GetCount();
    fVolume->SetPeakList(kept);
    return n;
}

TImage3D* TBackPropagation::MotifSideView()
{
    // A motif of no peak stays zero and is shown as it is.
    if (!fMotif)
        BuildPeakMotif(nullptr);
    if (!fMotif)
        return nullptr;
    // The turn and the resampling work on a copy, so fMotif keeps the orientation and size the
    // correlation needs. The caller receives the copy.
    TImage3D* copy = CopyVolume(*fMotif);
    if (!copy)
        return nullptr;
    copy->SetUnits(kUnitAngstrom);
    // Set before the rotation, while the axes still correspond to samplingX, samplingY and
    // samplingZ. A motif of 5 x 5 x 1 voxels at 0.2, 0.2 and 1.0 becomes 1 x 1 x 1 A, which gives
    // AdjustSampling the unequal voxel sizes to even out.
    copy->SetPhysicalSize(copy->Nx() * samplingX, copy->Ny() * samplingY, copy->Nz() * samplingZ);
    copy->RotateAroundX(90.0f);
    copy->SetName(QStringLiteral("3D Peak Motif Side View"));
    copy->AdjustSampling(true);
    return copy;
}
