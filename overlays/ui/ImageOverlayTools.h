#pragma once
// What the tools of the tool palette do in a window that shows an image:
// region selections (rectangle 2, oval 11, polygon 4), the point marker
// (3, one per window, dragged where it is pressed), lines (25) and
// rulers (5), the line trace (26) and the Fourier masks (20 spot,
// 21 lattice, 22 circle, 23 wedge, 24 line) and the lattice (18, one per
// window); with the pointer (0) they grab the window's selection and
// display objects, the lattice by its handles and the peak list by its
// peaks. Points are in the window's content coordinates (the objects'
// screen).
#include <QPoint>
#include <QPointF>
#include <QRect>

class TAnnularDetector;
class TImage;
class TObject;
class TOval;
class TWindow;

struct TOverlayOutcome {
    bool handled = false;          // the event was the overlay's
    bool selectionChanged = false; // a region selection was drawn, moved or resized
    bool selectionMoved = false;   // one step of moving or resizing the current selection
    bool masksChanged = false;     // a mask was made or edited ('cMsk' already sent)
    bool polygonClosed = false;    // the release of the press that closed a polygon (the pointer is current)
    TObject* grabbed = nullptr;    // the display object the pointer pressed, now the selected one
};

namespace overlay_tools {
constexpr int kPointer = 0, kRectSelection = 2, kPointMarker = 3, kOvalSelection = 11, kPolygonSelection = 4,
              kRuler = 5,
              kLine = 25, kLineTrace = 26, kSpotMask = 20, kLatticeMask = 21, kCircleMask = 22,
              kWedgeMask = 23, kLineMask = 24;
}

// imageRect: where the image is drawn (the limit of selections and lines).
TOverlayOutcome OverlayPress(TWindow* window, TImage* image, const QRect& imageRect, QPointF point,
                             Qt::KeyboardModifiers modifiers, int tool);
TOverlayOutcome OverlayMove(TWindow* window, QPointF point, Qt::KeyboardModifiers modifiers);
TOverlayOutcome OverlayRelease(TWindow* window, TImage* image, QPointF point, Qt::KeyboardModifiers modifiers);
// screenAt: the pointer on the screen, where option windows open.
TOverlayOutcome OverlayDoubleClick(TWindow* window, TImage* image, QPointF point, int tool, QPoint screenAt);
// Whether a drag of the overlays is under way in the window.
bool OverlayDragging(const TWindow* window);

// A diffraction pattern (x scale in 1/A or 1/nm) takes an annular detector.
bool CanAddAnnularDetector(const TImage* image);
// Adds a selected detector centred on the pattern's zero frequency, with the
// microscope's wavelength for its angles; null when the image cannot take one.
TAnnularDetector* AddAnnularDetector(TWindow* window, TImage* image);
// Adds a selected outline circle in the middle of the image.
TOval* AddCircleOverlay(TWindow* window, TImage* image);
