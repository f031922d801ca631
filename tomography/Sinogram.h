#pragma once
// Sinograms: P parallel-beam projections of L detector bins, projection k
// taken at theta_k = k pi / P + pi / 2. A pixel at (x, y) from the image
// centre, in bins, falls on bin x cos(theta_k) + y sin(theta_k) + (L - 1)/2.
//
// As an image a sinogram has one column per projection and one row per bin.
// As a text file it holds P, L and the bin width s, then L groups of P
// values: group n is bin n of projections 0 ... P - 1 (any white space
// separates tokens; a value with a lower-case "e" is mantissa e exponent).
#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

class TImage;

struct TSinogram {
    int numProjections = 0; // P
    int numBins = 0;        // L
    float binWidth = 1.0f;  // s: bins are s pixels of the back-projected image
    std::vector<float> values; // P rows of L bins
    std::vector<float> sinTable;
    std::vector<float> cosTable;
    // The angle each projection stands for in the back-projection sum: pi / P
    // for evenly spread projections (the back-projection's sums of decimated
    // sinograms give the ends of an odd count less).
    std::vector<float> weights;

    float* Row(int k) { return values.data() + std::size_t(k) * std::size_t(numBins); }
    const float* Row(int k) const { return values.data() + std::size_t(k) * std::size_t(numBins); }
};

// Largest P x L a sinogram may hold (the image-array limit).
bool SinogramSizeAllowed(long long projections, long long bins);

// P rows of L zeros and the angle tables of theta_k = k pi / P + pi / 2
// (double precision, stored as floats). Null when P or L is below 1, the
// size exceeds the limit or memory runs out.
std::unique_ptr<TSinogram> NewSinogram(int projections, int bins, float binWidth);

// Reads a sinogram text file. Refused with a message naming the file: a file
// that cannot be opened, a header whose P or L is not a whole number of at
// least 1 or whose bin width is not a positive number, a size beyond the
// limit, a header token longer than 23 characters or a value token longer
// than 63, and fewer than L x P values.
std::unique_ptr<TSinogram> ReadSinogramFile(const QString& path, QString* message);
// The same from the file's text.
std::unique_ptr<TSinogram> ParseSinogramText(const QByteArray& text, const QString& name, QString* message);

// The sinogram of an image in sinogram layout: P = width, L = height, bin
// width 1, the real part of a complex image. Null for an image without pixels.
std::unique_ptr<TSinogram> MakeSinogram(const TImage& image);

// The file as a float image P wide and L high (cell angle 90): projection k
// of the file in column k, bin n in row n, so that the image back-projects
// as the file does. Null with a message.
TImage* ReadSinogramImage(const QString& path, QString* message);
