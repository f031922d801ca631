#pragma once
// The options the image calculations of a simulation ask for before they start:
// the weak-phase-object series, the frozen-phonon average and the incoherent
// summation over beam and energy spread. Plain records; the calculation owns them.
#include <cstdint>

struct TWPOParameters {
    std::int32_t numX = 2, numY = 2;  // unit cells repeated along x, y
    float zoom = 2.0f;                // display scale of each image
    float startRes = 3.0f;            // A, first (coarsest) resolution
    float endRes = 1.0f;              // A, finest resolution (g-max = 1 / endRes)
    float decrement = 0.2f;           // A, step in fixed mode (its magnitude is used)
    float thickness = 10.0f;          // A, projection length (not shown in the dialog)
    bool automatic = false;           // next resolution = next reflection not yet included
    bool imageStack = false;          // gather the images in one stack
    bool accepted = false;            // confirmed and checked
};

struct TFrozenPhononOptions {
    std::int32_t numConfigurations = 10;
    bool showPotentials = false;
    bool showAveragePotential = false;
    bool showExitWaves = false;
};

struct TIncoherentImageOptions {
    std::int32_t numPointsBeamSpread = 7;
    std::int32_t numPointsEnergySpread = 100;
    std::int32_t numX = 2, numY = 2;
};
