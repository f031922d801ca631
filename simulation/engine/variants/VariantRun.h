#pragma once
// The options and the results of one of the variant calculations of a
// simulation (frozen phonons, incoherent images, ...). The command's dialog
// fills the options on the interface thread, the calculation runs on a worker
// and leaves its results here, and the window layer shows them afterwards.
// One run at a time; the record is replaced by the next command.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <QString>

#include "image/TArray.h"
#include "microscope/TiltSeriesSettings.h"

class TSpecimen;

struct TFrozenPhononSettings {
    int configurations = 10;
    bool showPotentials = false;        // the slice potentials of each configuration
    bool showAveragePotential = false;  // the mean slice potential of each configuration
    bool showExitWaves = false;         // the exit waves of each output thickness
    std::uint64_t seed = 0;             // 0: a new seed per run
};

struct TWPOSettings {
    int repeatX = 2, repeatY = 2;
    float zoom = 2.0f;
    float startLimit = 3.0f, endLimit = 1.0f, step = 0.2f;  // A
    float thickness = 10.0f;                                 // A
    bool byReflections = false;
    bool asStack = false;
};

struct TIntegratedPatternSettings {
    float thickness = 0;     // A
    float gMax = 0;          // 1/A, half the pattern's width
    float divergence = 0;    // mrad
    int width = 512, height = 512;
};

struct TIncoherentSettings {
    int beamPoints = 7;    // sampling points across the beam-spread radius
    int focusPoints = 1;   // samples across the energy spread
    int repeatX = 2, repeatY = 2;
    std::uint64_t seed = 0;  // 0: the focus samples go on with Ran1 as it stands
};

// A result of the simulation's sampling (calibrated as the cell) or, with
// `cellImage` false, a pattern shown as it is.
struct TVariantImage {
    QString name;
    TArray array{1, 1, TArray::kReal};
    bool cellImage = true;
    bool simulated = false;  // a simulated image of the cell (its atoms can be drawn over it)
    bool flipped = false;  // rows already run upwards in the cell
    float zoom = 1.0f;
    bool inDisplayWindow = false;  // placed side by side in the display window
    int repeatX = 1, repeatY = 1;
    // Images not of the cell: their extent across in Angstrom (0: uncalibrated).
    float extentX = 0.0f, extentY = 0.0f;
};

struct TVariantStack {
    QString name;
    std::vector<TVariantImage> images;
    std::vector<float> focus; // of each image (Angstrom) for calculated images; empty otherwise
};

struct TVariantOutput {
    std::vector<TVariantImage> images;  // each in a window of its own
    std::vector<TVariantStack> stacks;  // each as one stack window
    void Clear()
    {
        images.clear();
        stacks.clear();
    }
};

struct TVariantRun {
    std::uint32_t code = 0;  // the command that filled the record
    TFrozenPhononSettings phonons;
    TIncoherentSettings incoherent;
    TWPOSettings wpo;
    TIntegratedPatternSettings pattern;
    int patternTilts = 0;  // tilts summed by the last pattern
    bool bareError = false;  // the failed run's message is its whole alert
    TTiltSeriesSettings tilt;
    bool tiltReady = false;  // the tilt settings were set up from the simulation
    // The specimen cut along the tilt record's zone (PrepareTiltSeries), with that zone;
    // none while the zone is the simulation's own.
    std::shared_ptr<const TSpecimen> tiltSpecimen;
    double tiltSpecimenZone[3] = {0, 0, 0};
    TVariantOutput output;
    // Held while a running command adds to output and while the window takes
    // from it (the images of 'ichi' are shown as they are made).
    std::mutex outputLock;
    QString writtenPath;  // the file a run wrote (the tilt series' MRC file)
};
