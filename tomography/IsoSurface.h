#pragma once
// Iso-surface extraction by marching cubes: a regular grid of Nx Ny Nz cells
// over the unit cube [0, 1]^3, which stands for the volume (point p is voxel
// (nx px, ny py, nz pz)); each axis has its own count, n / step (at least one
// cell), so that a cell spans step voxels along every axis whatever the
// volume's shape (one count for all axes would sample a shorter axis's
// voxels unevenly, some twice, and misplace the surface by up to a voxel).
// Each cell samples its eight corners itself from the nearest voxel
// (indices truncated and clamped into the volume); a corner at or below the
// iso value is inside. Vertices lie on the crossed cell edges by linear
// placement; normals are central differences of the sampler 0.01 apart
// (normalised units), pointing from higher to lower values.
//
// Grid node i of N along an axis of n voxels samples voxel n i / N, truncated
// in whole numbers. Every vertex is made once, on the grid edge it lies on,
// and shared by the cells around that edge.
//
// The triangles go to a sink in cell order (x outermost, z innermost), each
// with its vertices in the case table's order. Cells are examined on all
// cores; the sink is called on the calling thread.
#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class TImage3D;

struct TIsoSurfaceParameters {
    float isoValue = 0.0f;
    int samplingStep = 4;     // voxels per cell along every axis
    int complexComponent = 0; // complex volumes: 0 modulus, 1 phase, 2 modulus square, 3 real, other imaginary
    bool logScale = false;    // values v become ln(1 + v), 0 for v < 0
    std::int64_t maxTriangles = 16 * 1024 * 1024;
};

struct TIsoVertex {
    float position[3]; // normalised coordinates
    float normal[3];   // unit length, or zero
};

struct TIsoTriangle {
    TIsoVertex vertex[3];
};

class TIsoTriangleSink {
public:
    virtual ~TIsoTriangleSink() = default;
    virtual void AddTriangle(const TIsoTriangle& triangle) = 0;
    // Told how many triangles are about to come (a hint).
    virtual void ExpectTriangles(std::size_t) {}
};

// Keeps every triangle.
class TIsoTriangleList : public TIsoTriangleSink {
public:
    void AddTriangle(const TIsoTriangle& triangle) override { triangles.push_back(triangle); }
    void ExpectTriangles(std::size_t count) override { triangles.reserve(triangles.size() + count); }
    std::vector<TIsoTriangle> triangles;
};

// The nearest-voxel sampler of the unit cube.
class TIsoSurfaceSampler {
public:
    TIsoSurfaceSampler(const TImage3D& volume, int complexComponent, bool logScale);
    float Sample(float px, float py, float pz) const;
    // The value of voxel (x, y, z), indices within the volume.
    float Voxel(int x, int y, int z) const;
    // The voxels themselves when Voxel reads them unchanged (real, linear), else null.
    const float* PlainVoxels() const { return fComplex || fLog ? nullptr : fData; }
    int Nx() const { return fNx; }
    int Ny() const { return fNy; }
    int Nz() const { return fNz; }

private:
    const float* fData;
    bool fComplex;
    int fNx, fNy, fNz;
    int fComponent;
    bool fLog;
};

// Cells along x, y and z for a sampling step: n / step of each axis in single
// precision, truncated, and at least 1; all 0 for a step below 1 or one
// larger than the longest axis.
std::array<int, 3> IsoSurfaceCellsPerAxis(const TImage3D& volume, int samplingStep);

// The sampling step a window starts with: 4, as long as that leaves the
// grid at least 64 cells along the longest axis (a 256-voxel volume and
// larger); a smaller volume gets the largest step that still does (at least
// 1), so its surface is drawn whole for no more cells than a 256-voxel volume
// costs at step 4.
int DefaultIsoSurfaceSamplingStep(const TImage3D& volume);

// Where between two corner values the iso value is met: (t - a)/(b - a),
// 0.5 when b equals a.
float EdgeCrossingFraction(float a, float b, float t);

// Vertex colours of the views: the normal spectrum (channels may exceed 1),
// and the shaded solid colour, (0.8 |cos| + 0.2) 0.65 times the colour with
// |cos| the cosine between the normal and (1, 1, 1); 0.2 for a zero normal.
void NormalSpectrumColor(const float normal[3], float rgb[3]);
void ShadedSolidColor(const float normal[3], const float solid[3], float rgb[3]);

// Why the volume has no surface at the parameters' iso value (the sampling
// step aside), or empty: no voxels, an iso value that is not a number, no
// voxel that is a number, one value everywhere, every voxel above the iso
// value or every one at or below it. Voxels that are not numbers count as
// outside the surface.
QString IsoSurfaceRefusal(const TImage3D& volume, const TIsoSurfaceParameters& parameters);

// Extracts the surface into the sink. False with a message (the sink has
// received nothing) for a volume IsoSurfaceRefusal refuses, a grid too
// coarse to meet the surface, more triangles than the limit, or a stop; a
// step that gives no cells extracts nothing and succeeds.
bool ExtractIsoSurface(const TImage3D& volume, const TIsoSurfaceParameters& parameters, TIsoTriangleSink& sink,
                       QString* message, const std::atomic<bool>* stop = nullptr);
