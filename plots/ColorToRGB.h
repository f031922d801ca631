#pragma once
// A colour's red, green and blue components as floats 0..1.
class QColor;

void ColorToRGB(const QColor& colour, float* red, float* green, float* blue);
