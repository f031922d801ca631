#pragma once
// Filtered back-projection of sinograms: a sinogram holds one projection per
// column (column i taken at the angle i*pi/n + pi/2 of n columns) and the
// positions along the projection in its rows.
#include <QString>

class TImage;

enum SinogramFilter : int { kSinogramSincFilter = 0, kSinogramCosineFilter = 1 };

// A new float image of the sinogram's size in which every column is ramp
// filtered (|f| times a sinc or cosine window) in a zero-padded transform.
// Null for an image without pixels.
TImage* FilterSinogram(const TImage& sinogram, int filter);

// Back-projects the sinogram into a new size x size float image (cell angle
// 90), scaled so a filtered sinogram of an object gives back its values.
// blockSize and maxBlocks are the two hierarchy parameters of a fast
// back-projection; the direct sum done here is what that hierarchy
// approximates, so they are only checked (each at least 1). Null with a
// message on failure.
TImage* BackProjectSinogram(const TImage& sinogram, int size, int blockSize, int maxBlocks, QString* message);

// Reads a sinogram text file: the number of projections, samples per
// projection and sampling step, then the samples one projection after
// another. A file that cannot be read, or holds fewer samples than its
// header announces, gives null with a message.
TImage* ReadSinogramFile(const QString& path, QString* message);

// ReadSinogramFile followed by BackProjectSinogram.
TImage* BackProjectSinogramFile(const QString& path, int size, int blockSize, int maxBlocks, QString* message);
