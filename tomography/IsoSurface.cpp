#include "tomography/IsoSurface.h"
#include "core/platform/ProcessorCount.h"
#include "image/ParallelBands.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "tomography/MarchingCubesTables.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <new>

namespace {

// i of the sampler along an axis of n voxels: n p truncated, clamped into the volume.
int SampleIndex(int n, float p)
{
    const float v = float(n) * p;
    if (!(v > 0.0f))
        return 0; // negative, or not a number
    if (v >= float(n))
        return n - 1;
    return std::min(int(v), n - 1);
}

// The same for a position given in voxels (n p), in double precision.
int VoxelIndex(int n, double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= double(n))
        return n - 1;
    return std::min(int(v), n - 1);
}

// The voxels the grid nodes 0 ... N of one axis sample: node i stands for
// voxel position n i / N, truncated in whole numbers (a product in single
// precision can fall just below a whole number and sample a plane twice),
// and the positions 0.01 (normalised units) either side of it that the
// normals sample.
struct TAxisNodes {
    std::vector<int> at, below, above;
    TAxisNodes(int n, int cells)
        : at(std::size_t(cells) + 1), below(std::size_t(cells) + 1), above(std::size_t(cells) + 1)
    {
        const std::int64_t N = cells;
        for (std::int64_t i = 0; i <= N; ++i) {
            at[std::size_t(i)] = int(std::min<std::int64_t>(i * n / N, n - 1));
            // n (i / N -+ 0.01) = (100 n i -+ n N) / (100 N), floored.
            const std::int64_t low = 100 * std::int64_t(n) * i - n * N, high = 100 * std::int64_t(n) * i + n * N;
            below[std::size_t(i)] = low <= 0 ? 0 : int(std::min<std::int64_t>(low / (100 * N), n - 1));
            above[std::size_t(i)] = int(std::min<std::int64_t>(high / (100 * N), n - 1));
        }
    }
};

// A triangle as three vertices of its block.
struct TVertexTriple {
    std::int32_t v[3];
};

// The range of the values the extraction reads; notANumber when one is none.
// The range of the voxels that are numbers (low > high when there are none).
struct TIsoValueRange {
    float low = 0.0f, high = 0.0f;
};

TIsoValueRange IsoValueRange(const TIsoSurfaceSampler& sampler)
{
    const int nx = sampler.Nx(), ny = sampler.Ny(), nz = sampler.Nz();
    const float* plain = sampler.PlainVoxels();
    const std::size_t plane = std::size_t(nx) * std::size_t(ny);
    const int bands = ParallelBandCount(nz, std::int64_t(plane), 1 << 20);
    std::vector<TIsoValueRange> parts(static_cast<std::size_t>(bands));
    RunInBands(nz, bands, [&](int band, int begin, int end) {
        float low = INFINITY, high = -INFINITY;
        for (int z = begin; z < end; ++z) {
            if (plain) {
                const float* d = plain + plane * std::size_t(z);
                // A voxel that is not a number compares false and leaves both as they are.
                for (std::size_t i = 0; i < plane; ++i) {
                    low = std::min(low, d[i]);
                    high = std::max(high, d[i]);
                }
            } else {
                for (int y = 0; y < ny; ++y)
                    for (int x = 0; x < nx; ++x) {
                        const float v = sampler.Voxel(x, y, z);
                        low = std::min(low, v);
                        high = std::max(high, v);
                    }
            }
        }
        parts[std::size_t(band)] = {low, high};
    });
    TIsoValueRange all{INFINITY, -INFINITY};
    for (const TIsoValueRange& p : parts) {
        all.low = std::min(all.low, p.low);
        all.high = std::max(all.high, p.high);
    }
    return all;
}

QString IsoNumber(double v) { return QString::number(v, 'g', 6); }

} // namespace

TIsoSurfaceSampler::TIsoSurfaceSampler(const TImage3D& volume, int complexComponent, bool logScale)
    : fData(volume.GetData() ? volume.GetData()->Data() : nullptr), fComplex(volume.IsComplex()), fNx(volume.Nx()),
      fNy(volume.Ny()), fNz(volume.Nz()), fComponent(complexComponent), fLog(logScale)
{
}

float TIsoSurfaceSampler::Voxel(int x, int y, int z) const
{
    const std::size_t i = std::size_t(x) + std::size_t(fNx) * (std::size_t(y) + std::size_t(fNy) * std::size_t(z));
    float v;
    if (!fComplex) {
        v = fData[i];
    } else {
        const float re = fData[2 * i], im = fData[2 * i + 1];
        switch (fComponent) {
        case 0: v = std::sqrt(re * re + im * im); break;
        case 1: v = std::atan2(im, re); break;
        case 2: v = re * re + im * im; break;
        case 3: v = re; break;
        default: v = im; break;
        }
    }
    if (fLog)
        v = v < 0.0f ? 0.0f : std::log(1.0f + v);
    return v;
}

