#pragma once
// What the displacement analysis of an image's peaks produces, kept for the
// whole run of the program (never saved): the dialog edits it, the image
// window's analysis reads it, and the analysis writes back the smallest and
// largest displacement it found.
#include <cstdint>

// The lattice the analysis measures against, as the dialog shows it: the
// first vector u, the second vector v and the origin, in image pixels.
struct TDisplacementLatticeRecord {
    double ux = 0.0, uy = 0.0;
    double vx = 0.0, vy = 0.0;
    double ox = 0.0, oy = 0.0;
};

struct TDisplacementAnalysisSettings {
    float maxDeviation = 0.3f; // fraction of the lattice parameter
    float magnification = 10.0f;
    float minValue = 0.0f; // drawn lengths, before magnifying
    float maxValue = 10.0f;
    float minDisplacement = 0.0f; // found by the last analysis
    float maxDisplacement = 10.0f;
    std::int32_t plotMode = 0; // 0 point deviations, 1 plane averages, 2 plane derivatives
    std::int16_t horizontalDisplacement = 0;
    std::int16_t verticalDisplacement = 1;
    std::int32_t averageAlong = 0; // 0 along a (m constant), 1 along b (n constant)
    bool invertY = false;
    std::int16_t includeDerivatives = 0;
    bool createImage = true;
    bool drawArrowHeads = true;
    bool averageAlongPlane = false;
    bool saveDisplacements = false;
};

// The one instance of the run.
TDisplacementAnalysisSettings& DisplacementAnalysisSettings();
