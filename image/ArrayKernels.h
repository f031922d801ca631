#pragma once
// Single-pass loops over raw float buffers: element functions, complex pair
// arithmetic and strided vector operations. No state, no allocation; source
// and destination may be the same buffer. Counts of zero or less do nothing
// (the reductions still give their defined result).

// dst[i] = f(src[i]) over n floats, single precision.
void ArrayAcos(const float* src, int n, float* dst);
void ArrayAcosh(const float* src, int n, float* dst);
void ArrayAsin(const float* src, int n, float* dst);
void ArrayAsinh(const float* src, int n, float* dst);
void ArrayAtan(const float* src, int n, float* dst);
void ArrayAtanh(const float* src, int n, float* dst);
void ArrayCos(const float* src, int n, float* dst);
void ArrayCosh(const float* src, int n, float* dst);
void ArraySin(const float* src, int n, float* dst);
void ArraySinh(const float* src, int n, float* dst);
void ArrayTan(const float* src, int n, float* dst);
void ArrayTanh(const float* src, int n, float* dst);
void ArrayExp(const float* src, int n, float* dst);
void ArrayLog(const float* src, int n, float* dst);
void ArrayLog10(const float* src, int n, float* dst);
void ArrayLog2(const float* src, int n, float* dst);
void ArraySquare(const float* src, int n, float* dst);
void ArraySqrt(const float* src, int n, float* dst);
void ArrayAbs(const float* src, int n, float* dst);

// Real buffers.
void ArrayScale(const float* src, float s, float* dst, int n);
void ArrayMultiply(const float* a, const float* b, float* out, int n);
void ArraySubtract(const float* a, const float* b, float* out, int n);
void ArrayDivide(const float* a, const float* b, float* out, int n);
float ArraySumOfSquares(const float* p, int n);

// Complex buffers of n interleaved (real, imaginary) pairs.
// out = a * b; out may be a (in place).
void ComplexMultiplyArrays(const float* a, const float* b, float* out, int n);
void ComplexMultiplyByConjugate(const float* a, int n, float* b); // b := b * conj(a)
void ComplexMultiplyRealArray(const float* z, const float* r, float* out, int n);
void ComplexSubtractRealArray(const float* z, const float* r, float* out, int n);
void ComplexAddScalar(const float* a, const float s[2], float* out, int n);
void ComplexMultiplyScalar(const float* a, const float s[2], float* out, int n);

// Strided operations: step k uses element k * stride of every operand.
void StridedMaximum(const float* a, int sa, float* result, int n);
void StridedMinimum(const float* a, int sa, float* result, int n);
void StridedMean(const float* a, int sa, float* result, int n);
void StridedSum(const float* a, int sa, float* result, int n);
void StridedAdd(const float* a, int sa, const float* b, int sb, float* c, int sc, int n);
void StridedSubtract(const float* b, int sb, const float* a, int sa, float* c, int sc, int n); // c = a - b
void StridedAddScalar(const float* a, int sa, const float* s, float* c, int sc, int n);
void StridedScale(const float* a, int sa, const float* s, float* c, int sc, int n);
void StridedFill(const float* value, float* c, int sc, int n);
void StridedClear(float* c, int sc, int n);

// Shows "Memory Failure: Failed to allocate %ld bytes" when allocated is false.
void CheckAllocation(bool allocated, int floatCount);
