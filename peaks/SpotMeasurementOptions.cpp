/*
 * Copies one window's spot-measurement options into the process-wide settings, so the window
 * applied last decides what the measuring routines use.
 */
#include "peaks/SpotMeasurementOptions.h"

#include "peaks/PeakLocation.h"

void ApplySpotMeasurementOptions(const TSpotMeasurementOptions& options)
{
    // Start from the current settings, so any member not assigned below keeps its value.
    TSpotMeasurementSettings s = SpotMeasurementSettings();
    s.saturationLevel = options.peakSaturation;
    s.maxShiftSquared = options.displacementTolerance;
    s.minPeakValue = options.motifBaseLevel;
    s.motifSizeFraction = options.motifSize;
    s.maskRadiusFraction = options.maskSize;
    s.biweightConstant = options.censorValue;
    s.robustFit = options.biWeights ? 1 : 0;
    s.measurementMethod = options.measurementMethod;
    s.measurementCriteria = options.measurementCriteria;
    s.useAllPeaks = options.useAllPeaks ? 1 : 0;
    SetSpotMeasurementSettings(s);
}
