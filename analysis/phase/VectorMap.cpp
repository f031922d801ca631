#include "analysis/phase/VectorMap.h"
#include "core/Rounding.h"
#include "image/TImage.h"

bool CreateVectorMap(const TImage& ux, const TImage& uy, int sx, int sy, float magnification,
                     std::vector<TVectorMapArrow>* arrows, QString* message)
{
    if (!ux.HasPixels() || !uy.HasPixels()) {
        *message = QStringLiteral("the displacement images have no pixels");
        return false;
    }
    if (ux.Width() != uy.Width() || ux.Height() != uy.Height()) {
        *message = QStringLiteral("The two images do not have the same dimensions");
        return false;
    }
    if (sx < 1 || sy < 1) {
        *message = QStringLiteral("the spacings of the vectors must be at least 1");
        return false;
    }
    arrows->clear();
    const int w = ux.Width(), h = ux.Height();
    // The multiples of the spacing from half a spacing in to half a spacing
    // short of the far edge.
    const int firstX = (sx / 2 + sx - 1) / sx * sx, firstY = (sy / 2 + sy - 1) / sy * sy;
    for (int y = firstY; y < h - sy / 2; y += sy)
        for (int x = firstX; x < w - sx / 2; x += sx) {
            // Each component is rounded on its own, so a half-pixel arrow is
            // as long upward as downward.
            const int dx = RoundFloatToInt(ux.GetPixelValue(x, y) * magnification);
            const int dy = RoundFloatToInt(uy.GetPixelValue(x, y) * magnification);
            arrows->push_back({QPointF(x, y), QPointF(x + dx, y - dy)});
        }
    return true;
}
