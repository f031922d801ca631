/*
 * Fills the tilt-series settings in two ways, as a copy handed to another simulation or as the
 * starting values taken from a source record.
 */
#include "microscope/TiltSeriesSettings.h"

TTiltSeriesSettings::TTiltSeriesSettings(const TTiltSeriesSettings& other, TSimulation* newOwner)
    : TTiltSeriesSettings(other)
{
    owner = newOwner;
}

// Fields not assigned here, such as subdivisionAngle, the k and b scaling and specimenTurns, keep
// the values they had.
void TTiltSeriesSettings::InitFromSimulation(TSimulation* simulation, const TTiltSeriesSource& s)
{
    owner = simulation;
    startAngle = 0;
    endAngle = 180;
    incrementAngle = 10;
    rotateAboutX = 0;
    zoneAxis[0] = s.zoneAxis[0];
    zoneAxis[1] = s.zoneAxis[1];
    zoneAxis[2] = s.zoneAxis[2];
    zoneAxis[3] = 0;
    startFocus = s.firstFocus;
    incrementFocus = 0;
    endFocus = s.firstFocus;
    // The cut follows the added underscore, so a name of 255 characters loses it.
    baseName = (s.name + QLatin1Char('_')).left(kMaxBaseName);
    startingNumber = 1;
    numSlices = s.sliceCount;
    subDivide = (s.subSlicing && s.slicesPerCell != 1) ? 1 : 0;
    focusSeries = 0;
    mrcChosen = 0;
    openImageStack = 0;
    outputKind = 1;
    calculation = 4;
}
