#include "tomography/IsoSurface.h"
#include "image/ParallelBands.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "tomography/MarchingCubesTables.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int kCornerOffset[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
constexpr int kEdgeCorners[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                     {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
constexpr int kEdgeDirection[12][3] = {{1, 0, 0},  {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0},
                                       {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, 1},  {0, 0, 1}, {0, 0, 1}};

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

// Voxel indices of the low and high corners of every cell along one axis.
struct TCellIndices {
    std::vector<int> low, high;
    TCellIndices(int n, int cells, float h) : low(static_cast<std::size_t>(cells)), high(static_cast<std::size_t>(cells))
    {
        for (int i = 0; i < cells; ++i) {
            const float p = float(i) * h;
            low[std::size_t(i)] = SampleIndex(n, p);
            high[std::size_t(i)] = SampleIndex(n, p + h);
        }
    }
};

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

int IsoSurfaceCellsPerAxis(const TImage3D& volume, int samplingStep)
{
    if (samplingStep < 1)
        return 0;
    const int m = std::max({volume.Nx(), volume.Ny(), volume.Nz()});
    return int(float(m) / float(samplingStep));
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

void IsoSurfaceNormal(const TIsoSurfaceSampler& s, float px, float py, float pz, float n[3])
{
    const auto minus = [](float p) { return float(double(p) - 0.01); };
    const auto plus = [](float p) { return float(double(p) + 0.01); };
    n[0] = s.Sample(minus(px), py, pz) - s.Sample(plus(px), py, pz);
    n[1] = s.Sample(px, minus(py), pz) - s.Sample(px, plus(py), pz);
    n[2] = s.Sample(px, py, minus(pz)) - s.Sample(px, py, plus(pz));
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length != 0.0f && std::isfinite(length))
        for (int a = 0; a < 3; ++a)
            n[a] /= length;
    else
        n[0] = n[1] = n[2] = 0.0f;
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

bool ExtractIsoSurface(const TImage3D& volume, const TIsoSurfaceParameters& parameters, TIsoTriangleSink& sink,
                       QString* message, const std::atomic<bool>* stop)
{
    QString ignored;
    QString& error = message ? *message : ignored;
    if (volume.Nx() < 1 || volume.Ny() < 1 || volume.Nz() < 1 || !volume.GetData() || !volume.GetData()->Data()) {
        error = QStringLiteral("The volume holds no voxels");
        return false;
    }
    const int N = IsoSurfaceCellsPerAxis(volume, parameters.samplingStep);
    if (N <= 0)
        return true;
    const float h = float(1.0 / N);
    const float t = parameters.isoValue;
    const TIsoSurfaceSampler sampler(volume, parameters.complexComponent, parameters.logScale);
    const TCellIndices ix(volume.Nx(), N, h), iy(volume.Ny(), N, h), iz(volume.Nz(), N, h);

    // Slabs of constant x, filled in (y, z) order; blocks of neighbouring
    // slabs run together so that the inner loop walks along x in memory.
    constexpr int kBlock = 16;
    const int blocks = (N + kBlock - 1) / kBlock;
    std::vector<std::vector<TIsoTriangle>> slabs;
    try {
        slabs.resize(std::size_t(N));
    } catch (const std::bad_alloc&) {
        error = QStringLiteral("Not enough memory for the iso-surface");
        return false;
    }
    std::atomic<std::int64_t> total{0};
    std::atomic<bool> failed{false}, tooMany{false};
    const float* plain = sampler.PlainVoxels();
    const std::size_t nx = std::size_t(volume.Nx()), ny = std::size_t(volume.Ny());
    const auto work = [&](int, int begin, int end) {
        try {
            for (int b = begin; b < end && !failed.load(std::memory_order_relaxed); ++b) {
                const int i0 = b * kBlock, i1 = std::min(N, i0 + kBlock);
                std::int64_t added = 0;
                // Corner values of the block's cells along x for the four (y, z)
                // rows of a cell row: each voxel is read once per row, and the
                // rows of the upper z are kept for the next cell row.
                float rowValues[4][2][kBlock];
                float(*r00)[kBlock] = rowValues[0];
                float(*r10)[kBlock] = rowValues[1];
                float(*r01)[kBlock] = rowValues[2];
                float(*r11)[kBlock] = rowValues[3];
                const auto voxel = [&sampler, plain, nx, ny](int x, int y, int z) {
                    return plain ? plain[std::size_t(x) + nx * (std::size_t(y) + ny * std::size_t(z))]
                                 : sampler.Voxel(x, y, z);
                };
                const auto fetchRow = [&](int y, int z, float (*row)[kBlock]) {
                    for (int i = i0; i < i1; ++i)
                        row[0][i - i0] = voxel(ix.low[std::size_t(i)], y, z);
                    for (int i = i0; i < i1; ++i)
                        row[1][i - i0] = i + 1 < i1 && ix.high[std::size_t(i)] == ix.low[std::size_t(i) + 1]
                                             ? row[0][i + 1 - i0]
                                             : voxel(ix.high[std::size_t(i)], y, z);
                };
                for (int j = 0; j < N; ++j) {
                    if ((stop && stop->load(std::memory_order_relaxed)) || failed.load(std::memory_order_relaxed))
                        break;
                    const float py = float(j) * h;
                    const int y0 = iy.low[std::size_t(j)], y1 = iy.high[std::size_t(j)];
                    for (int k = 0; k < N; ++k) {
                        const float pz = float(k) * h;
                        const int z0 = iz.low[std::size_t(k)], z1 = iz.high[std::size_t(k)];
                        if (k > 0 && z0 == iz.high[std::size_t(k) - 1]) {
                            std::swap(r00, r01);
                            std::swap(r10, r11);
                        } else {
                            fetchRow(y0, z0, r00);
                            fetchRow(y1, z0, r10);
                        }
                        fetchRow(y0, z1, r01);
                        fetchRow(y1, z1, r11);
                        float(*const rows[2][2])[kBlock] = {{r00, r01}, {r10, r11}};  // [dy][dz]
                        for (int i = i0; i < i1; ++i) {
                            float v[8];
                            int index = 0;
                            for (int c = 0; c < 8; ++c) {
                                v[c] = rows[kCornerOffset[c][1]][kCornerOffset[c][2]][kCornerOffset[c][0]][i - i0];
                                if (v[c] <= t)
                                    index |= 1 << c;
                            }
                            const int edges = kMarchingCubesEdgeTable[index];
                            if (edges == 0)
                                continue;
                            const float p[3] = {float(i) * h, py, pz};
                            TIsoVertex vertex[12];
                            for (int e = 0; e < 12; ++e) {
                                if (!(edges & (1 << e)))
                                    continue;
                                const int a = kEdgeCorners[e][0], bb = kEdgeCorners[e][1];
                                const float f = EdgeCrossingFraction(v[a], v[bb], t);
                                for (int axis = 0; axis < 3; ++axis)
                                    vertex[e].position[axis] =
                                        (f * float(kEdgeDirection[e][axis]) + float(kCornerOffset[a][axis])) * h
                                        + p[axis];
                                IsoSurfaceNormal(sampler, vertex[e].position[0], vertex[e].position[1],
                                                 vertex[e].position[2], vertex[e].normal);
                            }
                            std::vector<TIsoTriangle>& slab = slabs[std::size_t(i)];
                            const std::int8_t* row = kMarchingCubesTriangleTable[index];
                            for (int n = 0; n < 15 && row[n] >= 0; n += 3) {
                                slab.push_back({{vertex[row[n]], vertex[row[n + 1]], vertex[row[n + 2]]}});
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
    RunInBands(blocks, blocks, work);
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
    sink.ExpectTriangles(std::size_t(std::max<std::int64_t>(0, total.load())));
    for (std::vector<TIsoTriangle>& slab : slabs) {
        for (const TIsoTriangle& triangle : slab)
            sink.AddTriangle(triangle);
        std::vector<TIsoTriangle>().swap(slab);
    }
    return true;
}
