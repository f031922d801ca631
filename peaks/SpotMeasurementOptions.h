#pragma once
// The spot-measurement options a diffraction quantification window keeps and
// its expert-settings dialog edits; a spot search copies them into the
// process-wide settings the measuring routines read (peaks/PeakLocation.h).
#include <cstdint>

struct TSpotMeasurementOptions {
    float peakSaturation = 254.9f;        // patches reaching it stay out of the motif
    float displacementTolerance = 20.0f;  // centroid offset (squared pixels) of a motif patch
    float motifBaseLevel = 4.0f;          // smallest patch maximum of a motif patch
    float motifSize = 0.75f;              // motif half-size / half the shorter lattice vector
    float maskSize = 0.75f;               // mask radius / motif half-size
    float censorValue = 4.685f;           // bi-weight censor value
    std::int32_t iterations = 15;         // shown and stored only
    bool quadraticLattice = false;
    bool cubicLattice = false;
    bool zeroAtOrigin = false;            // stored and passed on only
    bool biWeights = true;
    std::int32_t measurementMethod = 1;   // 0 XCF .. 5 Integration BZ
    std::int32_t measurementCriteria = 1; // 0 Mean, 1 Local Mean, 2 None
    bool useAllPeaks = false;
};

// Every field but the iterations into the process-wide settings; the method
// and criteria stay there for the next window to start with.
void ApplySpotMeasurementOptions(const TSpotMeasurementOptions& options);
