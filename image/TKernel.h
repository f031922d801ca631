#pragma once
// A small rectangular table of float weights for periodic convolutions.
#include <cstdint>
#include <vector>

class TKernel {
public:
    // width columns by height rows, every weight 0. Sizes outside 0..32767
    // are refused with an alert and give an empty kernel.
    TKernel(int width, int height);
    TKernel(const TKernel&) = default;
    TKernel& operator=(const TKernel&) = default;

    int Width() const { return fWidth; }   // columns
    int Height() const { return fHeight; } // rows

    // Row j, column k; no bounds test.
    float& At(int j, int k) { return fWeights[std::size_t(j) * std::size_t(fWidth) + std::size_t(k)]; }
    float At(int j, int k) const { return fWeights[std::size_t(j) * std::size_t(fWidth) + std::size_t(k)]; }
    float* Row(int j) { return fWeights.data() + std::size_t(j) * std::size_t(fWidth); }
    const float* Row(int j) const { return fWeights.data() + std::size_t(j) * std::size_t(fWidth); }

private:
    std::int16_t fHeight = 0;
    std::int16_t fWidth = 0;
    std::vector<float> fWeights;
};
