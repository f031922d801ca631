#pragma once
// How a simulation's image series is displayed: the fixed-size (several unit
// cells) image and the montage of thickness x focus. One record per simulation,
// owned by whoever keeps the simulation's display (the simulation windows); the
// montage and fixed-size dialogs edit it, the display reads it.
//
// Image numbering: with nf focus values and nt thicknesses, image n (1-based)
// belongs to focus index f and thickness index t (1-based), n = f + (t - 1) nf.
#include <array>
#include <cstdint>

struct TSimulatedImageSettings {
    static constexpr int kGridSize = 100; // rows and columns of the user grid

    // ---- fixed-size image ----
    bool fixedImage = false;
    std::int32_t imageSize = 512;      // pixels
    float magnification = 0.2f;        // A per pixel

    // ---- montage ----
    bool automaticMontage = false;
    std::int32_t layout = 0;           // 0 focus across, 1 thickness across, 2 user grid
    std::int32_t userOrientation = 0;  // user grid: 0 focus across, 1 thickness across
    std::int16_t horizontalSeparation = 2, verticalSeparation = 2; // pixels
    std::int16_t startX = 2, startY = 2;                           // pixels
    std::int16_t userColumns = 0, userRows = 0;
    // Image numbers of the user grid, [row][column]; 0 = empty cell.
    std::array<std::array<std::int16_t, kGridSize>, kGridSize> grid{};
    std::int16_t focusStart = 1, focusIncrement = 1, focusEnd = 1;
    std::int16_t thicknessStart = 1, thicknessIncrement = 1, thicknessEnd = 1;
};

// Refills the grid for layouts 0 and 1 (cell (r, c) = nf r + c + 1, or nf c + r + 1);
// layout 2 keeps the user grid. Counts above the grid are cut to it.
void FillMontageGrid(TSimulatedImageSettings& settings, int numThicknesses, int numFocus);
