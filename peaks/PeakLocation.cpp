#include "peaks/PeakLocation.h"

#include "image/TArray.h"
#include "image/TImage.h"

int PeakPositionMode = 1;

namespace {
TSpotMeasurementSettings gSpotSettings;
}

void SetSpotMeasurementSettings(const TSpotMeasurementSettings& settings)
{
    gSpotSettings = settings;
}

const TSpotMeasurementSettings& SpotMeasurementSettings()
{
    return gSpotSettings;
}

float SpotBiweightInverseSquare()
{
    const float c2 = gSpotSettings.biweightConstant * gSpotSettings.biweightConstant;
    return float(1.0 / double(c2));
}

void SetSpotUseAllPeaks(std::uint8_t on)
{
    gSpotSettings.useAllPeaks = on;
}

std::uint8_t GetSpotUseAllPeaks()
{
    return gSpotSettings.useAllPeaks;
}

double GetPixelModulus(const TArray&, int, int)
{
    return 0.0;
}

float GetPixelModulus(const TImage&, int, int)
{
    return 0.0f;
}

double GetMeanInRect(TImage&, const TIntRect&)
{
    return 0.0;
}

float FindPeakInRectangle(TImage&, const TIntRect&, double[2], bool, int)
{
    return 0.0f;
}

float FindPeakNearPoint(TImage&, double[2], std::int16_t, int)
{
    return 0.0f;
}

void FindCentreOfMass(const TArray&, int x, int y, int, float* cx, float* cy, float* value)
{
    *cx = float(x);
    *cy = float(y);
    *value = 0.0f;
}

TImage* CreateFittedPeaksImage(const TImage&, const TImage&, float)
{
    return nullptr;
}
