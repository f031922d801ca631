#pragma once
// Mathematical constants shared by the kernels.
#include <numbers>

inline constexpr double kPi = std::numbers::pi;
inline constexpr float kPiF = std::numbers::pi_v<float>;
