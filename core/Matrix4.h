#pragma once
// 4 x 4 transformation matrices: 16 doubles, row-major (m[row][column]),
// acting on column vectors from the left.
#include "core/ValueTypes.h"

using TMatrix4 = double[4][4];

void CopyMatrix4(TMatrix4 out, const TMatrix4 m);
void SetIdentityMatrix4(TMatrix4 m);
void SetDiagonalMatrix4(TMatrix4 m, double v);
void SetScaledIdentityMatrix4(TMatrix4 m, double v);
// out = a * b; out must be distinct from a and b.
void MultiplyMatrix4(TMatrix4 out, const TMatrix4 a, const TMatrix4 b);
void SubtractMatrix4(TMatrix4 out, const TMatrix4 a, const TMatrix4 b);
void ScaleMatrix4(TMatrix4 m, float s);
// out = m * v over all four components; out may be v.
void MultiplyMatrix4Vector(double out[4], const TMatrix4 m, const double v[4]);
TVector& MultiplyMatrix4Vector(TVector& out, const TMatrix4 m, const TVector& v);
// out may be m.
void TransposeMatrix4(const TMatrix4 m, TMatrix4 out);
void TransposeMatrix4InPlace(TMatrix4 m);
// Inverse of the upper-left 3 x 3 block by cofactors, with (0, 0, 0, 1) as
// the fourth row and column: the inverse only of matrices without a
// translation. A singular block gives non-finite elements.
void InvertMatrix4(const TMatrix4 m, TMatrix4 out);
// m := m . R with R the turn by angle (radians) about coordinate axis 0, 1 or 2:
// rows (1,0,0),(0,c,s),(0,-s,c); (c,0,-s),(0,1,0),(s,0,c); (c,s,0),(-s,c,0),(0,0,1),
// c and s in single precision. Another axis changes nothing.
void PostRotateMatrix4AboutAxis(TMatrix4 m, int axis, float angle);
