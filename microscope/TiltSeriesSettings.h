#pragma once
// Settings of a tomography tilt series computed by a simulation: tilt range
// and axis, zone axis at zero tilt, an optional focus series at every angle,
// what to compute and how to write it. Angles in degrees, focus in A.
#include <QString>
#include <vector>

class TSimulation;

// What a simulation contributes when it first needs tilt-series settings.
struct TTiltSeriesSource {
    QString name;                 // the simulation's name
    double zoneAxis[3] = {0, 0, 1};
    float firstFocus = -600;      // A
    int sliceCount = 1;
    bool subSlicing = false;      // the simulation's or its specimen's switch
    int slicesPerCell = 1;
};

// One turn of the specimen's atoms given with the tilt-series dialog's arrows.
struct TSpecimenTurn {
    int axis = 0;        // 0 about x, 1 about y
    float degrees = 0;
    bool operator==(const TSpecimenTurn&) const = default;
};

struct TTiltSeriesSettings {
    TSimulation* owner = nullptr;
    float startAngle = 0;
    float endAngle = 180;
    float incrementAngle = 10;
    float subdivisionAngle = 5;
    unsigned char rotateAboutX = 1;  // 1 about x, 0 about y
    double zoneAxis[4] = {0, 0, 1, 0};
    float startFocus = -600;
    float incrementFocus = 0;
    float endFocus = -600;
    int dataType = 4;                // pixel data type code of written images
    float kValue = 5000;             // written value = k * x + b
    float bValue = 0;
    QString baseName = QStringLiteral("tiltseries_");  // at most kMaxBaseName characters
    int startingNumber = 1;
    int numSlices = 1;
    unsigned char subDivide = 0;
    unsigned char focusSeries = 0;
    unsigned char mrcChosen = 0;
    unsigned char openImageStack = 1;
    int outputKind = 1;   // 0 one MRC file, 1 image stack, 2 single images
    int calculation = 4;  // 0 potential, 1 exit wave, 2 amplitude, 3 phase, 4 image, 5 STEM image
    // The arrows' turns of the last accepted dialog, in order: the atoms are
    // turned so before every tilt of the series (the specimen itself stays).
    std::vector<TSpecimenTurn> specimenTurns;

    static constexpr int kMaxBaseName = 255;

    TTiltSeriesSettings() = default;
    // Field-by-field copy belonging to another simulation.
    TTiltSeriesSettings(const TTiltSeriesSettings& other, TSimulation* newOwner);

    // The values a simulation gives when it first needs the settings.
    void InitFromSimulation(TSimulation* simulation, const TTiltSeriesSource& source);
};
