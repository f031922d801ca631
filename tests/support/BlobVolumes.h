#pragma once
// Real volumes holding Gaussian blobs (height 100, sigma 1.5 voxels unless
// told), for 3D peak searches with known answers: each blob's maximum lies
// on its centre voxel.
#include <cmath>
#include <initializer_list>

#include "stack/TArray3D.h"
#include "stack/TImage3D.h"

struct TBlobCentre {
    int x, y, z;
};

inline TImage3D* GaussianBlobVolume(int nx, int ny, int nz, std::initializer_list<TBlobCentre> blobs,
                                    double height = 100.0, double sigma = 1.5)
{
    auto* volume = new TImage3D(nx, ny, nz, TArray3D::kReal);
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x) {
                double v = 0.0;
                for (const TBlobCentre& b : blobs) {
                    const double r2 = double(x - b.x) * (x - b.x) + double(y - b.y) * (y - b.y) + double(z - b.z) * (z - b.z);
                    v += height * std::exp(-r2 / (2 * sigma * sigma));
                }
                *volume->GetData()->At(x, y, z) = float(v);
            }
    return volume;
}
