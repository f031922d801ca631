#pragma once
// Display and output options of a simulation's diffraction patterns. A simulation
// keeps one record (its defaults below); every pattern built from it takes a copy.
#include <cstdint>

struct TDiffractionPatternOptions {
    float minIntensity = 4;          // decimal exponent of the intensity threshold
    bool showHKL = false;
    float cameraLength = 520;        // mm
    std::int16_t patternCenterX = 256, patternCenterY = 192;
    float divergenceAngle = 0.5f;    // spot-size factor, mrad
    bool limitGMax = false;
    float maxG = 2.0f;               // 1/A
    bool showDSpacings = false;
    bool displayLaueCircle = false;
    bool gaussianSpots = false;
    bool threeDIndexing = true;
    bool realUnits = true;
    bool displayAperture = false;
    bool centerPattern = true;
    bool createImage = false;        // one-shot: make the pattern image after an edit
    bool createTable = false;        // one-shot: show the reflection table after an edit
    std::int32_t imageSize = 1024;
    bool lockCameraLength = false;
};

// The record a simulation starts with: threshold 10^-5 and the microscope's
// divergence (radians) in mrad.
inline TDiffractionPatternOptions SimulationPatternOptions(float divergenceRadians)
{
    TDiffractionPatternOptions o;
    o.minIntensity = 5;
    o.divergenceAngle = divergenceRadians * 1000.0f;
    return o;
}
