// Rotation, resampling, de-skewing, mirroring and tiling of volumes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/Alerts.h"
#include "core/Matrix4.h"
#include "core/Rounding.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"

namespace {

// Right angles are special-cased because the float sine and cosine of a rounded pi miss 0 by a
// tiny amount. In Rotate() that could push a source position just below 0, where floor gives -1
// and the voxel is skipped. Other multiples, such as 360, take the general path.
void ExactCosSin(float degrees, double& c, double& s)
{
    if (degrees == 0.0f) {
        c = 1;
        s = 0;
    } else if (degrees == 180.0f || degrees == -180.0f) {
        c = -1;
        s = 0;
    } else if (degrees == 90.0f) {
        c = 0;
        s = 1;
    } else if (degrees == -90.0f || degrees == 270.0f) {
        c = 0;
        s = -1;
    } else {
        float r = degrees;
        DegreesToRadiansF(r);
        c = std::cos(r);
        s = std::sin(r);
    }
}

void Zero(double m[4][4])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = 0.0;
}

// Turns a signed frequency into a storage index, -3 on 8 samples giving 5. It adds n at most once
// and does not reduce values of n or more, so the caller must check or limit the range.
int WrapOnce(int v, int n) { return v < 0 ? v + n : v; }

} // namespace

// Applied to a column vector, +90 degrees takes +x to +z and +z to -x.
void RotationMatrixY(float degrees, double m[4][4])
{
    double c, s;
    ExactCosSin(degrees, c, s);
    Zero(m);
    m[0][0] = c;
    m[0][2] = -s;
    m[1][1] = 1;
    m[2][0] = s;
    m[2][2] = c;
}

// Applied to a column vector, +90 degrees takes +x to -y and +y to +x.
void RotationMatrixZ(float degrees, double m[4][4])
{
    double c, s;
    ExactCosSin(degrees, c, s);
    Zero(m);
    m[0][0] = c;
    m[0][1] = s;
    m[1][0] = -s;
    m[1][1] = c;
    m[2][2] = 1;
}

void TImage3D::RotateAroundX(float degrees) { Rotate(0, degrees); }
void TImage3D::RotateAroundY(float degrees) { Rotate(1, degrees); }
void TImage3D::RotateAroundZ(float degrees) { Rotate(2, degrees); }

