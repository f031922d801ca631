#pragma once
// The intensity profile along a line of an image: the mean over a band of an
// integration width across the line, one sample per pixel from the start
// (end point itself not sampled). Samples outside the image are left out of
// each mean. Complex images give the value of their display mode (1 modulus,
// 2 phase, 3 squared modulus, 4 real, 5 imaginary); a transform is read at
// its displayed positions.
#include <QPointF>
#include <QString>
#include <vector>

class TImage;

struct TLineProfile {
    std::vector<float> values; // mean of sample j
    QPointF start, end;        // the clamped, x-ordered end points used
};

// End points ordered by x (ties keep their order) and clamped into the
// image. False with a message for an image without pixels, an integration
// width that is not above 0, or end points less than half a pixel apart
// (the caller keeps its former profile then).
bool ComputeLineProfile(const TImage& image, QPointF start, QPointF end, float integrationWidth,
                        TLineProfile* out, QString& error);
