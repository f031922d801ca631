#pragma once
// Extremes of complex voxels gathered piece by piece (a band of sections, or
// one section just computed while it is still in the cache), merged after
// in any order. The phase is taken only of voxels that may hold an extreme
// one: a cheap measure that grows with the angle (the "diamond angle",
// -2 ... 2) picks them; the rest, nearly all, skip the arctangent.
#include <cstdint>
#include <limits>

#include "stack/TArray3D.h"

class TComplexExtremaAccumulator {
public:
    // count interleaved (real, imaginary) pairs.
    void Add(const float* pairs, std::int64_t count);
    void Merge(const TComplexExtremaAccumulator& other);
    // Moduli from the squared ones; parts that saw no number keep 1e20 and -1e20.
    TComplexExtrema Result() const;

private:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    float reLo = kInfinity, reHi = -kInfinity;
    float imLo = kInfinity, imHi = -kInfinity;
    double m2lo = 1e20, m2hi = -1e20;
    float dLo = kInfinity, dHi = -kInfinity; // the measure's extremes so far
    float phLo = 1e20f, phHi = -1e20f;

    void AddScalar(const float* c, int n, float* d);
    int AddVector(const float* c, int n, float* d);
    int AddVectorWide(const float* c, int n, float* d); // eight voxels a step where the processor has AVX2
    void AddPhases(const float* c, int n, const float* d);
    void AddPhasesOf(const float* c, int begin, int end, const float* d, float lo, float hi);
};
