#pragma once
// Rotational averages about the centre (width/2, height/2) of a bare float
// image, and painting an image from such a profile.

// profile[0 .. min(width, height)/2 - 1]: mean of the non-zero pixels whose
// distance rounds to each radius.
void ComputeRadialAverage(const float* data, int width, int height, float* profile);

// Every pixel from the profile, linearly interpolated by distance; beyond
// width/2 - 1 the last entry (holdLastValue) or 0. profileLength is the
// number of entries (negative: width/2); nothing past it is read.
void FillFromRadialProfile(float* data, int width, int height, const float* profile, bool holdLastValue,
                           int profileLength = -1);

// The same for columns width/2 .. width - 1 only (0 beyond the limit).
void FillRightHalfFromRadialProfile(float* data, int width, int height, const float* profile,
                                    int profileLength = -1);
