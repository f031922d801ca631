#pragma once
// The real values of an image as the box fits read them, with a marker per
// pixel that tells a local extremum (1) from a flank (2): a flank is a pixel
// not above both neighbours along one axis (maxima form), so gathering stops
// once a few flanks were met. Neighbours wrap round the image edges.
// Taking a marker clears it, so a pixel counts once per gathering run.
//
// The values are read in place and the markers worked out when asked for:
// a fit run reads a small part of a large image, and a copy of it with a
// marker table cost more than the fits themselves. Only the cleared markers
// are kept, one bit per pixel.
#include <cstdint>
#include <vector>

class TImage;
class TArray;
struct TIntRect;

class TFitImage {
public:
    // The image, or only region of it (clamped; right and bottom exclusive)
    // when one peak needs only its surroundings; false for an image without
    // pixels. The image must outlive the fit image and stay unchanged.
    bool Load(const TImage* image, const TIntRect* region = nullptr);
    // Markers from now on, all uncleared; minimaForm reverses every
    // comparison, strictFlanks asks for strictly lower (higher) neighbours for
    // marker 2. Before, every marker is 0. Neighbours outside a loaded region
    // are read from the image itself, so a region's markers equal those of
    // the whole image.
    void Mark(bool minimaForm, bool strictFlanks);

    // The whole image's size; reads are limited to the loaded pixels.
    int Width() const { return fImageWidth; }
    int Height() const { return fImageHeight; }
    bool Inside(int x, int y) const { return x >= fX0 && y >= fY0 && x < fX0 + fWidth && y < fY0 + fHeight; }
    float At(int x, int y) const { return fData[(std::size_t(y) * std::size_t(fImageWidth) + std::size_t(x)) * fStep]; }
    // The marker of a loaded pixel; TakeMarker clears it after reading.
    std::uint8_t Marker(int x, int y) const;
    std::uint8_t TakeMarker(int x, int y);

    // Mean over columns x - r .. x + r - 1 and rows y - r .. y + r - 1
    // (right and bottom exclusive), clamped to the loaded pixels.
    double SquareMean(int x, int y, int r) const;
    // Largest (or smallest) value over the same clamped square.
    float SquareExtreme(int x, int y, int r, bool largest) const;

private:
    std::size_t Bit(int x, int y) const { return std::size_t(y - fY0) * std::size_t(fWidth) + std::size_t(x - fX0); }
    float WrappedAt(int x, int y) const;
    const float* fData = nullptr;
    std::size_t fStep = 1; // floats per pixel: 2 for a complex image
    int fImageWidth = 0, fImageHeight = 0;
    int fX0 = 0, fY0 = 0, fWidth = 0, fHeight = 0;
    bool fMarked = false, fMinimaForm = false, fStrictFlanks = false;
    std::vector<std::uint64_t> fCleared; // one bit per loaded pixel
};

// The starting width of a peak: the distance from the centre of the next
// pixel taken after the last one that stood more than half the peak's height
// above the extreme of its box (below it for a dip). Zero until a pixel passed.
struct THalfHeightWidth {
    THalfHeightWidth() = default;
    THalfHeightWidth(float peakValue, float boxExtreme, bool dip)
        : extreme(boxExtreme), half((peakValue - boxExtreme) * 0.5f), dip(dip)
    {
    }
    void See(float v, double nextDistance)
    {
        const float above = v - extreme;
        if (dip ? above < half : above > half)
            width = nextDistance;
    }
    float extreme = 0.0f, half = 0.0f;
    bool dip = false;
    double width = 0.0;
};