float TIsoSurfaceSampler::Sample(float px, float py, float pz) const
{
    return Voxel(SampleIndex(fNx, px), SampleIndex(fNy, py), SampleIndex(fNz, pz));
}

std::array<int, 3> IsoSurfaceCellsPerAxis(const TImage3D& volume, int samplingStep)
{
    if (samplingStep < 1)
        return {0, 0, 0};
    const int n[3] = {volume.Nx(), volume.Ny(), volume.Nz()};
    if (int(float(std::max({n[0], n[1], n[2]})) / float(samplingStep)) < 1)
        return {0, 0, 0};
    // An axis shorter than the step still gets the one cell across it.
    std::array<int, 3> cells;
    for (int a = 0; a < 3; ++a)
        cells[std::size_t(a)] = std::max(1, int(float(n[a]) / float(samplingStep)));
    return cells;
}

int DefaultIsoSurfaceSamplingStep(const TImage3D& volume)
{
    const int m = std::max({volume.Nx(), volume.Ny(), volume.Nz()});
    return std::clamp(m / 64, 1, 4);
}

float EdgeCrossingFraction(float a, float b, float t)
{
    const float d = b - a;
    if (d == 0.0f)
        return 0.5f;
    const float f = float(double(t - a) / double(d));
    // Values that are not numbers place the vertex mid-edge.
    return std::isfinite(f) ? f : 0.5f;
}

void NormalSpectrumColor(const float n[3], float rgb[3])
{
    const auto pos = [](float v) { return std::max(v, 0.0f); };
    rgb[0] = pos(n[0]) + 0.5f * pos(-n[1]) + 0.5f * pos(-n[2]);
    rgb[1] = pos(n[1]) + 0.5f * pos(-n[2]) + 0.5f * pos(-n[0]);
    rgb[2] = pos(n[2]) + 0.5f * pos(-n[0]) + 0.5f * pos(-n[1]);
}

void ShadedSolidColor(const float n[3], const float solid[3], float rgb[3])
{
    const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
    double k = 0.2;
    if (length > 0.0) {
        const double c = std::fabs(double(n[0]) + n[1] + n[2]) / (std::sqrt(3.0) * length);
        k = (0.8 * c + 0.2) * 0.65;
    }
    for (int a = 0; a < 3; ++a)
        rgb[a] = float(solid[a] * k);
}

QString IsoSurfaceRefusal(const TImage3D& volume, const TIsoSurfaceParameters& parameters)
{
    if (volume.Nx() < 1 || volume.Ny() < 1 || volume.Nz() < 1 || !volume.GetData() || !volume.GetData()->Data())
        return QStringLiteral("The volume holds no voxels");
    const float t = parameters.isoValue;
    if (std::isnan(t))
        return QStringLiteral("The iso value is not a number");
    const TIsoSurfaceSampler sampler(volume, parameters.complexComponent, parameters.logScale);
    const TIsoValueRange range = IsoValueRange(sampler);
    // Voxels that are not numbers count as outside; only a volume of nothing else
    // has no surface for that reason.
    if (range.low > range.high)
        return QStringLiteral("The volume holds no voxels that are numbers: it has no iso-surface");
    if (range.low == range.high)
        return QStringLiteral("The volume has the value %1 everywhere: it has no iso-surface").arg(IsoNumber(range.low));
    if (t < range.low || t >= range.high)
        return (t < range.low ? QStringLiteral("Every voxel lies above the iso value %1")
                              : QStringLiteral("Every voxel lies at or below the iso value %1"))
                   .arg(IsoNumber(t))
            + QStringLiteral(" (the volume's values run from %1 to %2): there is no surface")
                  .arg(IsoNumber(range.low), IsoNumber(range.high));
    return {};
}

