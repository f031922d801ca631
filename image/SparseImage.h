#pragma once
// Low-dose images: a number of single counts dropped onto the pixels, each
// landing on a pixel with probability proportional to a weight image.
//
// Weights are the pixel values rounded half away from zero (pixels with
// weight <= 0, NaN or infinite values never receive counts). Instead of one table entry per unit
// of weight the draw searches 64-bit cumulative sums: the same pixel for
// the same uniform index, with memory per pixel rather than per count.
#include <cstdint>
#include <vector>

class TImage;

class SparsePixelTable {
public:
    // Weights from the real parts of the pixels (complex: the real part).
    explicit SparsePixelTable(const TImage& weights);
    // Weights given directly, width x height values.
    SparsePixelTable(const float* weights, int width, int height);

    std::int64_t Total() const { return fTotal; } // N, the sum of the weights
    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    // Pixel index of table position k (0 <= k < N); -1 outside.
    std::int64_t PixelAt(std::int64_t k) const;

private:
    void Build(const float* values, int stride, int width, int height);
    std::vector<std::int64_t> fCumulative; // end of each pixel's range
    std::int64_t fTotal = 0;
    int fWidth = 0;
    int fHeight = 0;
};

// Per-item generator of the parallel path (31-bit values).
struct SparseGenerator {
    std::uint32_t state = 0;
    std::uint32_t Next();
};

// Draws per work item: counts / threads each, the remainder on the last.
std::vector<int> SparseDrawSplit(int counts, int threads);

// A new sparse image from a real or complex probability image; mean weight
// meanWeight (scripts default 100). threads <= 0: the ideal thread count.
// Below 100000 counts, or with singleThread, the draw uses Ran1 on the
// calling thread. Weights that sum to 0 give a real image of zeros, also for
// a wave. Null for an image without pixels or counts < 0. A non-zero
// seed makes the draw reproducible (its own generators from the seed, none of
// the program's reseeded from the clock); 0 draws from the clock.
TImage* CreateSparseImage(const TImage& probability, int counts, double meanWeight = 100.0, int threads = 0,
                          bool singleThread = false, std::uint32_t seed = 0);
// Adds the counts to target (real, the probability image's size; refused
// otherwise). False when nothing was added.
bool updateSparseImage(const TImage& probability, TImage& target, int counts, double meanWeight = 100.0,
                       int threads = 0, bool singleThread = false);
// One pixel drawn with the image's rounded values (real parts) as weights, no
// scaling. The table is built anew for every call, so changes to the pixels
// are always seen. False (x = y = -1) when the weights sum to 0 or less.
// Repeated draws from an unchanging image: build a SparsePixelTable and use
// the overload.
bool RandomPixel(const TImage& image, int* x, int* y);
bool RandomPixel(const SparsePixelTable& table, int* x, int* y);
