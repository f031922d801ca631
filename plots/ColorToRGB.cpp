/*
 * Unpacks a QColor into separate floats through Qt's own conversions. Each result goes through a
 * local first, so a caller may pass null for a component it doesn't need.
 */
#include "plots/ColorToRGB.h"

#include <QColor>

void ColorToRGB(const QColor& colour, float* red, float* green, float* blue)
{
    float r = 0.0f, g = 0.0f, b = 0.0f;
    colour.getRgbF(&r, &g, &b);
    if (red)
        *red = r;
    if (green)
        *green = g;
    if (blue)
        *blue = b;
}

void ColorToHSV(const QColor& colour, float* hue, float* saturation, float* value)
{
    float h = 0.0f, s = 0.0f, v = 0.0f;
    colour.getHsvF(&h, &s, &v);
    if (hue)
        *hue = h;
    if (saturation)
        *saturation = s;
    if (value)
        *value = v;
}
