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

// Grid points x = sx/2, sx/2 + sx, ... below width - sx/2 and likewise in y;
// ends rounded to whole pixels. False with a message for images that are not
// real, differ in size, or spacings below 1.
bool CreateVectorMap(const TImage& ux, const TImage& uy, int sx, int sy, float magnification,
                     std::vector<TVectorMapArrow>* arrows, QString* message);
