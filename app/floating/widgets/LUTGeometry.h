#pragma once
// Geometry of the lookup-table display, kept apart from the widget so that it
// can be checked without painting.
#include <QLine>

// The transfer line of contrast c and brightness b in a W x H widget, in
// widget pixels (y down), ends rounded half away from zero.
QLine TransferLinePixels(float contrast, float brightness, int width, int height);

// Column of histogram bin i (0..31) in a widget of the given width.
int HistogramBarX(int bin, int width);
// Top of a bar of `count` when the largest bin holds `largest` (> 0).
int HistogramBarTop(int count, int largest, int height);

// New level range from a band of pixel columns left..right over a widget of
// the given width: only narrows [black, white]. False (levels untouched) when
// the band is 4 pixels or narrower or the width is not positive.
bool LevelsFromBand(int left, int right, int width, float& black, float& white);
