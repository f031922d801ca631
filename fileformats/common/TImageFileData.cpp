/*
 * Works out a frame's size in bytes and keeps the unit texts in step with the calibration code.
 */
#include "fileformats/common/TImageFileData.h"
#include "fileformats/common/PixelTypes.h"

int TImageFileData::BytesPerPixel() const { return PixelTypeBytes(pixelDataType); }

std::int64_t TImageFileData::FrameBytes() const
{
    // PixelsPerFrame is already 64-bit, so 60000 x 60000 x 4 = 14400000000 does not overflow.
    return PixelsPerFrame() * BytesPerPixel();
}

QString CalibrationUnitString(int code)
{
    switch (code) {
    case kUnitAngstrom: return QStringLiteral("A");
    case kUnitNanometer: return QStringLiteral("nm");
    case kUnitInversePixels: return QStringLiteral("1/Pixels");
    case kUnitInverseAngstrom: return QStringLiteral("1/A");
    case kUnitInverseNanometer: return QStringLiteral("1/nm");
    case kUnitElectronVolt: return QStringLiteral("eV");
    default: return QStringLiteral("Pixels");
    }
}

void TImageFileData::SetCalibrationUnit(int code)
{
    calibrationUnit = code;
    xUnit = CalibrationUnitString(code);
    // Only the electron-volt code gives the axes different texts: eV along x, Counts along y.
    yUnit = code == kUnitElectronVolt ? QStringLiteral("Counts") : xUnit;
}