// Rotates into a new array large enough for the turned box, then replaces the old one.
// Fourier-ordered data is moved voxel by voxel about the zero frequency; other data is
// interpolated about the box centre.
void TImage3D::Rotate(int axis, float degrees)
{
    double R[4][4];
    if (axis == 0) {
        double c, s;
        ExactCosSin(degrees, c, s);
        Zero(R);
        R[0][0] = 1;
        R[1][1] = c;
        R[1][2] = s;
        R[2][1] = -s;
        R[2][2] = c;
    } else if (axis == 1) {
        RotationMatrixY(degrees, R);
    } else {
        RotationMatrixZ(degrees, R);
    }
    // The two axes that change: (y, z), (x, z) or (x, y).
    const int a = axis == 0 ? 1 : 0;
    const int b = axis == 2 ? 1 : 2;
    const double theta = double(degrees) * M_PI / 180.0;
    const float ac = float(std::fabs(std::cos(theta))), as = float(std::fabs(std::sin(theta)));
    int n[3] = {fNx, fNy, fNz};
    int m[3] = {fNx, fNy, fNz};
    // Extent of the turned box along both changing axes. Sizes 100 and 50 at 30 degrees give 111.6
    // and 93.3, so 112 and 93; at 90 degrees they swap. Both lines read the old sizes in n, not
    // the ones being written to m.
    m[a] = RoundFloatToInt(n[a] * ac + n[b] * as);
    m[b] = RoundFloatToInt(n[b] * ac + n[a] * as);
    m[a] = std::max(m[a], 1);
    m[b] = std::max(m[b], 1);
    float p[3] = {fPhysical[0], fPhysical[1], fPhysical[2]};
    // The physical size grows by the same rule; both values are computed before either is stored,
    // because each needs the old pair.
    const float pa = p[a] * ac + p[b] * as, pb = p[b] * ac + p[a] * as;
    p[a] = pa;
    p[b] = pb;

    auto* out = new TArray3D(m[0], m[1], m[2], fComplex ? TArray3D::kComplex : TArray3D::kReal);
    out->SetStorage(fData->Storage());
    const int w = fComplex ? 2 : 1;
    if (fData->Storage() == 1) {
        // Fourier data: every stored voxel moves to its rotated place.
        for (int i = 0; i < n[2]; ++i)
            for (int j = 0; j < n[1]; ++j)
                for (int k = 0; k < n[0]; ++k) {
                    // Here the middle index of an even axis counts as negative: with n = 8, index
                    // 4 becomes -4, whereas index 3 stays 3.
                    const double u = k > (n[0] - 1) / 2 ? k - n[0] : k;
                    const double v = j > (n[1] - 1) / 2 ? j - n[1] : j;
                    const double t = i > (n[2] - 1) / 2 ? i - n[2] : i;
                    // This maps source to target, so rounding can send two voxels to one place,
                    // where the later one wins, and can leave other places unreached; those keep
                    // what the new array started with.
                    int X = RoundToInt(R[0][0] * u + R[0][1] * v + R[0][2] * t);
                    int Y = RoundToInt(R[1][0] * u + R[1][1] * v + R[1][2] * t);
                    int Z = RoundToInt(R[2][0] * u + R[2][1] * v + R[2][2] * t);
                    X = WrapOnce(X, m[0]);
                    Y = WrapOnce(Y, m[1]);
                    Z = WrapOnce(Z, m[2]);
                    if (X < 0 || Y < 0 || Z < 0 || X >= m[0] || Y >= m[1] || Z >= m[2])
                        continue;
                    const float* s = fData->At(k, j, i);
                    float* d = out->At(X, Y, Z);
                    d[0] = s[0];
                    if (w == 2)
                        d[1] = s[1];
                }
    } else {
        // This branch runs the other way: for each output voxel the inverse rotation finds the
        // source position, so rounding leaves no holes inside the volume.
        double Ri[4][4];
        InvertMatrix4(R, Ri);
        // Centres lie at (n - 1) / 2, which is 2 for five voxels and 1.5, between two voxels, for
        // four.
        const double c[3] = {(n[0] - 1) / 2.0, (n[1] - 1) / 2.0, (n[2] - 1) / 2.0};
        const double cn[3] = {(m[0] - 1) / 2.0, (m[1] - 1) / 2.0, (m[2] - 1) / 2.0};
        // Neighbours one past the last column or row read as 0, so values fade out at those edges.
        // z has no check here; the caller of B must keep zz in range.
        auto V = [&](int x, int y, int z, int part) -> float {
            if (x > n[0] - 1 || y > n[1] - 1)
                return 0.0f;
            return fData->At(x, y, z)[part];
        };
        for (int z = 0; z < m[2]; ++z)
            for (int y = 0; y < m[1]; ++y)
                for (int x = 0; x < m[0]; ++x) {
                    const double d[3] = {x - cn[0], y - cn[1], z - cn[2]};
                    double q[3];
                    for (int r = 0; r < 3; ++r)
                        q[r] = c[r] + Ri[r][0] * d[0] + Ri[r][1] * d[1] + Ri[r][2] * d[2];
                    const double fx0 = std::floor(q[0]), fy0 = std::floor(q[1]), fz0 = std::floor(q[2]);
                    if (fx0 < 0 || fy0 < 0 || fz0 < 0 || fx0 > n[0] - 1 || fy0 > n[1] - 1 || fz0 > n[2] - 1)
                        continue;
                    const int x0 = int(fx0), y0 = int(fy0), z0 = int(fz0);
                    const float fx = float(q[0] - fx0), fy = float(q[1] - fy0), fz = float(q[2] - fz0);
                    float* o = out->At(x, y, z);
                    for (int part = 0; part < w; ++part) {
                        auto B = [&](int zz) {
                            return (1 - fy) * ((1 - fx) * V(x0, y0, zz, part) + fx * V(x0 + 1, y0, zz, part))
                                   + fy * ((1 - fx) * V(x0, y0 + 1, zz, part) + fx * V(x0 + 1, y0 + 1, zz, part));
                        };
                        // The last section has no successor, so it is used alone, which also keeps
                        // z0 + 1 from reading past the array.
                        o[part] = z0 <= n[2] - 2 ? (1 - fz) * B(z0) + fz * B(z0 + 1) : B(z0);
                    }
                }
    }
    ReplaceData(out);
    std::copy(p, p + 3, fPhysical);
    // Needs the new voxel counts, so it comes after ReplaceData(). The spacing can shift slightly
    // because the counts were rounded.
    fSampling[0] = fPhysical[0] / float(fNx);
    fSampling[1] = fPhysical[1] / float(fNy);
    fSampling[2] = fPhysical[2] / float(fNz);
    // The old section number may not exist in the new volume.
    fCurrentSection = 0;
    CountImageMemory();
    ResetSectionImage();
}

