#pragma once
// Forward (scatter) warp: every source pixel is pushed to the target pixel
// its coordinate maps name, rounded half away from zero; pixels landing
// outside the target are dropped.
#include <QString>

class TImage;

// A coordinate map: an image holding one target coordinate per source pixel
// (storage order), or one number for every pixel when image is null.
struct TWarpMap {
    const TImage* image = nullptr;
    float constant = 0.0f;
};

enum class TWarpRule {
    kLargest, // a real target keeps the largest value, a complex one the largest modulus; it starts at 0
    kMean,    // the mean of the values landing on the pixel
    kNone     // nothing is written
};

// A new width x height image (complex when the source is) or null with a
// message: the maps must be real images with at least the source's pixel
// count, and the size positive.
TImage* ForwardWarp(const TImage& source, const TWarpMap& x, const TWarpMap& y, int width, int height,
                    TWarpRule rule, QString* message);
