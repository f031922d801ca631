/*
 * Finds peaks in a volume by searching its XY, XZ and YZ planes in two dimensions and letting each
 * hit vote for the voxels around it. Voxels with enough votes that no stronger neighbour
 * suppresses become peaks, placed at a local centre of mass. FindPeaks3D deletes the list the
 * volume holds but only returns the new one, so the caller has to store it before GetPeakMotif or
 * ThresholdPeaksWithMotif can use it. Those two work on XY patches around the stored peaks: one
 * averages them into a motif, the other keeps the peaks whose patch correlates with a motif.
 */
#include "peaks/Peaks3D.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PeakSearch.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"

namespace peaks_3d {

// The volume's real values: a complex volume by its section image's display
// mode (modulus without one).
std::vector<float> RealVolume(const TImage3D& volume)
{
    // The data must exist, which FindPeaks3D checks before calling. The allocation may throw, and
    // the caller catches that.
    const TArray3D* data = volume.GetData();
    const std::size_t n = std::size_t(volume.Nx()) * std::size_t(volume.Ny()) * std::size_t(volume.Nz());
    std::vector<float> out(n);
    const float* in = data->Data();
    if (!volume.IsComplex()) {
        std::copy(in, in + n, out.begin());
        return out;
    }
    const int mode = volume.GetSectionImage() ? volume.GetSectionImage()->GetComplexDisplayMode() : kShowModulus;
    for (std::size_t i = 0; i < n; ++i) {
        // Complex voxels are stored as interleaved pairs, so voxel i starts at float 2 * i.
        const float re = in[2 * i], im = in[2 * i + 1];
        switch (mode) {
        case kShowPhase: out[i] = std::atan2(im, re); break;
        case kShowModulusSquared: out[i] = re * re + im * im; break;
        case kShowRealPart: out[i] = re; break;
        case kShowImaginaryPart: out[i] = im; break;
        default: out[i] = std::sqrt(re * re + im * im); break;
        }
    }
    return out;
}

// A plane separation in pixels: size / sampling, truncated, bounded.
int Separation(float size, float sampling)
{
    // Written as a negation so that a NaN sampling also gives 0, which switches the minimum
    // distance off. Size 20 at sampling 3 gives 6.
    if (!(sampling > 0.0f) || !std::isfinite(size / sampling))
        return 0;
    return int(std::clamp(size / sampling, 0.0f, 32767.0f));
}

} // namespace peaks_3d

using namespace peaks_3d;

