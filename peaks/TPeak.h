#pragma once
// One peak of an image or of a line plot: position, height, the lattice
// indices it was given and a few measured values. Owned by the list that
// holds it.
#include <cstdint>

#include "core/ValueTypes.h"

struct TPeak {
    double x = 0.0;     // object (pixel) coordinates; in a plot the sample index
    double y = 0.0;
    float value = 0.0f; // the peak height
    std::int32_t h = 0; // first lattice index
    std::int32_t k = 0; // second lattice index
    std::int32_t third = 0; // carried with h and k through peak arrays
    float aux1 = 0.0f;  // measured values (a local mean, a quality, a fit's baseline ...)
    float aux2 = 1.0f;
    float aux3 = 1.0f;  // not carried through peak arrays
    bool selected = false;
    std::int32_t state = 0; // 0, 1 or 2; 2 = excluded from peak arrays
    TRGBAColor colour{1.0f, 0.0f, 0.0f, 1.0f};

    TPeak() = default;
    TPeak(double px, double py, float v) : x(px), y(py), value(v) {}
    // A copy is never selected: selection belongs to the list position.
    TPeak(const TPeak& other) { *this = other; }
    TPeak& operator=(const TPeak& other)
    {
        x = other.x;
        y = other.y;
        value = other.value;
        h = other.h;
        k = other.k;
        third = other.third;
        aux1 = other.aux1;
        aux2 = other.aux2;
        aux3 = other.aux3;
        selected = false;
        state = other.state;
        colour = other.colour;
        return *this;
    }
};

// The fixed colours of the peak code.
inline constexpr TRGBAColor kPeakRed{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr TRGBAColor kPeakGreen{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr TRGBAColor kPeakYellow{1.0f, 1.0f, 0.0f, 1.0f};
inline constexpr TRGBAColor kPeakBlack{0.0f, 0.0f, 0.0f, 1.0f};
