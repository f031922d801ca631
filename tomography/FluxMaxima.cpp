/*
 * Finds isolated bright spots in a volume by narrowing candidates in stages. A peak search in each
 * section marks (x, y) columns, a second search along the depth of the marked columns writes
 * surviving values into a zero-filled work volume, and a suppression pass thins that volume before
 * its positive voxels become the list. The first two stages run in parallel bands that write to
 * separate places. Suppression edits the work volume in place and depends on its scan order, so it
 * runs serially after both.
 */
#include "tomography/FluxMaxima.h"
#include "core/Rounding.h"
#include "image/CalibrationUnit.h"
#include "image/ParallelBands.h"
#include "image/TArray.h"
#include "peaks/PeakSearch.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "image/TImage.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The same settings serve the lateral and the depth search, so the distances count voxels within a
// section but sections along a profile.
TPeakFindParameters FluxSearchParameters(const TFluxMaximaParameters& p)
{
    TPeakFindParameters s;
    s.lowerThreshold = p.lowerThreshold;
    s.upperThreshold = p.upperThreshold;
    // Clamped before narrowing: 40000 would otherwise wrap to -25536 as a 16-bit value.
    s.edgeDistance = std::int16_t(std::clamp(p.edgeDistance, 0, 32767));
    s.minDistance = std::int16_t(std::clamp(p.minDistance, 0, 32767));
    s.findMaxima = 1;
    return s;
}

} // namespace

