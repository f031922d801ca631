#pragma once
// Displacement fields drawn as arrows: one arrow per grid point, from the
// point along the displacement (ux, uy) scaled by a magnification; y points
// up in the field and down on the image, so the arrow's row goes against uy.
#include <QPointF>
#include <QString>
#include <vector>

class TImage;

struct TVectorMapArrow {
    QPointF from;
    QPointF to;
};

// Grid points at the multiples of sx from sx/2 up to below width - sx/2 (a
// spacing of 16 gives 16, 32, ...), likewise in y; a component of a complex
// image is its real part;
// ends rounded to whole pixels. False with a message for images that differ
// in size, or spacings below 1.
bool CreateVectorMap(const TImage& ux, const TImage& uy, int sx, int sy, float magnification,
                     std::vector<TVectorMapArrow>* arrows, QString* message);
