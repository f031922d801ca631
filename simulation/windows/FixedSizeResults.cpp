/*
 * Makes a one-cell image from a result array, gives it the simulation's cell angle and scale, and
 * lets MakeFixedSizeImage repeat and resample it. The settings are checked before the array, so a
 * refused size or magnification costs no image work.
 */
#include "simulation/windows/FixedSizeResults.h"

#include "image/TArray.h"
#include "simulation/dialogs/SimulatedImageSettings.h"
#include "simulation/engine/FixedSizeImage.h"
#include "simulation/engine/TSImage.h"
#include "simulation/windows/SimulationResultImages.h"

std::unique_ptr<TImage> MakeFixedSizeResultImage(const TSimulation& sim, const TArray& array,
                                                 const TSimulatedImageSettings& settings, QString& error)
{
    if (!CheckFixedImageSettings(settings.imageSize, settings.magnification, error))
        return nullptr;
    if (array.Width() <= 0 || array.Height() <= 0) {
        error = QStringLiteral("The result holds no pixels");
        return nullptr;
    }
    const TResultGeometry g = ResultGeometryOf(sim);
    TSImage cell(array, g.cellAngle);
    // The scale is cell length per pixel: a cell 40 wide over 256 columns gives 0.15625. Without a
    // positive cell size the image keeps the scale it was built with.
    if (g.width > 0 && g.height > 0)
        cell.SetScale(g.width / float(array.Width()), g.height / float(array.Height()));
    cell.SetCalibrationUnit(1);
    cell.UpdateUnitStrings();
    std::unique_ptr<TSImage> image = MakeFixedSizeImage(cell, settings.imageSize, settings.magnification, error);
    return image;
}