bool ExtractIsoSurface(const TImage3D& volume, const TIsoSurfaceParameters& parameters, TIsoTriangleSink& sink,
                       QString* message, const std::atomic<bool>* stop)
{
    QString ignored;
    QString& error = message ? *message : ignored;
    if (volume.Nx() < 1 || volume.Ny() < 1 || volume.Nz() < 1 || !volume.GetData() || !volume.GetData()->Data()) {
        error = QStringLiteral("The volume holds no voxels");
        return false;
    }
    const std::array<int, 3> cellCount = IsoSurfaceCellsPerAxis(volume, parameters.samplingStep);
    const int Nx = cellCount[0], Ny = cellCount[1], Nz = cellCount[2];
    if (Nx <= 0)
        return true;
    // What would give no surface, or one of zero normals, is said instead.
    error = IsoSurfaceRefusal(volume, parameters);
    if (!error.isEmpty())
        return false;
    const float t = parameters.isoValue;
    const TIsoSurfaceSampler sampler(volume, parameters.complexComponent, parameters.logScale);

    const float h[3] = {float(1.0 / Nx), float(1.0 / Ny), float(1.0 / Nz)};
    const int nx = volume.Nx(), ny = volume.Ny(), nz = volume.Nz();
    const TAxisNodes ax(nx, Nx), ay(ny, Ny), az(nz, Nz);
    const float* plain = sampler.PlainVoxels();
    const std::size_t rowStride = std::size_t(nx), planeStride = std::size_t(nx) * std::size_t(ny);
    const auto voxel = [&sampler, plain, rowStride, planeStride](int x, int y, int z) {
        return plain ? plain[std::size_t(x) + rowStride * std::size_t(y) + planeStride * std::size_t(z)]
                     : sampler.Voxel(x, y, z);
    };

    // Blocks of up to kBlock cells along x, each swept through (y, z) with
    // z innermost: the nodes of one y plane are read row by row (kBlock + 1
    // neighbours in memory: the rows, not the cells, are what a sweep pays
    // for, so the blocks are wide), and every vertex is made once, on the
    // grid edge it lies on, for all the cells that share it. The cores take
    // bands of y planes of the blocks (a band makes the vertices of its first
    // plane again). Triangles are kept per band and slab of constant x so
    // that they leave in cell order.
    constexpr int kBlock = 63;
    const int blocks = (Nx + kBlock - 1) / kBlock;
    const int bands = std::clamp((3 * UsableThreadCount() + blocks - 1) / blocks, 1, std::max(1, Ny / 16));
    const int items = blocks * bands;
    std::vector<std::vector<TVertexTriple>> slabs;
    std::vector<std::vector<TIsoVertex>> itemVertices;
    try {
        slabs.resize(std::size_t(bands) * std::size_t(Nx));
        itemVertices.resize(std::size_t(items));
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("Not enough memory for the iso-surface");
        return false;
    }
    std::atomic<std::int64_t> total{0};
    std::atomic<bool> failed{false}, tooMany{false};
    const auto work = [&](int, int begin, int end) {
        try {
            for (int item = begin; item < end && !failed.load(std::memory_order_relaxed); ++item) {
                const int b = item / bands, band = item % bands;
                const int jBegin = int(std::int64_t(Ny) * band / bands), jEnd = int(std::int64_t(Ny) * (band + 1) / bands);
                const int i0 = b * kBlock, cells = std::min(Nx, i0 + kBlock) - i0, nodes = cells + 1;
                const std::uint64_t all = nodes == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << nodes) - 1;
                const std::size_t rows = std::size_t(Nz) + 1;
                // Two y planes of node values and inside bits (bit a: node
                // i0 + a at or below the iso value), their x- and z-edge
                // vertices, and the y-edge vertices between them.
                std::vector<float> values[2] = {std::vector<float>(rows * nodes), std::vector<float>(rows * nodes)};
                std::vector<std::uint64_t> inside[2] = {std::vector<std::uint64_t>(rows), std::vector<std::uint64_t>(rows)};
                std::vector<std::int32_t> xEdge[2] = {std::vector<std::int32_t>(rows * cells),
                                                      std::vector<std::int32_t>(rows * cells)};
                std::vector<std::int32_t> zEdge[2] = {std::vector<std::int32_t>(rows * nodes),
                                                      std::vector<std::int32_t>(rows * nodes)};
                std::vector<std::int32_t> yEdge(rows * nodes);
                std::vector<TIsoVertex>& vertices = itemVertices[std::size_t(item)];
                std::vector<TVertexTriple>* bandSlabs = slabs.data() + std::size_t(band) * std::size_t(Nx);
                std::int64_t added = 0;

                // The vertex on the edge from node (i, j, k) one node on along
                // the axis, between the values a and b there.
                const auto addVertex = [&](int axis, int i, int j, int k, float a, float bv) {
                    const float f = EdgeCrossingFraction(a, bv, t);
                    const int node[3] = {i, j, k};
                    TIsoVertex vertex;
                    for (int q = 0; q < 3; ++q)
                        vertex.position[q] = float(node[q]) * h[q];
                    vertex.position[axis] += f * h[axis];
                    // The normal from the sampler 0.01 either side, in voxels
                    // of each axis; the nodes' own positions by whole numbers.
                    const TAxisNodes* axes[3] = {&ax, &ay, &az};
                    const int n[3] = {nx, ny, nz}, N[3] = {Nx, Ny, Nz};
                    int centre[3], below[3], above[3];
                    for (int q = 0; q < 3; ++q) {
                        if (q == axis) {
                            const double v = (double(node[q]) + double(f)) * n[q] / N[q], d = 0.01 * n[q];
                            centre[q] = VoxelIndex(n[q], v);
                            below[q] = VoxelIndex(n[q], v - d);
                            above[q] = VoxelIndex(n[q], v + d);
                        } else {
                            centre[q] = axes[q]->at[std::size_t(node[q])];
                            below[q] = axes[q]->below[std::size_t(node[q])];
                            above[q] = axes[q]->above[std::size_t(node[q])];
                        }
                    }
                    float* nn = vertex.normal;
                    nn[0] = voxel(below[0], centre[1], centre[2]) - voxel(above[0], centre[1], centre[2]);
                    nn[1] = voxel(centre[0], below[1], centre[2]) - voxel(centre[0], above[1], centre[2]);
                    nn[2] = voxel(centre[0], centre[1], below[2]) - voxel(centre[0], centre[1], above[2]);
                    const float length = std::sqrt(nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2]);
                    if (length != 0.0f && std::isfinite(length))
                        for (int q = 0; q < 3; ++q)
                            nn[q] /= length;
                    else
                        nn[0] = nn[1] = nn[2] = 0.0f;
                    vertices.push_back(vertex);
                    return std::int32_t(vertices.size() - 1);
                };
                // Plane j into buffer p: its values, inside bits, and the
                // vertices on its x and z edges.
                const auto fillPlane = [&](int j, int p) {
                    const int y = ay.at[std::size_t(j)];
                    float* v = values[p].data();
                    std::uint64_t* in = inside[p].data();
                    for (int k = 0; k <= Nz; ++k) {
                        const int z = az.at[std::size_t(k)];
                        float* row = v + std::size_t(k) * nodes;
                        std::uint64_t bits = 0;
                        if (plain) {
                            const float* source = plain + rowStride * std::size_t(y) + planeStride * std::size_t(z);
                            for (int a = 0; a < nodes; ++a)
                                row[a] = source[ax.at[std::size_t(i0 + a)]];
                        } else {
                            for (int a = 0; a < nodes; ++a)
                                row[a] = sampler.Voxel(ax.at[std::size_t(i0 + a)], y, z);
                        }
                        for (int a = 0; a < nodes; ++a)
                            bits |= std::uint64_t(row[a] <= t) << a;
                        in[k] = bits;
                    }
                    for (int k = 0; k <= Nz; ++k) {
                        const float* row = v + std::size_t(k) * nodes;
                        for (std::uint64_t d = (in[k] ^ (in[k] >> 1)) & (all >> 1); d; d &= d - 1) {
                            const int a = std::countr_zero(d);
                            xEdge[p][std::size_t(k) * cells + a] = addVertex(0, i0 + a, j, k, row[a], row[a + 1]);
                        }
                    }
                    for (int k = 0; k < Nz; ++k) {
                        const float* row = v + std::size_t(k) * nodes;
                        for (std::uint64_t d = in[k] ^ in[k + 1]; d; d &= d - 1) {
                            const int a = std::countr_zero(d);
                            zEdge[p][std::size_t(k) * nodes + a] = addVertex(2, i0 + a, j, k, row[a], row[a + nodes]);
                        }
                    }
                };

                fillPlane(jBegin, jBegin & 1);
                for (int j = jBegin; j < jEnd; ++j) {
                    if ((stop && stop->load(std::memory_order_relaxed)) || failed.load(std::memory_order_relaxed))
                        break;
                    const int c = j & 1, u = c ^ 1;
                    fillPlane(j + 1, u);
                    const std::uint64_t* low = inside[c].data();
                    const std::uint64_t* high = inside[u].data();
                    for (int k = 0; k <= Nz; ++k)
                        for (std::uint64_t d = low[k] ^ high[k]; d; d &= d - 1) {
                            const int a = std::countr_zero(d);
                            yEdge[std::size_t(k) * nodes + a] =
                                addVertex(1, i0 + a, j, k, values[c][std::size_t(k) * nodes + a],
                                          values[u][std::size_t(k) * nodes + a]);
                        }
                    for (int k = 0; k < Nz; ++k) {
                        const std::uint64_t m00 = low[k], m01 = low[k + 1], m10 = high[k], m11 = high[k + 1];
                        // A row of cells whose corners are all inside or all outside has no surface.
                        if ((m00 | m01 | m10 | m11) == 0 || (m00 & m01 & m10 & m11) == all)
                            continue;
                        const std::int32_t* x0 = xEdge[c].data() + std::size_t(k) * cells;
                        const std::int32_t* x1 = xEdge[c].data() + std::size_t(k + 1) * cells;
                        const std::int32_t* x2 = xEdge[u].data() + std::size_t(k) * cells;
                        const std::int32_t* x3 = xEdge[u].data() + std::size_t(k + 1) * cells;
                        const std::int32_t* y0 = yEdge.data() + std::size_t(k) * nodes;
                        const std::int32_t* y1 = yEdge.data() + std::size_t(k + 1) * nodes;
                        const std::int32_t* z0 = zEdge[c].data() + std::size_t(k) * nodes;
                        const std::int32_t* z1 = zEdge[u].data() + std::size_t(k) * nodes;
                        for (int a = 0; a < cells; ++a) {
                            const int index = int((m00 >> a) & 1) | int((m00 >> (a + 1)) & 1) << 1
                                | int((m10 >> (a + 1)) & 1) << 2 | int((m10 >> a) & 1) << 3 | int((m01 >> a) & 1) << 4
                                | int((m01 >> (a + 1)) & 1) << 5 | int((m11 >> (a + 1)) & 1) << 6
                                | int((m11 >> a) & 1) << 7;
                            if (index == 0 || index == 255)
                                continue;
                            // The cell's edges 0-11 (corners 0-1, 1-2, 2-3, 3-0,
                            // 4-5, 5-6, 6-7, 7-4, 0-4, 1-5, 2-6, 3-7; corner c at
                            // x + (c is 1, 2, 5 or 6), y + (c is 2, 3, 6 or 7),
                            // z + (c >= 4)) on the grid's edges.
                            const std::int32_t edge[12] = {x0[a], y0[a + 1], x2[a], y0[a], x1[a], y1[a + 1],
                                                           x3[a], y1[a], z0[a], z0[a + 1], z1[a + 1], z1[a]};
                            std::vector<TVertexTriple>& slab = bandSlabs[i0 + a];
                            const std::int8_t* row = kMarchingCubesTriangleTable[index];
                            for (int n = 0; n < 15 && row[n] >= 0; n += 3) {
                                slab.push_back({{edge[row[n]], edge[row[n + 1]], edge[row[n + 2]]}});
                                ++added;
                            }
                        }
                    }
                    if (added > 4096) {
                        if (total.fetch_add(added) + added > parameters.maxTriangles) {
                            tooMany = true;
                            failed = true;
                        }
                        added = 0;
                    }
                }
                if (total.fetch_add(added) + added > parameters.maxTriangles) {
                    tooMany = true;
                    failed = true;
                }
            }
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    };
    RunInBands(items, items, work);
    if (stop && stop->load()) {
        error = QStringLiteral("The iso-surface was stopped");
        return false;
    }
    if (tooMany) {
        error = QStringLiteral("The iso-surface would have more than %1 triangles: choose a larger sampling step")
                    .arg(parameters.maxTriangles);
        return false;
    }
    if (failed) {
        error = QStringLiteral("Not enough memory for the iso-surface");
        return false;
    }
    if (total.load() == 0) {
        error = QStringLiteral("The surface at %1 falls between the samples of step %2: choose a smaller sampling step")
                    .arg(IsoNumber(t))
                    .arg(parameters.samplingStep);
        return false;
    }
    sink.ExpectTriangles(std::size_t(total.load()));
    for (int b = 0; b < blocks; ++b) {
        for (int i = b * kBlock; i < std::min(Nx, (b + 1) * kBlock); ++i)
            for (int band = 0; band < bands; ++band) {
                const std::vector<TIsoVertex>& vertices = itemVertices[std::size_t(b) * bands + band];
                std::vector<TVertexTriple>& slab = slabs[std::size_t(band) * Nx + i];
                for (const TVertexTriple& triple : slab)
                    sink.AddTriangle({{vertices[std::size_t(triple.v[0])], vertices[std::size_t(triple.v[1])],
                                       vertices[std::size_t(triple.v[2])]}});
                std::vector<TVertexTriple>().swap(slab);
            }
        for (int band = 0; band < bands; ++band)
            std::vector<TIsoVertex>().swap(itemVertices[std::size_t(b) * bands + band]);
    }
    return true;
}
