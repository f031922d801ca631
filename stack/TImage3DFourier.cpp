// Volume Fourier transforms, spherical filters and filling from projections.
#include <cmath>
#include <cstring>

#include "core/Matrix4.h"
#include "core/Rounding.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"

namespace {
// Signed frequency of storage index k on an axis of n samples. With n = 8, indices 0 to 4 keep
// their value and 5, 6, 7 become -3, -2, -1.
int Frequency(int k, int n) { return k <= n / 2 ? k : k - n; }
} // namespace

// The section image goes first because it views the storage that is about to change; unlike
// FFT2D(), this body does not rebuild it.
void TImage3D::FFT()
{
    deleteSectionImage();
    // Has to be read before the flags change below, since it records whether the input was
    // real-valued data in real space.
    fRealOrigin = fRealTransform = fRealSpace && !fComplex;
    fData->FFT();
    fRealSpace = false;
    fComplex = true;
    // The reciprocal cell has the supplementary angle: 60 becomes 120, and the same step in IFFT()
    // brings back 60.
    fCellAngle = 180.0f - fCellAngle;
    ToggleReciprocalUnits();
    CountImageMemory();
}

void TImage3D::IFFT(bool keepComplex)
{
    deleteSectionImage();
    fRealTransform = false;
    fData->InverseFFT(keepComplex, true);
    // The flag is read back from the array after the inverse, and CountImageMemory() depends on
    // it, so that call stays last.
    fComplex = fData->IsComplex();
    fRealSpace = true;
    fCellAngle = 180.0f - fCellAngle;
    ToggleReciprocalUnits();
    CountImageMemory();
}

// Transforms each section on its own and leaves z untransformed. The results go to a new array
// because a real volume has no room for two floats per voxel.
void TImage3D::FFT2D()
{
    auto* out = new TArray3D(fNx, fNy, fNz, TArray3D::kComplex);
    for (int z = 0; z < fNz; ++z) {
        TArray section(fNx, fNy, fComplex ? TArray::kComplex : TArray::kReal, fData->Section(z));
        section.FFT();
        std::memcpy(out->Section(z), section.Data(), 2 * std::size_t(fNx) * fNy * sizeof(float));
    }
    fRealOrigin = fRealTransform = fRealSpace && !fComplex;
    // A section image must not go on viewing the storage freed here.
    const bool hadSection = fSectionImage != nullptr;
    deleteSectionImage();
    ReplaceData(out);
    fCellAngle = 180.0f - fCellAngle;
    CountImageMemory();
    if (hadSection)
        ResetSectionImage();
}

void TImage3D::IFFT2D(bool keepComplex)
{
    auto* out = new TArray3D(fNx, fNy, fNz, keepComplex ? TArray3D::kComplex : TArray3D::kReal);
    const std::size_t outFloats = std::size_t(fNx) * fNy * (keepComplex ? 2 : 1);
    for (int z = 0; z < fNz; ++z) {
        TArray section(fNx, fNy, fComplex ? TArray::kComplex : TArray::kReal, fData->Section(z));
        section.InverseFFT(keepComplex, true);
        std::memcpy(out->Section(z), section.Data(), outFloats * sizeof(float));
    }
    const bool hadSection = fSectionImage != nullptr;
    deleteSectionImage();
    ReplaceData(out);
    fRealTransform = false;
    fRealSpace = true;
    fCellAngle = 180.0f - fCellAngle;
    CountImageMemory();
    if (hadSection)
        ResetSectionImage();
}

// Goes to Fourier space, changes coefficients by their distance from the origin and returns a real
// volume, even from a complex one. Distances use fSampling as it stands after FFT(), so the radius
// must be in those units.
void TImage3D::SphericalFilter(int kind, float radius)
{
    FFT();
    const float r2 = radius * radius;
    float* d = fData->Data();
    for (int i = 0; i < fNz; ++i) {
        const float w = Frequency(i, fNz) * fSampling[2];
        for (int j = 0; j < fNy; ++j) {
            const float v = Frequency(j, fNy) * fSampling[1];
            for (int k = 0; k < fNx; ++k) {
                const float u = Frequency(k, fNx) * fSampling[0];
                const float q2 = u * u + v * v + w * w;
                float* p = d + 2 * (k + std::int64_t(fNx) * (j + std::int64_t(fNy) * i));
                // The comparisons are strict, so a coefficient exactly on the radius is left
                // alone. With radius 3 and unit spacing, (1, 2, 2) has q2 = 9 and stays; (1, 1, 2)
                // has q2 = 6 and is cleared by kind 0 or multiplied by 6 by kind 2.
                if (kind == 0 && r2 > q2) {
                    p[0] = p[1] = 0.0f;
                } else if (kind == 1 && r2 < q2) {
                    p[0] = p[1] = 0.0f;
                } else if (kind == 2 && r2 > q2) {
                    p[0] *= q2;
                    p[1] *= q2;
                }
            }
        }
    }
    fRealTransform = false;
    fData->InverseFFT(false, true);
    fComplex = false;
    fRealSpace = true;
    fCellAngle = 180.0f - fCellAngle;
    ToggleReciprocalUnits();
    CountImageMemory();
}

void TImage3D::HighPassFilter(float radius) { SphericalFilter(0, radius); }
void TImage3D::LowPassFilter(float radius) { SphericalFilter(1, radius); }
void TImage3D::WilsonFilter(float radius) { SphericalFilter(2, radius); }

