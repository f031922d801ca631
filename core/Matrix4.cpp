/*
 * Builds, combines and inverts transforms held in plain 4 x 4 arrays. Such an array reaches a
 * function as a pointer, so results land directly in the caller's storage and it matters whether
 * input and output are the same matrix. The vector product and the transpose copy their input
 * first; the matrix product does not, so the rotation goes through a temporary.
 */
#include "core/Matrix4.h"
#include <cmath>
#include <cstring>

// The size is taken from the type, 16 doubles; sizeof(out) would give only the size of a pointer.
void CopyMatrix4(TMatrix4 out, const TMatrix4 m) { std::memmove(out, m, sizeof(TMatrix4)); }

void SetIdentityMatrix4(TMatrix4 m) { SetDiagonalMatrix4(m, 1.0); }

void SetDiagonalMatrix4(TMatrix4 m, double v)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = i == j ? v : 0.0;
}

void SetScaledIdentityMatrix4(TMatrix4 m, double v) { SetDiagonalMatrix4(m, v); }

void MultiplyMatrix4(TMatrix4 out, const TMatrix4 a, const TMatrix4 b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
}

void SubtractMatrix4(TMatrix4 out, const TMatrix4 a, const TMatrix4 b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = a[i][j] - b[i][j];
}

// Scales all sixteen elements, the fourth row and column too: the identity scaled by 2 has m[3][3]
// = 2.
void ScaleMatrix4(TMatrix4 m, float s)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] *= s;
}

void MultiplyMatrix4Vector(double out[4], const TMatrix4 m, const double v[4])
{
    // Without this copy, out == v would feed the new out[0] into the second row.
    const double in[4] = {v[0], v[1], v[2], v[3]};
    for (int i = 0; i < 4; ++i)
        out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2] + m[i][3] * in[3];
}

TVector& MultiplyMatrix4Vector(TVector& out, const TMatrix4 m, const TVector& v)
{
    const double in[4] = {v.x, v.y, v.z, v.w};
    double r[4];
    MultiplyMatrix4Vector(r, m, in);
    out = {r[0], r[1], r[2], r[3]};
    return out;
}

void TransposeMatrix4(const TMatrix4 m, TMatrix4 out)
{
    TMatrix4 copy;
    CopyMatrix4(copy, m);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] = copy[j][i];
}

void TransposeMatrix4InPlace(TMatrix4 m) { TransposeMatrix4(m, m); }

void InvertMatrix4(const TMatrix4 m, TMatrix4 out)
{
    TMatrix4 a;
    CopyMatrix4(a, m);
    // Cofactors C[i][j] of the 3 x 3 block.
    double c[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Cyclic indices carry the cofactor's sign: i = 0, j = 1 gives a[1][2] * a[2][0] -
            // a[1][0] * a[2][2], already negated.
            const int r0 = (i + 1) % 3, r1 = (i + 2) % 3, c0 = (j + 1) % 3, c1 = (j + 2) % 3;
            c[i][j] = a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0];
        }
    // Expansion along the first row. The cofactors and det are finished before out is written, so
    // out may be m.
    const double det = a[0][0] * c[0][0] + a[0][1] * c[0][1] + a[0][2] * c[0][2];
    SetIdentityMatrix4(out);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out[i][j] = c[j][i] / det; // adjugate = transposed cofactors
}

void PostRotateMatrix4AboutAxis(TMatrix4 m, int axis, float angle)
{
    if (axis < 0 || axis > 2)
        return;
    const float c = std::cos(angle), s = std::sin(angle);
    TMatrix4 r;
    SetIdentityMatrix4(r);
    // Axis 0 turns 1 and 2, axis 1 turns 0 and 2, axis 2 turns 0 and 1.
    const int i = axis == 0 ? 1 : 0, j = axis == 2 ? 1 : 2;   // the two axes that turn
    r[i][i] = c;
    r[j][j] = c;
    // About y the signs swap: (c,0,-s),(0,1,0),(s,0,c).
    r[i][j] = axis == 1 ? -s : s;
    r[j][i] = axis == 1 ? s : -s;
    // With R on the right, a column vector is turned first and then transformed by the old m.
    TMatrix4 out;
    MultiplyMatrix4(out, m, r);
    CopyMatrix4(m, out);
}
