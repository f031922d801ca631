/*
 * Keeps an image's units, pixel scale, name and file data in step. Unit codes 0 to 2 are
 * real-space units and 3 to 5 their reciprocals, so toggling moves the code by three.
 */
#include "image/TImage.h"

#include "image/ImageSeams.h"

void TImage::UpdateUnitStrings()
{
    static const char* const kX[] = {"Pixels", "A", "nm", "1/Pixels", "1/A", "1/nm", "eV"};
    static const char* const kY[] = {"Pixels", "A", "nm", "1/Pixels", "1/A", "1/nm", "Counts"};
    if (fCalibrationUnit < 0 || fCalibrationUnit > 6)
        return;
    fXUnit = QString::fromLatin1(kX[fCalibrationUnit]);
    fYUnit = QString::fromLatin1(kY[fCalibrationUnit]);
}

void TImage::ToggleReciprocalUnits()
{
    if (fCalibrationUnit >= 0 && fCalibrationUnit <= 5) {
        fCalibrationUnit = fCalibrationUnit < 3 ? fCalibrationUnit + 3 : fCalibrationUnit - 3;
        const float px = float(fWidth) * fXScale;
        const float py = float(fHeight) * fYScale;
        // The new scale is one over the full extent: 100 pixels at 0.5 give 1/50 = 0.02, and
        // toggling again gives 1/(100 x 0.02) = 0.5.
        fXScale = float(1.0 / double(px));
        fYScale = float(1.0 / double(py));
        UpdateUnitStrings();
    }
    fPhysicalWidth = float(fWidth) * fXScale;
    fPhysicalHeight = float(fHeight) * fYScale;
}

void TImage::SetName(const QString& name)
{
    fName = name;
    if (fWindow && ImageWindowHooks().nameChanged)
        ImageWindowHooks().nameChanged(this, fName);
}

void TImage::SetName(const char* name) { SetName(QString::fromUtf8(name ? name : "")); }

void TImage::SetFilePath(const QString& path)
{
    fFilePath = path;
    fFileInfo = QFileInfo(path);
    // Only the last suffix goes, and the nameChanged hook is not called here.
    fName = fFileInfo.completeBaseName();
    fHasFile = true;
}
