/*
 * Turns one cell image into a square picture of given pixel size and scale. The settings are
 * checked first, then the repeats are counted from the wanted extent, and a copy of the cell is
 * tiled, straightened, evenly sampled, cut square and resized. The cell image itself is only read.
 * A failing step ends the work with a null result.
 */
#include "simulation/engine/FixedSizeImage.h"

#include <algorithm>
#include <cmath>

#include "simulation/engine/TSImage.h"

namespace FixedSizeImageHelpers {

// Halves move away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
int RoundAway(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

} // namespace FixedSizeImageHelpers

bool CheckFixedImageSettings(int size, float magnification, QString& error)
{
    if (size < 1 || size > 16384) {
        error = QStringLiteral("The image size must be a whole number of pixels from 1 to 16384 (it is %1)").arg(size);
        return false;
    }
    // NaN fails both parts of this test, so it is refused with the same message.
    if (!(std::isfinite(magnification) && magnification > 0.0f)) {
        error = QStringLiteral("The magnification must be a positive number of Angstrom per pixel (it is %1)")
                    .arg(double(magnification));
        return false;
    }
    return true;
}

bool FixedImageRepeats(int size, float magnification, double physicalWidth, double physicalHeight,
                       double cellAngleDegrees, int& nx, int& ny, QString& error)
{
    if (!CheckFixedImageSettings(size, magnification, error))
        return false;
    const double sinGamma = std::sin(cellAngleDegrees * 3.14159265358979323846 / 180.0);
    if (!(physicalWidth > 0) || !(physicalHeight > 0) || !(std::fabs(sinGamma) > 1e-6)) {
        error = QStringLiteral("The cell image has no physical size to repeat");
        return false;
    }
    // For example, 512 pixels at 0.1 A cover 51.2 A; a cell 4 A wide fits 12.8 times, so nx is 13.
    const double extent = double(size) * double(magnification);
    // A cell larger than the extent is still shown once.
    nx = std::max(1, FixedSizeImageHelpers::RoundAway(extent / physicalWidth));
    // The rows of an oblique cell lie height x |sin gamma| apart: 5 A at 120 degrees gives 4.33 A,
    // and 51.2 / 4.33 = 11.8 makes ny 12.
    ny = std::max(1, FixedSizeImageHelpers::RoundAway(extent / (physicalHeight * std::fabs(sinGamma))));
    return true;
}

QRect FixedImageSquare(int w, int h, int nx, int ny)
{
    const int side = std::min(w, h);
    // For a single cell of 300 x 200 pixels the square starts at x = 150 - 100 = 50, leaving 50
    // columns on either side.
    if (nx == 1 && ny == 1) {
        if (w < h)
            return QRect(0, h / 2 - w / 2, side, side);
        if (w > h)
            return QRect(w / 2 - h / 2, 0, side, side);
    }
    return QRect(0, 0, side, side);
}

std::unique_ptr<TSImage> MakeFixedSizeImage(const TSImage& cell, int size, float magnification, QString& error)
{
    int nx = 1, ny = 1;
    if (!FixedImageRepeats(size, magnification, cell.PhysicalWidth(), cell.PhysicalHeight(), cell.CellAngle(), nx, ny,
                           error))
        return nullptr;
    auto image = std::make_unique<TSImage>(cell);
    if (!image->Tile(nx, ny) || !image->AdjustAngle() || !image->AdjustSampling()) {
        error.clear();
        return nullptr;
    }
    const int w = image->Width(), h = image->Height();
    if (w != h) {
        const QRect square = FixedImageSquare(w, h, nx, ny);
        // Image regions take right and bottom as exclusive bounds.
        const QRect region(square.topLeft(), QPoint(square.left() + square.width(), square.top() + square.height()));
        // The cut-out is built completely from the old image before the assignment destroys that
        // image.
        image = std::make_unique<TSImage>(*image, &region);
    }
    if (!image->Resize(size, size)) {
        // One arg call fills both places, since they carry the same number.
        error = QStringLiteral("The image could not be resized to %1 x %1 pixels").arg(size);
        return nullptr;
    }
    return image;
}
