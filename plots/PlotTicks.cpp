/*
 * Turns the limits of an axis into tick positions and label texts. ComputeAxisTicks takes the
 * decade from TickDecade, picks a step by the room on the device, then walks value and position
 * forward together. The label functions share TickLabelExponent, so one exponent serves the whole
 * axis.
 */
#include "plots/PlotTicks.h"

#include "core/Rounding.h"

#include <algorithm>
#include <cmath>

TTickThresholds PrimitiveTickThresholds(bool yAxis) { return {100, 50, 25, yAxis}; }
TTickThresholds WindowTickThresholds(bool yAxis)
{
    return yAxis ? TTickThresholds{1000, 500, 250, true} : TTickThresholds{500, 250, 125, false};
}
TTickThresholds WidgetTickThresholds(bool yAxis)
{
    return yAxis ? TTickThresholds{500, 250, 125, true} : TTickThresholds{1000, 500, 250, false};
}

float TickDecade(float range)
{
    if (!(range > 0.0f) || !std::isfinite(range))
        return 0.0f;
    // Subtracting one first makes truncation towards zero round down below 1: a range of 0.5 gives
    // -0.3, then -1.3, then the decade 0.1.
    double l = std::log10(double(range));
    if (l < 0.0)
        l -= 1.0;
    const double d = std::pow(10.0, std::trunc(l));
    return std::isfinite(d) && d > 0.0 ? float(d) : 0.0f;
}

TAxisTicks ComputeAxisTicks(float low, float high, float viewLow, float viewHigh, int deviceSize,
                            const TTickThresholds& thresholds, int minLabelPixels)
{
    TAxisTicks out;
    const float range = high - low;
    const float span = viewHigh - viewLow;
    if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(range) || !(range > 0.0f) || deviceSize < 2
        || !(span > 0.0f))
        return out;
    const float d = TickDecade(range);
    if (!(d > 0.0f))
        return out;
    // Pixels one decade covers; the y axis tests the device height less
    // those pixels instead, and its thresholds are set for that count.
    const int pixelsPerDecade = RoundFloatToInt(float(deviceSize - 1) * d * span / range);
    const int n = thresholds.yAxis ? deviceSize - pixelsPerDecade : pixelsPerDecade;
    // With 501 pixels, a span of 0.8 and data 0 to 5, a decade of 1 covers 80 pixels; x thresholds
    // of 100, 50 and 25 then choose a step of 0.2.
    float s = d;
    if (n > thresholds.tenth)
        s = d / 10.0f;
    else if (n > thresholds.fifth)
        s = d / 5.0f;
    else if (n > thresholds.half)
        s = d / 2.0f;
    const float scale = span / range;
    const float offset = viewLow - scale * low;
    // Truncation goes towards zero, so a positive low can start one step early: with step 0.2, low
    // 0.3 gives 0.2 and moves to 0.4, while low -0.3 gives -0.2 at once.
    float t = std::trunc(low / s) * s;
    if (t < low)
        t += s;
    float p = t * scale + offset;
    const float q = s * span / range;
    // The allowance keeps a last tick that rounding in the running sum has pushed just past high.
    const float end = high + range / 10000.0f;
    const bool labelMinor = q > float(minLabelPixels) / float(deviceSize - 1);
    out.decade = d;
    out.step = s;
    for (int count = 0; t <= end && count < kMaxAxisTicks; ++count) {
        TAxisTick tick;
        // The sum drifts, so a ratio close to a whole number still counts as major; minor ticks
        // lie at least 0.1 away, clear of the 0.05 margin.
        const float ratio = t / d;
        const float frac = std::fabs(ratio - std::trunc(ratio));
        tick.major = frac < 0.05f || frac > 0.95f;
        // TickLabelText writes a bare 0 for exact zero only, so the drift has to go.
        if (tick.major && std::fabs(t) < d / 10.0f)
            t = 0.0f;
        tick.value = t;
        tick.position = p;
        tick.labelled = tick.major || labelMinor;
        out.ticks.push_back(tick);
        const float next = t + s;
        // At magnitudes where the step is below float resolution the
        // accumulation would stand still.
        if (!(next > t))
            break;
        t = next;
        p += q;
    }
    return out;
}

int TickLabelExponent(float low, float high)
{
    const double m = std::max(std::fabs(double(low)), std::fabs(double(high)));
    if (!(m > 0.0) || !std::isfinite(m))
        return 0;
    const double g = std::log10(m);
    // Rounds down, but takes a logarithm within 0.001 of a whole number as that number: 0.05 gives
    // -2, and 999.9999 gives 3.
    const int whole = int(std::trunc(g));
    const double frac = std::fabs(g - std::trunc(g));
    if (g >= 0.0)
        return frac > 0.999 ? whole + 1 : whole;
    return frac < 0.001 ? whole : whole - 1;
}

QString TickLabelText(float value, float low, float high)
{
    if (value == 0.0f)
        return QStringLiteral("0");
    if (!std::isfinite(value))
        return QString();
    const int e = TickLabelExponent(low, high);
    // For limits 0 to 20000 the exponent is 4, so 15000 is written as 1.50.
    if (e >= 4 || e <= -4)
        return QString::asprintf("%.2f", double(value) / std::pow(10.0, e));
    if (e == 0)
        return QString::asprintf("%5.2f", double(value));
    if (e >= 1)
        return QString::asprintf("%.0f", double(value));
    return QString::asprintf("%.*f", 1 - e, double(value));
}

QString TickFactorLabel(float low, float high, bool yAxis)
{
    const float m = std::max(std::fabs(low), std::fabs(high));
    if (!(m > 10000.0f || m < 0.001f) || !std::isfinite(m) || m == 0.0f)
        return QString();
    const int e = TickLabelExponent(low, high);
    return yAxis ? QString::asprintf("*10**%d", e) : QString::asprintf("* 10 ** %d", e);
}