// Brings the three axes to one spacing by linear interpolation, first within sections and then
// along z. With spacings 1, 1, 2 and a physical size of 100 on each axis, the smallest gives 100
// voxels per axis and the largest 50. Spacings within 0.1 percent of x count as equal already.
void TImage3D::AdjustSampling(bool useSmallest)
{
    const float sx = fSampling[0], sy = fSampling[1], sz = fSampling[2];
    if (std::fabs((sx - sy) / sx) < 0.001f && std::fabs((sx - sz) / sx) < 0.001f)
        return;
    const float target = useSmallest ? std::min({sx, sy, sz}) : std::max({sx, sy, sz});
    const int nx = std::max(1, RoundFloatToInt(fPhysical[0] / target));
    const int ny = std::max(1, RoundFloatToInt(fPhysical[1] / target));
    const int nz = std::max(1, RoundFloatToInt(fPhysical[2] / target));
    const int w = fComplex ? 2 : 1;
    const TArray3D::Kind kind = fComplex ? TArray3D::kComplex : TArray3D::kReal;

    // Stays an alias of fData when the section size does not change, which is why plane is
    // compared with fData before it is deleted below.
    TArray3D* plane = fData;
    if (nx != fNx || ny != fNy) {
        plane = new TArray3D(nx, ny, fNz, kind);
        for (int z = 0; z < fNz; ++z)
            for (int y = 0; y < ny; ++y) {
                // Position in old rows: with target 1 and old spacing 2, new row 3 lies at 1.5 and
                // takes half of row 1 and half of row 2. The modulo treats the volume as periodic,
                // so positions past the last row blend with row 0.
                const float ys = y * target / sy;
                const int t = int(ys);
                const int yA = t % fNy, yB = (yA + 1) % fNy;
                const float wy = ys - t;
                for (int x = 0; x < nx; ++x) {
                    const float xs = x * target / sx;
                    const int u = int(xs);
                    const int xA = u % fNx, xB = (xA + 1) % fNx;
                    const float wx = xs - u;
                    float* o = plane->At(x, y, z);
                    for (int part = 0; part < w; ++part)
                        o[part] = (1 - wy) * ((1 - wx) * fData->At(xA, yA, z)[part] + wx * fData->At(xB, yA, z)[part])
                                  + wy * ((1 - wx) * fData->At(xA, yB, z)[part] + wx * fData->At(xB, yB, z)[part]);
                }
            }
    }
    TArray3D* result = plane;
    if (nz != fNz) {
        result = new TArray3D(nx, ny, nz, kind);
        for (int z = 0; z < nz; ++z) {
            const float zs = z * target / sz;
            const int o = int(zs);
            const float wz = zs - o;
            const int zA = o % fNz, zB = (zA + 1) % fNz;
            const float* A = plane->Section(zA);
            const float* B = plane->Section(zB);
            float* out = result->Section(z);
            const std::int64_t floats = std::int64_t(nx) * ny * w;
            for (std::int64_t i = 0; i < floats; ++i)
                out[i] = (1 - wz) * A[i] + wz * B[i];
        }
        if (plane != fData)
            delete plane;
    }
    // Equal pointers mean that the rounded counts did not change; then just the recorded spacing
    // is updated.
    if (result != fData)
        ReplaceData(result);
    fSampling[0] = fSampling[1] = fSampling[2] = target;
    fCurrentSection = std::min(fCurrentSection, fNz - 1);
    CountImageMemory();
    ResetSectionImage();
}

// Resamples by copying the shared low frequencies into a transform of the new size. A coarser
// spacing drops the frequencies it cannot hold.
void TImage3D::AdjustSampling(float sampling)
{
    const int a = std::max(1, RoundFloatToInt(fPhysical[0] / sampling));
    const int b = std::max(1, RoundFloatToInt(fPhysical[1] / sampling));
    const int c = std::max(1, RoundFloatToInt(fPhysical[2] / sampling));
    TArray3D* out = nullptr;
    try {
        // Allocated before the volume is touched, so a failure here leaves it as it was.
        out = new TArray3D(a, b, c);
    } catch (const char*) {
        ShowAlert("Unable to allocate space for the new Image3D");
        return;
    }
    const bool wasComplex = fComplex;
    // These are the array's own transforms, not the volume's FFT(), so units, cell angle and flags
    // are not toggled.
    fData->FFT();
    out->FFT();
    // Ratio of new to old voxel count, 1/8 when all three axes are halved. It offsets an inverse
    // that divides by its own, new count.
    const float f = (float(b) / fNy) * (float(a) / fNx) * (float(c) / fNz);
    for (int i = 0; i < fNz; ++i) {
        const int wv = i > fNz / 2 ? i - fNz : i;
        // Keeps frequencies the new axis can hold: for c = 8 these are -3 to 4, so WrapOnce()
        // below yields a valid index.
        if (!(-c / 2 < wv && wv <= c / 2))
            continue;
        for (int j = 0; j < fNy; ++j) {
            const int v = j > fNy / 2 ? j - fNy : j;
            if (!(-b / 2 < v && v <= b / 2))
                continue;
            for (int k = 0; k < fNx; ++k) {
                const int u = k > fNx / 2 ? k - fNx : k;
                if (!(-a / 2 < u && u <= a / 2))
                    continue;
                const float* s = fData->At(k, j, i);
                float* d = out->At(WrapOnce(u, a), WrapOnce(v, b), WrapOnce(wv, c));
                d[0] = f * s[0];
                d[1] = f * s[1];
            }
        }
    }
    out->IFFT(wasComplex, true);
    ReplaceData(out);
    fSampling[0] = fSampling[1] = fSampling[2] = sampling;
    fCurrentSection = std::min(fCurrentSection, fNz - 1);
    CountImageMemory();
    ResetSectionImage();
}

