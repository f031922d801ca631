#pragma once
// Tick placement and tick label texts of plot axes: a decade from the
// range, a step of the decade by the pixels a decade covers, ticks
// accumulated from the first multiple of the step, and labels whose format
// follows the largest magnitude of the axis. Pure functions; painting
// places the results.
#include <QString>
#include <vector>

// Thresholds above which the step is D/10, D/5 and D/2. Along x they are
// compared with the pixels one decade covers; along y with the device
// height less those pixels (the y thresholds are set for that count).
struct TTickThresholds {
    int tenth = 100, fifth = 50, half = 25;
    bool yAxis = false;
};
// The thresholds of the shared primitives, the plot window and the widget.
TTickThresholds PrimitiveTickThresholds(bool yAxis);
TTickThresholds WindowTickThresholds(bool yAxis);
TTickThresholds WidgetTickThresholds(bool yAxis);

struct TAxisTick {
    float value = 0.0f;    // snapped to 0 for a major tick near zero
    float position = 0.0f; // normalised device position (0..1)
    bool major = false;
    bool labelled = false;
};

struct TAxisTicks {
    float decade = 0.0f;
    float step = 0.0f;
    std::vector<TAxisTick> ticks;
};

// Largest number of ticks one axis ever gets (a guard: with the step rules
// an axis has at most about a hundred).
constexpr int kMaxAxisTicks = 1000;

// The decade D of a range: 10^k with k the integer part of log10(range),
// one less first for ranges below 1. 0 for empty or non-finite ranges.
float TickDecade(float range);

// Ticks of one axis: data low..high shown over the normalised viewport
// viewLow..viewHigh of a device of deviceSize pixels along that axis.
// Empty for an empty, inverted or non-finite range or a device below two
// pixels. minLabelPixels is the spacing above which minor ticks get labels
// (50 along x, 30 along y).
TAxisTicks ComputeAxisTicks(float low, float high, float viewLow, float viewHigh, int deviceSize,
                            const TTickThresholds& thresholds, int minLabelPixels);

// The exponent that decides the label format of an axis from its limits.
int TickLabelExponent(float low, float high);
// The text of a tick label: "0", values scaled by 10^-e for |e| >= 4,
// "%5.2f" for e = 0, "%.0f" for e 1..3, "%.2f" ... "%.4f" for e -1..-3.
QString TickLabelText(float value, float low, float high);
// The factor label of an axis ("* 10 ** 4" along x, "*10**4" along y), or
// empty when the largest magnitude lies within 0.001..10000.
QString TickFactorLabel(float low, float high, bool yAxis);
