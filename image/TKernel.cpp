/*
 * Builds a zero-filled kernel of the given size; a refused size leaves both dimensions 0 and the
 * weight table empty.
 */
#include "image/TKernel.h"

#include "core/Alerts.h"

TKernel::TKernel(int width, int height)
{
    if (width < 0 || height < 0 || width > INT16_MAX || height > INT16_MAX) {
        ShowAlert(QString("Cannot make a kernel of %1 x %2 weights").arg(width).arg(height));
        return;
    }
    fWidth = std::int16_t(width);
    fHeight = std::int16_t(height);
    fWeights.assign(std::size_t(width) * std::size_t(height), 0.0f);
}
