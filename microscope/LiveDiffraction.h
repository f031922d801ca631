#pragma once
// The diffraction pattern the live microscope control draws beside the image
// it steers: the reflections of the current exit wave and the Laue circle of
// the beam tilt, in Cartesian reciprocal coordinates (1/A) of the zone-axis
// plane: x perpendicular to b*, y along b*. The wave covers one cell, so the
// transform's pixel (h, k) (wrapped) is reflection h a* + k b*.
#include <QString>
#include <vector>

class TArray;
struct TCellGeometry;

struct TLiveSpot {
    float x = 0, y = 0;     // 1/A
    float intensity = 0;    // share of the total intensity
};

// Reflections within `radius` (1/A) holding at least `minimum` of the total
// intensity, strongest first. False with a message for a transform that is
// not complex, holds no intensity or a cell without reciprocal lengths.
bool LiveDiffractionSpots(const TArray& spectrum, const TCellGeometry& cell, float radius, float minimum,
                          std::vector<TLiveSpot>& spots, QString& error);

// Centre (1/A) of the Laue circle for a tilt (rad) at an azimuth (degrees,
// from x); the circle passes through the origin, so its radius is the
// centre's distance sin(tilt) / lambda.
void LiveLaueCircle(double tilt, double azimuthDeg, float wavelength, float* x, float* y, float* radius);