TListArray<TPeak3D>* FindFluxMaxima(const TImage3D& volume, const TFluxMaximaParameters& parameters,
                                    QString* message)
{
    QString ignored;
    QString& error = message ? *message : ignored;
    const TArray3D* data = volume.GetData();
    const int nx = volume.Nx(), ny = volume.Ny(), nz = volume.Nz();
    // Having nothing to search gives an empty list, not null; null means the volume was refused.
    if (!data || !data->Data() || nx < 1 || ny < 1 || nz < 1)
        return new TListArray<TPeak3D>();
    // Of a complex volume the depth profiles and comparisons read the real parts.
    const bool complex = volume.IsComplex() || data->IsComplex();
    const std::size_t stride = complex ? 2 : 1;
    const float* d = data->Data();
    const std::int64_t floats = data->FloatCount();
    // Comparisons with NaN are false, so the depth window test below would treat one as not larger
    // and keep a peak beside it.
    for (std::int64_t i = 0; i < floats; ++i)
        if (!std::isfinite(d[i])) {
            error = QStringLiteral("The flux maxima cannot be found: this volume holds values that are not numbers");
            return nullptr;
        }
    auto* result = new TListArray<TPeak3D>();
    const std::size_t plane = std::size_t(nx) * std::size_t(ny);
    // Real part of a voxel, x running fastest. With nx = 4 and ny = 3, voxel (1, 2, 1) is index 1
    // + 8 + 12 = 21, which is float 42 of a complex volume.
    auto at = [&](int x, int y, int z) {
        const std::size_t i = std::size_t(x) + std::size_t(nx) * std::size_t(y) + plane * std::size_t(z);
        return d[stride * i];
    };
    const TPeakFindParameters search = FluxSearchParameters(parameters);

    // 1-2. Peaks of every section mark their columns.
    std::vector<std::uint8_t> marked(plane, 0);
    std::vector<std::vector<TPeak>> sectionPeaks(static_cast<std::size_t>(nz));
    // Each section fills only its own entry of sectionPeaks, so the bands need no lock. Marking
    // waits for the serial loop after them, because several sections can mark the same column.
    RunInBands(nz, ParallelBandCount(nz, std::int64_t(plane) * 20, 1 << 20), [&](int, int begin, int end) {
        TArray section(nx, ny, TArray::kReal);
        for (int z = begin; z < end; ++z) {
            if (complex) {
                // A complex section is searched as its image shows it.
                const std::unique_ptr<TImage> image(volume.GetImage(z));
                if (image)
                    FindPeaksInArraySerial(RealValuesForSearch(*image), search, nullptr, sectionPeaks[std::size_t(z)]);
                continue;
            }
            // This copy assumes one float per voxel, so complex volumes must have left the loop
            // body before it.
            std::copy(d + plane * std::size_t(z), d + plane * (std::size_t(z) + 1), section.Data());
            section.ResetCaches();
            FindPeaksInArraySerial(section, search, nullptr, sectionPeaks[std::size_t(z)]);
        }
    });
    for (const std::vector<TPeak>& peaks : sectionPeaks)
        for (const TPeak& p : peaks) {
            const int x = int(p.x), y = int(p.y);
            if (x >= 0 && x < nx && y >= 0 && y < ny)
                marked[std::size_t(y) * nx + x] = 1;
        }

    // 3. Depth peaks of every marked column, kept when no value within the
    // window above or below is larger.
    std::vector<float> out(plane * std::size_t(nz), 0.0f);
    const int window = std::max(0, parameters.depthWindow);
    // Bands split the rows y, and a band writes only voxels of its own rows.
    RunInBands(ny, ParallelBandCount(ny, std::int64_t(nx) * nz, 1 << 16), [&](int, int begin, int end) {
        TArray profile(nz, 1, TArray::kReal);
        std::vector<TPeak> peaks;
        for (int y = begin; y < end; ++y)
            for (int x = 0; x < nx; ++x) {
                if (!marked[std::size_t(y) * nx + x])
                    continue;
                for (int z = 0; z < nz; ++z)
                    profile.Data()[z] = at(x, y, z);
                profile.ResetCaches();
                // The profile is an array nz wide and one high, so a peak's x is its depth.
                FindPeaksInArraySerial(profile, search, nullptr, peaks);
                for (const TPeak& p : peaks) {
                    const int t = int(p.x);
                    if (t < 0 || t >= nz)
                        continue;
                    const float g = at(x, y, t);
                    bool kept = true;
                    // Equal neighbours do not reject a peak, and sections outside the volume are
                    // skipped: at t = 3 with a window of 10, only three sections lie on the lower
                    // side.
                    for (int k = 1; k <= window && kept; ++k) {
                        if (t + k < nz && at(x, y, t + k) > g)
                            kept = false;
                        if (t - k >= 0 && at(x, y, t - k) > g)
                            kept = false;
                    }
                    if (kept)
                        out[plane * std::size_t(t) + std::size_t(y) * nx + x] = g;
                }
            }
    });

    // 4. The suppression radius, one Angstrom (ten voxels without a length unit).
    float sx = volume.SamplingX(), sy = volume.SamplingY(), sz = volume.SamplingZ();
    float radius = 10.0f;
    int rx = 10, ry = 10, rz = 10;
    const int unit = volume.UnitCode();
    if (unit == kUnitAngstrom || unit == kUnitNanometre) {
        // Samplings become Angstrom to match the radius: 0.03 nm gives 0.3.
        if (unit == kUnitNanometre) {
            sx *= 10.0f;
            sy *= 10.0f;
            sz *= 10.0f;
        }
        radius = 1.0f;
        // Half-width of the search box in voxels: a sampling of 0.3 gives 3, since 0.9 lies inside
        // the radius and 1.2 does not. A sampling of 0 or less confines the search to the voxel's
        // own index on that axis.
        const auto half = [](float s) { return s > 0.0f ? std::clamp(RoundFloatToInt(1.0f / s), 0, 4096) : 0; };
        rx = half(sx);
        ry = half(sy);
        rz = half(sz);
    }
    const float r2 = radius * radius;

    // 5. Greedy suppression in z, y, x order: the largest value of a
    // neighbourhood stays, every other voxel of it becomes 0.
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                // Zeros include voxels already suppressed, which therefore suppress nothing
                // themselves. With a reach of 3 voxels, values 3, 2, 1 at x = 0, 3, 6 leave both 3
                // and 1, because the 2 is gone when the 1 is visited.
                if (!(out[plane * std::size_t(z) + std::size_t(y) * nx + x] > 0.0f))
                    continue;
                const int x0 = std::max(0, x - rx), x1 = std::min(nx - 1, x + rx);
                const int y0 = std::max(0, y - ry), y1 = std::min(ny - 1, y + ry);
                const int z0 = std::max(0, z - rz), z1 = std::min(nz - 1, z + rz);
                auto inside = [&](int dx, int dy, int dz) {
                    const float ex = dx * sx, ey = dy * sy, ez = dz * sz;
                    return ex * ex + ey * ey + ez * ez < r2;
                };
                float best = -1000.0f;
                std::size_t bestIndex = 0;
                for (int xx = x0; xx <= x1; ++xx)
                    for (int yy = y0; yy <= y1; ++yy)
                        for (int zz = z0; zz <= z1; ++zz) {
                            if (!inside(xx - x, yy - y, zz - z))
                                continue;
                            const std::size_t i = plane * std::size_t(zz) + std::size_t(yy) * nx + xx;
                            // The centre is always inside, so a positive best is found. The strict
                            // test lets the first of equal values win, with x outermost in this
                            // scan.
                            if (out[i] > best) {
                                best = out[i];
                                bestIndex = i;
                            }
                        }
                // Needs the finished scan above. The winner may be a neighbour, in which case the
                // centre voxel is cleared too.
                for (int xx = x0; xx <= x1; ++xx)
                    for (int yy = y0; yy <= y1; ++yy)
                        for (int zz = z0; zz <= z1; ++zz) {
                            const std::size_t i = plane * std::size_t(zz) + std::size_t(yy) * nx + xx;
                            if (i != bestIndex && inside(xx - x, yy - y, zz - z))
                                out[i] = 0.0f;
                        }
            }

    // 6. What remains, z outermost.
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                const float v = out[plane * std::size_t(z) + std::size_t(y) * nx + x];
                if (v > 0.0f) {
                    auto* peak = new TPeak3D;
                    peak->x = x;
                    peak->y = y;
                    peak->z = z;
                    peak->value = v;
                    result->AppendNode(peak);
                }
            }
    return result;
}
