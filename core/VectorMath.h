#pragma once
// Arithmetic on TVector (four components) and FPoint3D. Every operation that
// makes a vector writes it to the caller's record and returns that record.
#include "core/ValueTypes.h"

TVector& AddVectors(const TVector& a, const TVector& b, TVector& out);
TVector& SubtractVectors(const TVector& a, const TVector& b, TVector& out);
TVector& NegateVector(const TVector& v, TVector& out);
TVector& MultiplyVector(const TVector& v, double s, TVector& out);
TVector& MultiplyVectorByFloat(const TVector& v, float s, TVector& out);
TVector& MultiplyVectorF(float s, const TVector& v, TVector& out);
TVector& ScaleVector(double s, const TVector& v, TVector& out);
TVector& DivideVector(const TVector& v, double s, TVector& out);
// x, y, z only (w ignored).
double VectorDotProduct(const TVector& a, const TVector& b);
TVector& VectorCrossProduct(const TVector& a, const TVector& b, TVector& out); // w = 0
double VectorNorm(const TVector& v);
double VectorNorm(const FPoint3D& p);
// Divides x, y, z by their length (w untouched) and returns the length; a
// zero vector gives non-finite components.
double NormalizeVector(TVector& v);

FPoint3D& CopyFPoint3D(FPoint3D& dst, const FPoint3D& src);
FPoint3D& AddFPoint3D(const FPoint3D& a, const FPoint3D& b, FPoint3D& out);
FPoint3D& NegateFPoint3D(const FPoint3D& p, FPoint3D& out);
FPoint3D& ScaleFPoint3D(float s, const FPoint3D& p, FPoint3D& out);
// Every component within 1e-5.
bool EqualFPoint3D(const FPoint3D& a, const FPoint3D& b);
bool DifferentFPoint3D(const FPoint3D& a, const FPoint3D& b);
