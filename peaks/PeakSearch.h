#pragma once
// Local maxima (or minima) of an image: pixels that are the extreme of their
// 3x3 neighbourhood within two thresholds, flat plateaus reduced to their
// rounded centre, an edge band dropped, candidates within cmRadius merged,
// the strongest kept within minDistance, positions optionally refined by a
// centre of mass of the values above the local baseline.
//
// FindPeaksInArray runs the dense steps (extreme filter, candidates) in row
// bands on all cores and the order-dependent steps on the sparse candidates
// with a spatial index; FindPeaksInArraySerial is the plain row-major form
// kept as the reference. Both give the same peaks.
#include <cstdint>
#include <vector>

#include <QString>

#include "core/ValueTypes.h"
#include "peaks/TPeak.h"

class TArray;
class TImage;
class TPeakList;

struct TPeakFindParameters {
    TImage* image = nullptr; // the image the values were chosen for (dialog only)
    float lowerThreshold = 0.0f;
    float upperThreshold = 0.0f;
    float estimatedMin = 0.0f; // shown by the dialog; not read by the search
    float estimatedMax = 0.0f;
    std::int16_t cmRadius = 0;     // merge and centre-of-mass radius; 0 off
    std::int16_t edgeDistance = 0; // band without peaks; 0 off
    std::int16_t minDistance = 0;  // 0 off
    std::uint8_t findMaxima = 1;
    std::uint8_t useCMRefinement = 0; // dialog only; refinement follows cmRadius
    std::uint8_t createBinaryPeakImage = 0;
};

// Peaks of a real array in rect (right, bottom exclusive; null = whole
// array; clamped to the array), in row-major order of their integer
// positions, in array coordinates. binary, when given, receives the
// candidate image after the search (rect's size, 1 at kept pixels); it stays
// empty when no pixel was a candidate at all.
// False with a message for a complex or empty array, an empty rectangle or
// when memory runs out; true with no peaks when none survive.
bool FindPeaksInArray(const TArray& values, const TPeakFindParameters& parameters, const TIntRect* rect,
                      std::vector<TPeak>& peaks, QString* error = nullptr, std::vector<float>* binary = nullptr);
bool FindPeaksInArraySerial(const TArray& values, const TPeakFindParameters& parameters, const TIntRect* rect,
                            std::vector<TPeak>& peaks, QString* error = nullptr,
                            std::vector<float>* binary = nullptr);

// The image's real values as searched: complex images by their display mode
// (modulus, phase, squared modulus, real or imaginary part), in display
// order (an array in transform order comes back with zero frequency in the
// middle, where the image shows it).
TArray RealValuesForSearch(const TImage& image);

// A new peak list (caller owns; handed the image's window), or null when
// no peak is found or the search fails (error says why). With
// createBinaryPeakImage the candidate image is shown as "Binary Peak Image"
// when there was at least one candidate.
TPeakList* FindPeaks(TImage* image, const TPeakFindParameters& parameters, const TIntRect* rect,
                     QString* error = nullptr);
