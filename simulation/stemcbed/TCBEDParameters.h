#pragma once
// Settings of one convergent-beam diffraction calculation.
#include <QString>
#include <cstdint>

struct TCBEDParameters {
    bool useBlochWaves = true;
    bool snapToSpotDistances = false;
    bool includePartialBeams = false;
    double zoneAxis[4] = {1, 1, 1, 0};
    double surfaceNormal[4] = {1, 1, 1, 0};
    double tiltDirection[4] = {0, 0, 0, 0};
    double xAxisReflection[4] = {2, 2, 2, 0};
    float microscopeVoltage = 100;        // kV
    float specimenThickness = 1500;       // A
    float diskRadiusInverseAngstrom = -1; // 1/A; -1: not yet set
    std::int32_t diskRadius = 64;         // sampling points across the disk radius
    float excitationErrorLimit = 2.0f;    // |2K s_g|, 1/A^2
    float gMaxCalculation = 4.0f;         // 1/A
    float minPerturbationStrength = 0.1f;
    float strongBeamExcitation = 0.3f;
    float couplingRatioLimit = 20.0f;
    float absorptionFraction = 0;
    float displayScale = 1.0f; // 1/A per pane pixel
    float unusedPair[2] = {1.0f, 1.0f};
    float unusedValue = 0;
    // corners (x, y) in 1/A: top-left, top-right, bottom-left, bottom-right
    double imageArea[8] = {-0.5, 0.5, 0.5, 0.5, -0.5, -0.5, 0.5, -0.5};
    double patternTransform[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    double paneTransform[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::int32_t imageAreaRect[4] = {0, 0, 0, 0}; // left, top, right, bottom
    std::int32_t unusedSize = 300;
    float gMaxDisplay = 0.75f; // 1/A

    // Sampling step in 1/A per output pixel.
    double SamplingStep() const { return diskRadiusInverseAngstrom / diskRadius; }
    int PatternWidth() const;
    int PatternHeight() const;
};

// The values a calculation divides by or normalises: false with a message
// naming the field when one would break it.
bool CheckCBEDParameters(const TCBEDParameters& p, QString& message);
