#pragma once
// Sizes, byte swapping and conversion of the pixel data type codes.
#include <cstdint>
#include "image/PixelDataType.h"
#include <vector>

bool IsComplexPixelType(int pixelDataType);     // 9 and 10
bool IsKnownPixelType(int pixelDataType);

// Reverses the bytes of `count` values in place (complex values part by part).
void SwapPixelBytes(void* data, std::int64_t count, int pixelDataType);
// Reverses every `width`-byte word of `count` words in place.
void SwapWords(void* data, std::int64_t count, int width);

// Values as float32 (complex: interleaved real and imaginary).
std::vector<float> PixelsToFloat(const char* data, std::int64_t count, int pixelDataType);

// Converts `count` values between types. Integer targets clamp to their range
// and round half away from zero; NaN becomes 0. Complex to real keeps the real
// part; real to complex adds zero imaginary parts. False for unknown codes.
bool ConvertPixels(const char* src, std::int64_t count, int srcType, int dstType, std::vector<char>& dst);

// Product of positive sizes and a byte width, or -1 when any size is not
// positive or the product passes `limit`.
std::int64_t CheckedByteCount(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t bytes,
                              std::int64_t limit = (std::int64_t(1) << 46));
