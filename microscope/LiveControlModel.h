#pragma once
// The rules of the live microscope control that need no window: which mode an
// image puts it in, how a thickness entry snaps to whole slices, how the beam
// tilt converts to a reciprocal-plane position, how the tilt fields read their
// text, and the side view of the tilted beam. Angles: tilt in radians,
// azimuth in degrees; lengths in A.
#include <QString>

class TMicroscope;

// What the window shows for the image it is bound to.
struct TLiveMode {
    int mode = 0;                   // 0 unbound, 1 exit wave, 3 image, 4 diffractogram
    bool thicknessEnabled = false;
    bool tiltEnabled = false;
    bool lensEnabled = false;
    bool ctfDisplaysActive = false;
    bool diffractionDisplaysActive = false;
};

// infoKind: 5 exit wave, 3 diffractogram, anything else (6, none) an image.
TLiveMode LiveModeForImage(bool imageBound, int infoKind, bool layeredSimulation);

// The thickness applied for an entry: the nearest whole number of slices
// (half away from zero) times the slice thickness. False for a slice
// thickness that is not positive.
bool SnapThicknessToSlices(double entry, double sliceThickness, double* applied);

// Beam tilt -> (h0, k0) in units of a* and b* of the zone-axis cell, from its
// direct length a, cos(gamma) and reciprocal lengths a*, b*.
void LiveTiltToHK(double tilt, double azimuthDeg, float wavelength, double a, double cosGamma, double aStar,
                  double bStar, double* h0, double* k0);

// A tilt field read whole: a number (blanks around it allowed), else 0.
double ReadWholeNumber(const QString& text);
// The other tilt field read from its start: "2.5abc" gives 2.5; no leading number gives 0.
double ReadLeadingNumber(const QString& text);

// Binding takes the plate's shift when an active plate is present, 0 for an
// inactive one, and keeps the loose value without a plate.
void SynchronisePhaseShift(TMicroscope& microscope);
// A phase-shift change reaches the loose value and an active plate.
void ApplyPhaseShiftChange(TMicroscope& microscope, float shift);

// Side view of the tilted beam in a widget whose inclusive pixel edges are
// given: the beam runs from (cx, ys) to (cx + dx, ys - dy) and a circle of
// `radius` is drawn about its top end. scale: 1/A spanning half the width.
struct TBeamGeometry {
    int cx = 0, ys = 0, yt = 0, halfWidth = 0;
    int dx = 0, dy = 0, radius = 0;
};
bool LiveBeamGeometry(int left, int top, int right, int bottom, double tilt, float wavelength, float scale,
                      TBeamGeometry& out);