// Returns a list the caller owns. Null with a message means no voxels or no memory for the work
// arrays; a search that finds nothing returns an empty list instead.
TListArray<TPeak3D>* FindPeaks3D(TImage3D& volume, float threshold1, float threshold2, float size, QString* error)
{
    const int nx = volume.Nx(), ny = volume.Ny(), nz = volume.Nz();
    if (nx <= 0 || ny <= 0 || nz <= 0 || !volume.GetData() || !volume.GetData()->Data()) {
        if (error)
            *error = QStringLiteral("The volume holds no voxels");
        return nullptr;
    }
    // Both volume-sized buffers are obtained before the old peak list is deleted, so a failure
    // here leaves the volume's peaks as they were.
    std::vector<float> votes, data;
    try {
        votes.assign(std::size_t(nx) * std::size_t(ny) * std::size_t(nz), 0.0f);
        data = RealVolume(volume);
    } catch (const std::bad_alloc&) {
        if (error)
            *error = QStringLiteral("Failed to allocate 3D Peak array");
        return nullptr;
    }
    // A new search replaces the volume's peaks, also when it finds none.
    volume.DeletePeakList();
    // The cast on z comes first so that the whole product is computed in size_t and does not
    // overflow int for large volumes.
    auto at = [&](int x, int y, int z) { return (std::size_t(z) * ny + std::size_t(y)) * nx + std::size_t(x); };
    // The order of the thresholds selects the sense: (10, 50) looks for maxima, (50, 10) for
    // minima between the same limits. Equal values mean minima.
    const bool maxima = threshold2 > threshold1;
    TPeakFindParameters p;
    // cmRadius and edgeDistance stay 0, so plane peaks are neither merged nor refined, and those
    // on the border of a plane count as well.
    p.lowerThreshold = std::min(threshold1, threshold2);
    p.upperThreshold = std::max(threshold1, threshold2);
    p.findMaxima = maxima ? 1 : 0;
    // Searches one plane of w x h pixels filled by value(u, v); its peaks
    // come back in plane coordinates.
    auto searchPlane = [&](int w, int h, int separation, auto&& value, std::vector<TPeak>& peaks) {
        TArray plane(w, h, TArray::kReal);
        float* d = plane.Data();
        for (int v = 0; v < h; ++v)
            for (int u = 0; u < w; ++u)
                d[std::size_t(v) * w + u] = value(u, v);
        // A distance beyond the plane's diagonal reaches every pixel of it
        // already: bounding it there keeps the result and the disc small.
        const int diagonal = int(std::ceil(std::hypot(double(w), double(h))));
        // A 64 x 48 plane has a diagonal of 80, so a separation of 500 is passed on as 80. The
        // 32767 keeps the cast to int16 in range.
        p.minDistance = std::int16_t(std::clamp(separation, 0, std::min(diagonal, 32767)));
        FindPeaksInArray(plane, p, nullptr, peaks);
    };
    // visit(i, j, l, voxel) for the voxels of the 5 x 5 x 5 neighbourhood of
    // (x, y, z) inside the volume, offsets (i, j, l), z outermost, x innermost.
    auto forNeighbourhood = [&](int x, int y, int z, auto&& visit) {
        for (int l = -2; l <= 2; ++l)
            for (int j = -2; j <= 2; ++j)
                for (int i = -2; i <= 2; ++i) {
                    const int xx = x + i, yy = y + j, zz = z + l;
                    if (xx < 0 || xx >= nx || yy < 0 || yy >= ny || zz < 0 || zz >= nz)
                        continue;
                    visit(i, j, l, at(xx, yy, zz));
                }
    };
    // With set, the block is written to 1 however many hits overlap; without it, each hit adds 1.
    // The XY pass uses set and must therefore run first, since it would wipe out counts made by
    // the other two.
    auto vote = [&](int cx, int cy, int cz, bool set) {
        forNeighbourhood(cx, cy, cz, [&](int, int, int, std::size_t voxel) {
            float& v = votes[voxel];
            v = set ? 1.0f : v + 1.0f;
        });
    };
    std::vector<TPeak> peaks;
    const float sx = volume.SamplingX(), sy = volume.SamplingY(), sz = volume.SamplingZ();
    // In XY the distance is at least 8 pixels, even for size 0. With size 20 and samplings 2 and 4
    // the separations are 10 and 5; the smaller, 5, is raised to 8. The other two orientations
    // have no such floor.
    const int xySeparation = std::max(8, std::min(Separation(size, sx), Separation(size, sy)));
    AppendToLog("Finding peaks in the XY planes...\n");
    for (int z = 0; z < nz; ++z) {
        AppendToLog(QString::asprintf("Processing plane number %d of %d...\n", z + 1, nz));
        searchPlane(nx, ny, xySeparation, [&](int u, int v) { return data[at(u, v, z)]; }, peaks);
        for (const TPeak& peak : peaks)
            vote(RoundToInt(peak.x), RoundToInt(peak.y), z, true);
    }
    AppendToLog("Finding peaks in the XZ planes...\n");
    const int xzSeparation = std::min(Separation(size, sz), Separation(size, sx));
    for (int y = 0; y < ny; ++y) {
        AppendToLog(QString::asprintf("Processing plane number %d of %d...\n", y + 1, ny));
        ProcessEvents();
        // The plane's second axis is z here, so peak.y is a section number and the fixed y goes in
        // the middle of the vote.
        searchPlane(nx, nz, xzSeparation, [&](int u, int v) { return data[at(u, y, v)]; }, peaks);
        for (const TPeak& peak : peaks)
            vote(RoundToInt(peak.x), y, RoundToInt(peak.y), false);
    }
    AppendToLog("Finding peaks in the YZ planes...\n");
    const int yzSeparation = std::min(Separation(size, sz), Separation(size, sy));
    for (int x = 0; x < nx; ++x) {
        AppendToLog(QString::asprintf("Processing plane number %d of %d...\n", x + 1, nx));
        ProcessEvents();
        // Here u is y and v is z, so peak.x is a row of the volume and peak.y a section.
        searchPlane(ny, nz, yzSeparation, [&](int u, int v) { return data[at(x, u, v)]; }, peaks);
        for (const TPeak& peak : peaks)
            vote(x, RoundToInt(peak.x), RoundToInt(peak.y), false);
    }
    AppendToLog("Setting final peaks....\n");
    // Votes needed: 4 inside, 3 on a face, 2 on an edge, 1 in a corner. A hit in one plane of each
    // orientation gives 1 + 1 + 1 = 3, so an inner voxel also needs a hit from a nearby parallel
    // XZ or YZ plane. The result is at least 1, so a voxel set to 0 below cannot pass again.
    auto threshold = [&](int x, int y, int z) {
        const int b = (x == 0 || x == nx - 1) + (y == 0 || y == ny - 1) + (z == 0 || z == nz - 1);
        return float(4 - b);
    };
    // Suppression: a strictly more extreme neighbour takes the votes over.
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                if (votes[at(x, y, z)] < threshold(x, y, z))
                    continue;
                std::size_t candidate = at(x, y, z);
                float best = data[candidate];
                // The scan stays centred on (x, y, z) while candidate moves to each better voxel.
                // For maxima, a centre of 5 followed by 7 and then 9 clears the votes of 5 and 7
                // and leaves those of 9 unchanged. The comparison is strict, so equal values do
                // not suppress each other.
                forNeighbourhood(x, y, z, [&](int, int, int, std::size_t voxel) {
                    const float v = data[voxel];
                    if (maxima ? v > best : v < best) {
                        // Clear before moving on: after the next line candidate is already the
                        // better voxel, whose votes must stay.
                        votes[candidate] = 0.0f;
                        candidate = voxel;
                        best = v;
                    }
                });
            }
    auto* list = new TListArray<TPeak3D>();
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                if (votes[at(x, y, z)] < threshold(x, y, z))
                    continue;
                // Centre of mass of the 5 x 5 x 5 neighbourhood weighted by the
                // data values themselves, for minima too.
                double s = 0, sxv = 0, syv = 0, szv = 0;
                // Offsets are relative to the voxel: weights 1 at i = 0 and 3 at i = 1 give sxv /
                // s = 3 / 4, a shift of 0.75 in x.
                forNeighbourhood(x, y, z, [&](int i, int j, int l, std::size_t voxel) {
                    const double v = data[voxel];
                    s += v;
                    sxv += v * i;
                    syv += v * j;
                    szv += v * l;
                });
                // Values of both signs can cancel in the sum and throw the centre
                // outside the neighbourhood: then the voxel itself.
                auto* peak = new TPeak3D;
                // Values 3 at i = 0 and -2 at i = 2 give s = 1 and sxv = -4, outside the block.
                // One bad axis drops the shift on all three.
                const bool weighed = s != 0.0 && std::fabs(sxv / s) <= 2.0 && std::fabs(syv / s) <= 2.0 &&
                                     std::fabs(szv / s) <= 2.0;
                peak->x = x + (weighed ? sxv / s : 0.0);
                peak->y = y + (weighed ? syv / s : 0.0);
                peak->z = z + (weighed ? szv / s : 0.0);
                // The value is that of the voxel itself, not one interpolated at the shifted
                // centre.
                peak->value = data[at(x, y, z)];
                list->AppendNode(peak);
            }
    AppendToLog("Finished finding peaks\n");
    return list;
}

