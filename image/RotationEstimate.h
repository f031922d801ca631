#pragma once
// The rotation between two images from their power spectra, in degrees from
// 0 to 90 (the sense of the rotation and a half turn are not told apart).
//
// Each image is windowed by sin(pi (x + 1/2) / w) sin(pi (y + 1/2) / h),
// transformed (cached plans) and reduced to the modulus, which is sampled on
// 1024 directions over a half plane at 64 spatial frequencies between 0.05
// and 0.35 cycles per pixel (each axis scaled by its own size, so unequal
// sizes compare). The direction shift with the largest correlation of the
// two polar maps, ring means removed and summed over the rings, gives the
// angle shift x 180 / 1024, folded to 180 minus it above 90. Resolution
// 0.18 degrees. A missing or flat image gives 0.
class TImage;

constexpr int kRotationDirections = 1024;

float EstimateRotationBetweenImages(const TImage& a, const TImage& b);
