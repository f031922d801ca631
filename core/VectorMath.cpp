/*
 * Computes vector results component by component into the caller's record. The right-hand side is
 * built whole before it is assigned to out, so out may be the same record as an operand. The
 * scalar multiplications all end in MultiplyVector and differ only in argument order and in the
 * scalar's type.
 */
#include "core/VectorMath.h"
#include <cmath>

TVector& AddVectors(const TVector& a, const TVector& b, TVector& out)
{
    out = {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
    return out;
}

TVector& SubtractVectors(const TVector& a, const TVector& b, TVector& out)
{
    out = {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
    return out;
}

TVector& NegateVector(const TVector& v, TVector& out)
{
    out = {-v.x, -v.y, -v.z, -v.w};
    return out;
}

TVector& MultiplyVector(const TVector& v, double s, TVector& out)
{
    out = {v.x * s, v.y * s, v.z * s, v.w * s};
    return out;
}

TVector& MultiplyVectorByFloat(const TVector& v, float s, TVector& out) { return MultiplyVector(v, double(s), out); }
TVector& MultiplyVectorF(float s, const TVector& v, TVector& out) { return MultiplyVector(v, double(s), out); }
TVector& ScaleVector(double s, const TVector& v, TVector& out) { return MultiplyVector(v, s, out); }

TVector& DivideVector(const TVector& v, double s, TVector& out)
{
    // w is divided too, and s = 0 gives infinities or NaN rather than an error.
    out = {v.x / s, v.y / s, v.z / s, v.w / s};
    return out;
}

double VectorDotProduct(const TVector& a, const TVector& b) { return a.y * b.y + a.x * b.x + a.z * b.z; }

TVector& VectorCrossProduct(const TVector& a, const TVector& b, TVector& out)
{
    // Written one component at a time, an out that aliases a would spoil y and z, which still need
    // the old x. Example: (1, 0, 0) with (0, 1, 0) gives (0, 0, 1).
    out = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0};
    return out;
}

double VectorNorm(const TVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
double VectorNorm(const FPoint3D& p) { return std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

double NormalizeVector(TVector& v)
{
    // The length is taken once, before x changes: (3, 0, 4) becomes (0.6, 0, 0.8) and 5 is
    // returned.
    const double length = VectorNorm(v);
    v.x /= length;
    v.y /= length;
    v.z /= length;
    return length;
}

FPoint3D& CopyFPoint3D(FPoint3D& dst, const FPoint3D& src) { return dst = src; }

FPoint3D& AddFPoint3D(const FPoint3D& a, const FPoint3D& b, FPoint3D& out)
{
    out = {a.x + b.x, a.y + b.y, a.z + b.z};
    return out;
}

FPoint3D& NegateFPoint3D(const FPoint3D& p, FPoint3D& out)
{
    out = {-p.x, -p.y, -p.z};
    return out;
}

FPoint3D& ScaleFPoint3D(float s, const FPoint3D& p, FPoint3D& out)
{
    out = {p.x * s, p.y * s, p.z * s};
    return out;
}

bool EqualFPoint3D(const FPoint3D& a, const FPoint3D& b)
{
    // A NaN component fails its test, so such points are not equal.
    return std::fabs(a.x - b.x) <= 1e-5 && std::fabs(a.y - b.y) <= 1e-5 && std::fabs(a.z - b.z) <= 1e-5;
}

bool DifferentFPoint3D(const FPoint3D& a, const FPoint3D& b) { return a != b; }