// Size 0 turns the minimum distance off in XZ and YZ and leaves 8 pixels in XY. Null is returned
// both for a failed search and when no peak remains, but error is set only for the failure. The
// volume's former list is gone in the second case too.
TListArray<TPeak3D>* FindPeaksWithThresholds(TImage3D& volume, float lower, float upper,
                                             const TDoubleRect* selection, QString* error)
{
    TListArray<TPeak3D>* list = FindPeaks3D(volume, lower, upper, 0.0f, error);
    if (!list)
        return nullptr;
    if (selection)
        KeepPeaks3DInSelection(*list, *selection);
    if (list->GetCount() == 0) {
        delete list;
        return nullptr;
    }
    return list;
}

// Averages the square XY patches centred on the stored peaks, each taken from the peak's own
// section. The caller owns the image, which stays all zero when no patch fits inside the volume.
TImage* GetPeakMotif(TImage3D& volume, float width)
{
    TListArray<TPeak3D>* peaks = volume.GetPeakList();
    if (!peaks)
        return nullptr;
    float pixel = volume.SamplingX();
    // Under unit code 2 a pixel counts ten times as much, so the same width spans a tenth of the
    // pixels.
    if (volume.UnitCode() == 2)
        pixel *= 10.0f;
    if (!(pixel > 0.0f) || !std::isfinite(width / pixel) || !(width >= 0.0f))
        return nullptr;
    const int nx = volume.Nx(), ny = volume.Ny(), nz = volume.Nz();
    // The side c is odd so that the peak falls on the middle pixel: width 20 at pixel 2 gives 10,
    // then b = 5 and c = 11.
    const int b = RoundFloatToInt(std::min(width / pixel, float(std::min(nx, ny)))) / 2;
    const int c = 2 * b + 1;
    auto* sum = new TImage(c, c, kPixelFloat32, nullptr, 90.0f);
    float* s = sum->GetData();
    std::fill(s, s + std::size_t(c) * c, 0.0f);
    const TArray3D* data = volume.GetData();
    int count = 0;
    peaks->ForEach([&](const TPeak3D* p) {
        const int rx = RoundToInt(p->x), ry = RoundToInt(p->y), rz = RoundToInt(p->z);
        const int left = rx - b, top = ry - b;
        // The patch lies wholly inside its section (z checked too).
        if (left < 0 || top < 0 || left + c > nx || top + c > ny || rz < 0 || rz >= nz)
            return;
        for (int y = 0; y < c; ++y)
            for (int x = 0; x < c; ++x)
                s[std::size_t(y) * c + x] += *data->At(left + x, top + y, rz); // the real part
        ++count;
    });
    // Without a contributing patch the division would be 0 / 0 and fill the image with NaN.
    if (count > 0)
        for (std::size_t i = 0; i < std::size_t(c) * c; ++i)
            s[i] /= float(count);
    // The pixels were written through a raw pointer, so the reset has to follow the last write.
    sum->GetArray()->ResetCaches();
    return sum;
}