// Weights start at 1 so that the division in EndFill() is defined where no projection lands. The
// weights of a fill already open are discarded.
void TImage3D::InitFill()
{
    delete fFillWeights;
    // Cleared before the allocation, so that a throw there leaves no pointer to freed weights.
    fFillWeights = nullptr;
    fFillWeights = new TArray3D(fNx, fNy, fNz);
    fFillWeights->SetStorage(fData->Storage());
    *fFillWeights = 1.0f;
}

void TImage3D::FillFromProjection(const TImage* projection, float tiltAngle, float axisAngle)
{
    if (!projection || !projection->HasPixels())
        return;
    if (!fFillWeights)
        InitFill();
    double a[4][4], b[4][4], c[4][4], d[4][4], e[4][4], t1[4][4], t2[4][4], M[4][4], T[4][4];
    // The three middle factors make a tilt about x; the outer two turn the tilt axis onto x and
    // back, and axisAngle 90 makes it y. T, the transpose, is the inverse rotation. With tilt 60
    // about y, pixel offset (10, 0) goes to (5, 0, 8.66).
    RotationMatrixZ(-axisAngle, a);
    RotationMatrixY(-90.0f, b);
    RotationMatrixZ(-tiltAngle, c);
    RotationMatrixY(90.0f, d);
    RotationMatrixZ(axisAngle, e);
    MultiplyMatrix4(t1, a, b);
    MultiplyMatrix4(t2, t1, c);
    MultiplyMatrix4(t1, t2, d);
    MultiplyMatrix4(M, t1, e);
    TransposeMatrix4(M, T);

    if (projection->IsRealSpace() != fRealSpace) {
        fRealSpace = projection->IsRealSpace();
        fData->SetStorage(fRealSpace ? 0 : 1);
        if (fSectionImage)
            fSectionImage->SetRealSpace(fRealSpace);
    }
    // Promotion changes the floats per voxel, so the memory count and the section image are
    // renewed before values are added.
    if (projection->IsComplex() && !fComplex) {
        fData->MakeComplex();
        fComplex = true;
        CountImageMemory();
        ResetSectionImage();
    }
    const int n = projection->Width(), h = projection->Height();
    const TArray* p = projection->GetArray();
    float* weights = fFillWeights->Data();
    auto rotate = [&T](double x, double y, double out[3]) {
        for (int r = 0; r < 3; ++r)
            out[r] = T[r][0] * x + T[r][1] * y;
    };
    if (!fComplex || (projection->IsComplex() && fRealSpace && projection->IsRealSpace())) {
        if (fComplex != projection->IsComplex())
            return;
        const int w = fComplex ? 2 : 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < n; ++x) {
                double e3[3];
                // Pixel (n / 2, h / 2) lands on the volume's centre voxel. Values are added to the
                // nearest voxel and counted in the weights; they stay sums until EndFill().
                rotate(x - n / 2, y - h / 2, e3);
                const int X = RoundToInt(fNx / 2 + e3[0]);
                const int Y = RoundToInt(fNy / 2 - e3[1]);
                const int Z = RoundToInt(e3[2] + fNz / 2);
                if (X < 0 || Y < 0 || Z < 0 || X >= fNx || Y >= fNy || Z >= fNz)
                    continue;
                const float* v = p->At(x, y);
                float* o = fData->At(X, Y, Z);
                o[0] += v[0];
                if (w == 2)
                    o[1] += v[1];
                weights[X + std::int64_t(fNx) * (Y + std::int64_t(fNy) * Z)] += 1.0f;
            }
        return;
    }
    if (!projection->IsComplex())
        return; // a real projection adds nothing to a complex volume
    // Central section inserted in Fourier space.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < n; ++x) {
            const int g = Frequency(x, n), f = Frequency(y, h);
            double e3[3];
            rotate(g, f, e3);
            const int X = RoundToInt(e3[0]), Y = RoundToInt(e3[1]), Z = RoundToInt(e3[2]);
            // Nothing is interpolated here: a coefficient is inserted only if it falls within 0.01
            // of a lattice point on all three axes. Offset (1, 0) at tilt 45 about y gives 0.707
            // and is dropped.
            if (std::fabs(e3[0] - X) > 0.01 || std::fabs(e3[1] - Y) > 0.01 || std::fabs(e3[2] - Z) > 0.01)
                continue;
            if (!(-fNx / 2 < X && X <= fNx / 2 && -fNy / 2 < Y && Y <= fNy / 2 && -fNz / 2 < Z && Z <= fNz / 2))
                continue;
            const int sx = X < 0 ? X + fNx : X, sy = Y < 0 ? Y + fNy : Y, sz = Z < 0 ? Z + fNz : Z;
            const float* v = p->AtWrapped(g, f);
            float* o = fData->At(sx, sy, sz);
            o[0] += v[0];
            o[1] += v[1];
            weights[sx + std::int64_t(fNx) * (sy + std::int64_t(fNy) * sz)] += 1.0f;
        }
}

void TImage3D::EndFill()
{
    if (!fFillWeights)
        return;
    float* w = fFillWeights->Data();
    // Takes off the starting 1 where something was added: three hits left weight 4, which becomes
    // 3. Voxels without a hit keep weight 1 and so their value. What a voxel held before the fill
    // is part of its sum.
    for (std::int64_t i = 0; i < fFillWeights->Count(); ++i)
        if (w[i] > 1.0f)
            w[i] -= 1.0f;
    *fData /= *fFillWeights;
    delete fFillWeights;
    fFillWeights = nullptr;
}
