#pragma once
// Every setting of one scanning calculation: the microscope it runs with, the
// probe, the detector, the scan, the slicing, frozen phonons, the outputs and
// the kind of scan. A simulation keeps one record for its lifetime, so that
// the input dialog reopens with the previous run's values; the engine works
// on a copy and writes its derived values (grid sampling, rings) into that
// copy only.
//
// Lengths in A, reciprocal lengths in 1/A, probe and detector angles in mrad.
// Positions are fractions of the specimen cell: x along a from the left edge,
// y along b from the top edge as the crystal display draws the cell.
#include <QString>

#include "core/ValueTypes.h"
#include "microscope/TMicroscope.h"

class TSimulation;

enum TSTEMScanMode : int { kSTEMAreaScan = 0, kSTEMLineScan = 1, kSTEMProbePropagation = 2 };

struct TSTEMParameters {
    explicit TSTEMParameters(TSimulation* owner = nullptr);
    TSTEMParameters(const TSTEMParameters& other) = default;
    TSTEMParameters& operator=(const TSTEMParameters& other) = default;

    TMicroscope microscope;  // wavelength, focus and aberrations of the probe
    TSimulation* simulation = nullptr;
    FPoint lineStart{0.0, 0.5};
    FPoint lineEnd{1.0, 0.5};
    TDoubleRect scanArea{0.0, 0.0, 1.0, 1.0};  // top, left, bottom, right
    int numSlices = 1;
    int numSubslices = 1;
    int numCellsWide = 1;
    int numCellsHigh = 1;
    int extendCellsWide = 1;
    int extendCellsHigh = 1;
    int oversampleValue = 4;
    int numConfigurations = 5;
    int samplingPoints = 128;
    int scanIncrement = 4;
    int numDetectorRings = 30;           // derived
    float samplingX = 0.0625f;           // derived
    float samplingY = 0.0625f;           // derived
    float reciprocalSamplingX = 0.0390625f;  // derived
    float reciprocalSamplingY = 0.0390625f;  // derived
    float detectorRingWidth = 0.1f;      // derived
    float probeSampling = 0.0625f;
    float probeWidth = 25.6f;
    float probeAngle = 23.0f;
    float pointSpreadFunction = 0.7f;
    float innerAperture = 30.0f;
    float outerAperture = 200.0f;
    bool useFrozenPhonons = false;
    bool extendSpecimen = false;
    bool subslicePotential = false;
    bool oversampleImage = true;
    bool showEachPotential = false;
    bool showAveragePotential = false;
    bool adjustAngle = true;
    bool dynamicCalculation = true;
    bool usePartialOccupancy = false;
    bool showCalculationInputs = false;
    int scanMode = kSTEMAreaScan;
};

// The fields a run reads, checked before anything is allocated: false with a
// message naming the first field that would make the run empty, endless or
// undefined (scan increment below 1, no slices, cells or configurations, a
// probe grid outside 32..1024, an empty scan area, a line shorter than one
// grid pixel, a detector whose inner angle is not below its outer angle, a
// probe angle or sampling that is not positive). a and b are the cell edges
// (A) the scan runs on.
bool CheckSTEMParameters(const TSTEMParameters& p, double a, double b, QString& error);
