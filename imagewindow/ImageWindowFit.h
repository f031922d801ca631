#pragma once
// How an image window fits its image into its client area when it is
// resized, maximised or shown full screen, and where it draws the image.
// Pure arithmetic, so it can be checked for any screen size.
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QSizeF>

// Drawn extent of an image of width x height pixels whose pixel axes meet at
// cellAngle degrees (the sheared picture's width and height, single precision).
QSizeF ObliqueImageExtent(int width, int height, float cellAngle);

// An odd side is made even by taking one off.
QSize EvenClientSize(QSize size);

struct TWindowFitInput {
    QSize client;             // the new client size, as reported
    QSizeF extent;            // ObliqueImageExtent of the image
    QPointF origin;           // the window's origin before the resize
    QSize lastClient;         // client size seen by the previous resize
    bool maximised = false;
    bool fullScreen = false;
    int availableScreenWidth = 0;
};

struct TWindowFitResult {
    bool fitted = false;        // false: the view is left as it was
    double zoom = 1.0;
    QPointF origin;
    QRect imageRect;            // left/top at the rounded origin, width/height the fitted extent
    QSize lastClient;
    bool placeWindow = false;   // maximised on a full-width screen: move and size the window
    QRect windowGeometry;       // client geometry to apply when placeWindow
    bool reapplyGeometry = false; // the client size changed: apply the current geometry again
};

TWindowFitResult FitImageToClient(const TWindowFitInput& in);

// Where the image is painted: corners (round(ox), round(oy)) and
// (round(dw x z + ox), round(dh x z + oy)), the products in single precision.
// For an image in real space whose physical proportions (pw x ph, cell angle
// gamma) differ by more than 0.1 % from the drawn ones, the height becomes
// round(width x u) about the same centre. The result's width and height are
// the drawn size (right and bottom exclusive).
QRect PaintedImageRect(double dw, double dh, double zoom, QPointF origin, bool realSpace, float physicalWidth,
                       float physicalHeight, float cellAngle);
