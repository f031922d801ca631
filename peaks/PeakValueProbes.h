#pragma once
// Values of an image at a position in its object coordinates, as the peak
// read-outs take them. Images in real-space order are read directly (the
// fractional forms interpolated, 0 outside); others (transforms shown
// centred) at the centred pixel (round(x) - width/2, round(y) - height/2),
// negative indices wrapped once and anything still outside read as 0.
// Imaginary parts and phases of real data are 0.
class TImage;

float GetModulusAt(const TImage& image, float x, float y);
float GetRealAt(const TImage& image, float x, float y);
float GetImaginaryAt(const TImage& image, float x, float y);
float GetPhaseAt(const TImage& image, float x, float y);
float GetRealAtPixel(const TImage& image, int x, int y);
float GetImaginaryAtPixel(const TImage& image, int x, int y);
