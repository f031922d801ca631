#pragma once
// Periodic test images of known plane group: sums of cosine waves with integer
// frequencies (so the image repeats exactly across its edges), centred on a
// chosen point, and the plane-group record of such an image made as the
// crystallographic windows make it.
#include <cmath>
#include <memory>
#include <vector>

#include "analysis/symmetry/LatticeDefinition.h"
#include "analysis/symmetry/PlaneGroupAnalysis.h"
#include "image/TImage.h"
#include "peaks/LatticeSearch.h"
#include "peaks/TLattice.h"

namespace symmetry_images {

// A wave of u cycles across the width and v down the height.
struct TWave {
    int u, v;
    double amplitude;
    double phase = 0.0; // radians, added to the wave's argument
};

// 1 + sum of A cos(2 pi (u (x - cx) / W + v (y - cy) / H)): every wave has
// its crest at (cx, cy), so the motif's symmetry centre sits there.
inline std::unique_ptr<TImage> CosineImage(int width, int height, const std::vector<TWave>& waves, double cx,
                                           double cy)
{
    std::vector<float> pixels(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double f = 1.0;
            for (const TWave& w : waves)
                f += w.amplitude * std::cos(2.0 * M_PI * (w.u * (x - cx) / width + w.v * (y - cy) / height) + w.phase);
            pixels[std::size_t(y) * width + std::size_t(x)] = float(f);
        }
    return std::make_unique<TImage>(width, height, kPixelFloat32, pixels.data());
}

// A square p4mm motif of n cells across a square image: the waves (1,0),
// (0,1), (1,1), (1,-1), (2,0), (0,2) of the cell with mirror-related
// amplitudes equal.
inline std::vector<TWave> P4mmWaves(int n)
{
    return {{n, 0, 1.0}, {0, n, 1.0}, {n, n, 0.5}, {n, -n, 0.5}, {2 * n, 0, 0.3}, {0, 2 * n, 0.3}};
}

// A rectangular p2mm motif: nu cells across, nv down, unequal weights along the
// two axes and no diagonal mirror.
inline std::vector<TWave> P2mmWaves(int nu, int nv)
{
    return {{nu, 0, 1.0}, {0, nv, 0.6}, {nu, nv, 0.4}, {nu, -nv, 0.4}, {0, 2 * nv, 0.25}};
}

// A hexagonal p6mm motif on the reciprocal vectors a* = (n, 0) and b* = (n/2,
// m) (cycles per image): the first ring g = a*, b*, b* - a* and the second
// a* + b*, 2b* - a*, b* - 2a* with equal amplitudes.
inline std::vector<TWave> P6mmWaves(int n, int m)
{
    const int h = n / 2;
    return {{n, 0, 1.0}, {h, m, 1.0}, {h - n, m, 1.0}, {n + h, m, 0.35}, {2 * h - n, 2 * m, 0.35},
            {h - 2 * n, m, 0.35}};
}

// The record of an image (a copy is transformed) with the lattice a*, b*
// (spectrum pixels about the centre), all its reflections within half the
// width taken.
inline std::unique_ptr<TPlaneGroupAnalysisData> RecordOfImage(const TImage& image, FPoint aStar, FPoint bStar,
                                                              float* mean = nullptr)
{
    TImage spectrum(image);
    const float m = PrepareCrystallographicTransform(spectrum);
    if (mean)
        *mean = m;
    TLattice lattice(FPoint{double(spectrum.Width() / 2), double(spectrum.Height() / 2)}, aStar, bStar);
    lattice.scale = spectrum.XScale();
    lattice.calibrationUnit = spectrum.GetCalibrationUnit();
    LatticeSearchRadius = float(spectrum.Width() / 2);
    QString error;
    return BuildPlaneGroupAnalysisData(spectrum, lattice, error);
}

} // namespace symmetry_images
