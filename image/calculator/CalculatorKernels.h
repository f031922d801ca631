#pragma once
// Element-wise passes of the image calculator over whole pixel arrays, run
// in chunks on all cores (the thread pool of Qt Concurrent). Arrays are
// float32, complex ones interleaved (real, imaginary). Memory-bound: one
// read of each operand and one write per element.
#include <cstdint>
#include <functional>

enum class TCalcOp { Add, Subtract, Multiply, Divide };

// f(begin, end) over [0, n) in chunks; small n runs on the calling thread.
void ForEachChunk(std::int64_t n, const std::function<void(std::int64_t, std::int64_t)>& f);

// a := a op b for n pixels of the same kind (both real or both complex).
void CalcCombineArrays(TCalcOp op, float* a, const float* b, std::int64_t n, bool complex);
// a := a op x. Add and Subtract touch real parts only; Multiply and Divide
// both parts; Divide by 0 leaves a unchanged.
void CalcCombineNumber(TCalcOp op, float* a, std::int64_t n, bool complex, float x);
// a := x op a (a complex pixel z gives x - z, x / z).
void CalcNumberCombine(TCalcOp op, float x, float* a, std::int64_t n, bool complex);
// f applied to every value of a real array.
void CalcMapReal(float* a, std::int64_t n, const std::function<float(float)>& f);
