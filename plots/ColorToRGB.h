#pragma once
// Colour conversions of the plots: a colour's red, green and blue, or its
// hue, saturation and value, as floats 0..1.
class QColor;

void ColorToRGB(const QColor& colour, float* red, float* green, float* blue);
// Hue is -1 for a colour without hue (greys).
void ColorToHSV(const QColor& colour, float* hue, float* saturation, float* value);
