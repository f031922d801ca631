#pragma once
// The real values of an image as the box fits read them, with a marker per
// pixel that tells a local extremum (1) from a flank (2): a flank is a pixel
// not above both neighbours along one axis (maxima form), so gathering stops
// once a few flanks were met. Neighbours wrap round the image edges.
// Gathering clears the markers it reads, so a pixel counts once per call.
#include <cstdint>
#include <vector>

class TImage;

class TFitImage {
public:
    // Real parts of the image; false for an image without pixels.
    bool Load(const TImage* image);
    // minimaForm reverses every comparison; strictFlanks asks for strictly
    // lower (higher) neighbours for marker 2.
    void Mark(bool minimaForm, bool strictFlanks);

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < fWidth && y < fHeight; }
    float At(int x, int y) const { return fValues[Offset(x, y)]; }
    std::uint8_t& Marker(int x, int y) { return fMarkers[Offset(x, y)]; }
    const std::vector<std::uint8_t>& Markers() const { return fMarkers; }
    void SetMarkers(const std::vector<std::uint8_t>& markers) { fMarkers = markers; }

    // Mean over columns x - r .. x + r - 1 and rows y - r .. y + r - 1
    // (right and bottom exclusive), clamped to the image.
    double SquareMean(int x, int y, int r) const;
    // Largest (or smallest) value over the same clamped square.
    float SquareExtreme(int x, int y, int r, bool largest) const;

private:
    std::size_t Offset(int x, int y) const { return std::size_t(y) * std::size_t(fWidth) + std::size_t(x); }
    int fWidth = 0, fHeight = 0;
    std::vector<float> fValues;
    std::vector<std::uint8_t> fMarkers;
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
