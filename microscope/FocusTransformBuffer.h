#pragma once
// An interleaved complex buffer with the transform library's alignment, taken
// from the array memory pool: the focus search runs on 2048^2 transforms, and
// fresh zero-filled vectors of that size cost more than the transforms.
// Contents are undefined after Allocate.
#include <cstddef>

class TFocusTransformBuffer {
public:
    TFocusTransformBuffer() = default;
    ~TFocusTransformBuffer();
    TFocusTransformBuffer(const TFocusTransformBuffer&) = delete;
    TFocusTransformBuffer& operator=(const TFocusTransformBuffer&) = delete;

    // False when memory runs out (the buffer is then empty).
    bool Allocate(std::size_t floats);
    void Release();
    float* Data() const { return fData; }
    std::size_t Size() const { return fSize; }

private:
    float* fData = nullptr;
    std::size_t fSize = 0;
};