// Tests x and y only, so peaks of any section can stay, and all four borders count as inside.
// Survivors are copied out before the list is emptied and come back as new nodes, so pointers to
// the old ones must not be kept.
void KeepPeaks3DInSelection(TListArray<TPeak3D>& peaks, const TDoubleRect& rect)
{
    std::vector<TPeak3D> kept;
    peaks.ForEach([&](const TPeak3D* p) {
        if (p->x >= rect.left && p->x <= rect.right && p->y >= rect.top && p->y <= rect.bottom)
            kept.push_back(*p);
    });
    while (peaks.GetCount() > 0) {
        // Index 0 exists as long as the count is above zero; the loop ends because each message
        // removes one node.
        std::int32_t first = 0;
        TMessage m('dlte', &first);
        peaks.HandleMessage(&m);
    }
    for (TPeak3D p : kept) {
        p.selected = false;
        peaks.Append(new TPeak3D(p));
    }
}

// Replaces the volume's list by the peaks whose patch reaches the threshold. A false return leaves
// the list untouched; a peak too near the border for a whole patch is dropped.
bool ThresholdPeaksWithMotif(TImage3D& volume, const TImage& motif, float threshold, QString* error)
{
    TListArray<TPeak3D>* peaks = volume.GetPeakList();
    if (!peaks)
        return true; // nothing to keep or drop
    const int a = motif.Width(), h = motif.Height();
    if (a < 1 || h < 1 || !motif.HasPixels()) {
        if (error)
            *error = QStringLiteral("The motif has no pixels");
        return false;
    }
    std::vector<float> m(std::size_t(a) * h);
    double mean = 0.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < a; ++x)
            mean += m[std::size_t(y) * a + x] = motif.GetPixelValue(x, y);
    // Subtracting the mean makes the motif sum to zero, so a constant added to a patch does not
    // change products. It does raise squares: motif (1, 3) becomes (-1, 1), and patch (-1, 1)
    // scores 1 while (1, 3) scores 2 / sqrt(10 * 2), about 0.45.
    mean /= double(m.size());
    double norm = 0.0;
    for (float& v : m) {
        v = float(v - mean);
        norm += double(v) * v;
    }
    norm = std::sqrt(norm);
    if (!(norm > 0.0) || !std::isfinite(norm)) {
        if (error)
            *error = QStringLiteral("The motif is flat: it correlates with nothing");
        return false;
    }
    const int nx = volume.Nx(), ny = volume.Ny(), nz = volume.Nz();
    const TArray3D* data = volume.GetData();
    auto* kept = new TListArray<TPeak3D>;
    peaks->ForEach([&](const TPeak3D* p) {
        // For an odd side this is the centring GetPeakMotif uses: a = 11 starts 5 pixels to the
        // left. An even side has one pixel more on the right: a = 10 starts 4 to the left.
        const int x0 = RoundToInt(p->x) - (a - 1) / 2, y0 = RoundToInt(p->y) - (h - 1) / 2, z = RoundToInt(p->z);
        // The whole patch inside its section.
        if (x0 < 0 || y0 < 0 || x0 + a > nx || y0 + h > ny || z < 0 || z >= nz)
            return;
        double squares = 0.0, products = 0.0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < a; ++x) {
                const double v = *data->At(x0 + x, y0 + y, z); // the real part
                squares += v * v;
                products += v * m[std::size_t(y) * a + x];
            }
        if (!(squares > 0.0))
            return; // an empty patch has no correlation
        const double corr = products / (std::sqrt(squares) * norm);
        // The comparison is made in float, the precision of threshold; a NaN correlation fails it
        // and drops the peak.
        if (float(corr) >= threshold) {
            auto* copy = new TPeak3D;
            copy->x = p->x;
            copy->y = p->y;
            copy->z = p->z;
            copy->value = p->value;
            copy->phase = p->phase;
            kept->Append(copy);
        }
    });
    // The old list is replaced only after it has been walked to the end. The new one may be empty.
    volume.SetPeakList(kept);
    return true;
}
