// The g-square Wilson filter of the back-propagated volume: each section's
// transform weighted by k^2 within gMax and cut beyond, sections on all cores.
#include "tomography/BackPropagation.h"
#include "image/ArrayMemory.h"
#include "image/FFTPlans.h"
#include "image/ParallelBands.h"
#include "image/TImage.h"
#include "stack/TImage3D.h"

#include <algorithm>
#include <cmath>
#include <vector>

// The volume's section size takes precedence over the wave's, so the filter fits the sections
// ApplyWilsonFilter works on. A filter image that already has this size is refilled in place and
// not replaced.
bool TBackPropagation::BuildWilsonFilter(QString* message)
{
    const int nx = fVolume ? fVolume->Nx() : fWave ? fWave->Width() : 0;
    const int ny = fVolume ? fVolume->Ny() : fWave ? fWave->Height() : 0;
    if (nx < 1 || ny < 1) {
        *message = QStringLiteral("There is neither a volume nor a wave to filter");
        return false;
    }
    // Written as negated comparisons so that a NaN sampling is refused too; the samplings are
    // divisors below.
    if (!(samplingX > 0.0f) || !(samplingY > 0.0f) || !std::isfinite(gMax)) {
        *message = QStringLiteral("The samplings must be positive and gmax a number");
        return false;
    }
    if (!fWilson || fWilson->Width() != nx || fWilson->Height() != ny)
        fWilson = std::make_unique<TImage>(nx, ny, kPixelFloat32, nullptr, 90.0f);
    if (!fWilson->HasPixels()) {
        fWilson.reset();
        *message = QStringLiteral("Not enough memory for the filter");
        return false;
    }
    float* w = fWilson->GetData();
    const float fy = 1.0f / (float(ny) * samplingY), fx = 1.0f / (float(nx) * samplingX);
    const float limit = gMax * gMax;
    for (int i = 0; i < ny; ++i) {
        // Frequencies step by 1 / (n * sampling) from the centre index. With nx = 256 and
        // samplingX = 0.2 the step is 1/51.2 = 0.0195 1/A, so j = 128 is zero frequency and j = 0
        // is -2.5 1/A.
        const float ky = float(i - int(float(ny) * 0.5f)) * fy;
        for (int j = 0; j < nx; ++j) {
            const float kx = float(j - int(float(nx) * 0.5f)) * fx;
            const float k2 = kx * kx + ky * ky;
            w[std::size_t(i) * nx + j] = k2 > limit ? 0.0f : k2;
        }
    }
    fWilson->SyncWithArray();
    return true;
}

bool TBackPropagation::ApplyWilsonFilter(QString* message)
{
    if (!fVolume || !fVolume->GetData()) {
        *message = QStringLiteral("There is no volume to filter");
        return false;
    }
    // A filter built earlier is used as it stands; a changed gMax or sampling takes effect through
    // another call of BuildWilsonFilter.
    if (!fWilson && !BuildWilsonFilter(message))
        return false;
    // Must precede the loop below, which overwrites the sections in place.
    if (!KeepPropagatedValues()) {
        *message = QStringLiteral("Not enough memory for a copy of the back-propagated volume");
        return false;
    }
    const int nx = fVolume->Nx(), ny = fVolume->Ny(), nz = fVolume->Nz();
    if (fWilson->Width() != nx || fWilson->Height() != ny) {
        *message = QStringLiteral("The filter does not have the size of the sections");
        return false;
    }
    // The weights in the order a forward transform leaves: storage index u
    // holds the frequency congruent to u within [-n/2, n - 1 - n/2].
    const std::size_t count = std::size_t(nx) * ny;
    std::vector<float> weight(count);
    const float* display = fWilson->GetData();
    for (int i = 0; i < ny; ++i)
        for (int j = 0; j < nx; ++j) {
            // For nx = 4 the columns j = 0, 1, 2, 3 go to u = 2, 3, 0, 1; for nx = 5 they go to 3,
            // 4, 0, 1, 2. Adding nx before the second remainder lifts negative offsets into range.
            const int u = ((j - nx / 2) % nx + nx) % nx, v = ((i - ny / 2) % ny + ny) % ny;
            weight[std::size_t(v) * nx + u] = display[std::size_t(i) * nx + j];
        }
    const bool complex = fVolume->IsComplex();
    TArray3D* data = fVolume->GetData();
    // Removes the factor nx * ny that a forward and an inverse transform without scaling leave
    // together.
    const float norm = 1.0f / float(count);
    // Each band has its own range of sections and its own line buffer, so the bands share nothing
    // they write; the weights are read by all.
    RunInBands(nz, ParallelBandCount(nz, std::int64_t(count) * 30, 1 << 20), [&](int, int begin, int end) {
        float* line = AllocateFloats(2 * count);
        for (int z = begin; z < end; ++z) {
            float* section = data->Section(z);
            for (std::size_t k = 0; k < count; ++k) {
                line[2 * k] = complex ? section[2 * k] : section[k];
                line[2 * k + 1] = complex ? section[2 * k + 1] : 0.0f;
            }
            ForwardFFTOfBuffer(line, nx, ny);
            for (std::size_t k = 0; k < count; ++k) {
                line[2 * k] *= weight[k];
                line[2 * k + 1] *= weight[k];
            }
            InverseFFTOfBuffer(line, nx, ny);
            for (std::size_t k = 0; k < count; ++k) {
                if (complex) {
                    section[2 * k] = line[2 * k] * norm;
                    section[2 * k + 1] = line[2 * k + 1] * norm;
                } else {
                    // The weight is equal at k and -k, so the filtered real section has an
                    // imaginary part of rounding error alone, which is dropped.
                    section[k] = line[2 * k] * norm;
                }
            }
        }
        FreeFloats(line, 2 * count);
    });
    AfterValuesChanged();
    return true;
}