// Straightens a skewed cell by shifting rows along x with wrap-around, in proportion to y. Angles
// within 0.005 of 90 are left alone.
void TImage3D::AdjustAngle()
{
    const float alpha = fCellAngle;
    if (std::fabs(alpha - 90.0f) < 0.005f)
        return;
    fSampling[0] = fPhysical[0] / float(fNx);
    fSampling[1] = fPhysical[1] / float(fNy);
    float r = alpha;
    DegreesToRadiansF(r);
    // Shift per row in columns. At 60 degrees with equal spacings it is -0.5, so row 3 has t =
    // -1.5, base -2 and f = 0.5.
    const float shiftPerRow = -std::cos(r) * fSampling[1] / fSampling[0];
    const int w = fComplex ? 2 : 1;
    std::vector<float> row(std::size_t(fNx) * w);
    for (int z = 0; z < fNz; ++z)
        for (int y = 0; y < fNy; ++y) {
            const float t = y * shiftPerRow;
            float* d = fData->At(0, y, z);
            // The row is rewritten in place, so its old values must be read from a copy.
            std::memcpy(row.data(), d, row.size() * sizeof(float));
            // Enclosing whole positions of x + t, for shifts of either sign.
            const float ft = std::floor(t);
            const float f = t - ft;
            const int base = int(ft);
            for (int x = 0; x < fNx; ++x) {
                // The second modulo handles negative positions, as % keeps the sign: x = 0 with
                // base -2 in 10 columns gives column 8.
                const int k0 = ((x + base) % fNx + fNx) % fNx;
                const int k1 = (k0 + 1) % fNx;
                for (int part = 0; part < w; ++part)
                    d[x * w + part] = (1 - f) * row[std::size_t(k0 * w + part)] + f * row[std::size_t(k1 * w + part)];
            }
        }
    fCellAngle = 90.0f;
    // The slanted height becomes the perpendicular one, 0.866 of it at 60 degrees. The row count
    // stays, so the spacing shrinks with it.
    fPhysical[1] = std::sin(r) * fPhysical[1];
    fSampling[1] = fPhysical[1] / float(fNy);
    ResetSectionImage();
}

// Swaps rows from both ends inwards; with an odd count the middle row stays. The storage is not
// replaced, so the section image remains valid and needs just the mirrored angle, for example 120
// instead of 60.
void TImage3D::FlipVertical()
{
    const std::size_t rowFloats = std::size_t(fNx) * (fComplex ? 2 : 1);
    std::vector<float> tmp(rowFloats);
    for (int z = 0; z < fNz; ++z)
        for (int y = 0; y < fNy / 2; ++y) {
            float* a = fData->At(0, y, z);
            float* b = fData->At(0, fNy - 1 - y, z);
            std::memcpy(tmp.data(), a, rowFloats * sizeof(float));
            std::memcpy(a, b, rowFloats * sizeof(float));
            std::memcpy(b, tmp.data(), rowFloats * sizeof(float));
        }
    fCellAngle = 180.0f - fCellAngle;
    if (fSectionImage)
        fSectionImage->SetCellAngle(fCellAngle);
}

void TImage3D::Repeat(int rx, int ry, int rz)
{
    if (rx == 1 && ry == 1 && rz == 1)
        return;
    const int before[3] = {fNx, fNy, fNz};
    fData->Repeat(rx, ry, rz);
    // Factors of 1 on all axes returned above, so unchanged sizes mean that the array declined.
    if (fData->Nx() == before[0] && fData->Ny() == before[1] && fData->Nz() == before[2])
        return; // refused
    // The array is the same object, but its sizes have to be read again. Counts and physical size
    // grow by the same factors, so the spacing needs no update.
    TakeArray(fData);
    fPhysical[0] *= rx;
    fPhysical[1] *= ry;
    fPhysical[2] *= rz;
    CountImageMemory();
    ResetSectionImage();
}
