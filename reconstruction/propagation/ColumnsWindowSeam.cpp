/*
 * Checks the focus interval, the wave and the trajectories in that order, then hands all three to
 * the registered opener if there is one. The first check that fails sets the message and returns
 * false.
 */
#include "reconstruction/propagation/ColumnsWindowSeam.h"

#include "image/TImage.h"
#include "reconstruction/propagation/PropagationAnalysis.h"

#include <cmath>

namespace columnswindowseam {
TColumnsWindowOpener gOpener = nullptr;
} // namespace columnswindowseam

void SetColumnsWindowOpener(TColumnsWindowOpener opener) { columnswindowseam::gOpener = opener; }

bool OpenColumnsPropagation(const TImage& trajectories, float focusInterval, const TImage& wave, QString* message)
{
    if (!std::isfinite(focusInterval)) {
        *message = QStringLiteral("The focus interval must be a number");
        return false;
    }
    if (!wave.GetArray() || !wave.GetArray()->HasData()) {
        *message = QStringLiteral("The wave has no pixels");
        return false;
    }
    // A throwaway analysis serves only as validator; its table is dropped when the function
    // returns.
    TPropagationAnalysis check;
    if (!check.SetTrajectories(trajectories, message))
        return false;
    if (columnswindowseam::gOpener)
        columnswindowseam::gOpener(trajectories, focusInterval, wave);
    return true;
}
