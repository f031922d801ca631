#pragma once
// Everything the user sets for focus determination from Thon rings, for one
// image or a focal series of numbered files or a stack. One process-wide
// record lives for the run (never persisted); the dialogs show and edit it.
// Units: kV, mm (Cs), A, mrad (divergence), A per pixel, 1/A for the radii.
#include <QString>
#include <memory>

#include "microscope/ThonRings.h"

class TImageStack;
class TMicroscope;

struct TFocusSearchRecord {
    bool seriesReady = false;
    QString imagePath;     // first image of a series
    QString seriesFolder;  // folder of the numbered files
    QString baseName = QStringLiteral(" -");  // name part before the number
    QString suffix;                           // name part after it, e.g. ".dat"
    int imageWidth = 1024, imageHeight = 1024;  // raw series files
    int firstNumber = 0;
    int numRecordedImages = 20;
    int numberFormat = 0;  // 0 "%d", 1 "%02d", 2 "%03d"
    int numberWidth = 0;   // zero-padded width of the number when it is wider than 3 (0: use numberFormat)
    int imageNumberIncrement = 1;
    float voltage = 300;
    float cs = 0.6f;
    float delta = 20;
    float divergence = 0.2f;
    float focusStart = -2400;
    float focusStep = 20;
    float focusVariance = 75;
    float calibration = 0.2f;
    bool multiImageSource = false;
    std::shared_ptr<TImageStack> imageStack;  // the series as a stack, or none
    bool reportData = false;
    bool useCenterOfMass = true;
    bool removeInnerPeak = true;
    bool useFocusRange = false;
    int numMaxRingsToUse = 3;
    float centerOfMassRadius = 0.015f;
    float exclusionRadius = 0.02f;
    float maxFocus = -600;
    float minFocus = -2400;
    int fileKind = 0;  // 0 raw, 1 TIFF, 2 DM3, 3 DM4, 4 EBN, 5 MRC, 7 SER
    int rawDataType = 7;
    int rawHeaderOffset = 0;
    bool rawSwapBytes = false;
};

// The one record of the run (interface thread).
TFocusSearchRecord& FocusSearchRecord();

// What the openers write before showing a dialog: voltage, spread, Cs (mm)
// and divergence (mrad) of the default microscope.
void TakeMicroscopeValues(TFocusSearchRecord& record, const TMicroscope& defaultMicroscope);

// The checks a search needs before it runs: a positive voltage and image
// scale, radii that are not negative, a range whose ends are ordered when it is
// used. False with a message naming the first bad field.
bool ValidateFocusSearchRecord(const TFocusSearchRecord& record, QString& error);

// Working values for a search: microscope and search fields, wavelength from
// the voltage, both pixel sizes from the image scale. Needs a valid record.
void WorkingValuesFromRecord(const TFocusSearchRecord& record, TFocusWorkingValues& values);

// Wavelength in A for a voltage in kV; false for a voltage that is not positive.
bool FocusWavelength(float kilovolts, float* wavelength);
