#pragma once
// Sine and exponential of float buffers eight values at a time (four
// without AVX2), through the C library's vector functions where it has them
// (glibc on x86-64), else the scalar ones. The vector functions round
// differently from the scalar ones in the last bits (a few units in the
// last place); every element goes through the same function, the last
// partial group padded, so a value does not depend on where it stands. For
// hot loops that tolerate that; the array functions (ArrayKernels.h) keep
// the scalar results.

// dst[i] = sin(src[i]) and exp(src[i]) over n floats; src and dst may be
// the same buffer. n of 0 or less does nothing.
void VectorSin(const float* src, int n, float* dst);
void VectorExp(const float* src, int n, float* dst);
