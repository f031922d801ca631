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
