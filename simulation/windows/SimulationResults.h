#pragma once
// Reading one result of a simulation from the result files it wrote beside
// its document (".pout" potentials, ".mout" exit waves, ".iout" images,
// ".hout" image-plane waves), as the palette and the display window show
// and write them: by result kind and 0-based index, optionally as its
// Fourier transform. Indices outside the file are refused with a message,
// never passed on. Interface thread (the files are the simulation's).
#include <QString>

class TArray;
class TSimulation;

// What a result is; the codes are those of the output control palette.
enum TResultKind : int {
    kResultNone = 0,
    kResultPotential = 1,
    kResultExitWave = 2,          // complex
    kResultExitWaveIntensity = 3, // modulus squared
    kResultExitWaveAmplitude = 4, // modulus
    kResultExitWavePhase = 5,     // radians
    kResultImage = 6,
    kResultImagePlaneWave = 7,    // complex
    kResultImagePlaneWaveIntensity = 8,
    kResultImagePlaneWaveAmplitude = 9,
    kResultImagePlaneWavePhase = 10, // radians, -pi ... pi
};

bool IsExitWaveKind(int kind);
bool IsImagePlaneWaveKind(int kind);
// The simulation's calculation state as far as results go: its state bits, with
// the potentials of a layered simulation present once its parameters are set.
int PresentResults(const TSimulation& sim);
// Number of results of the kind the simulation holds: potentials from the
// file (or the slices per cell; a layered simulation's from its layers, one
// per layer file), exit waves per thickness, images and
// image-plane waves per thickness and focus.
int ResultCount(TSimulation& sim, int kind);
int ThicknessCount(const TSimulation& sim);
int FocusCount(const TSimulation& sim);
// Thickness and focus (A) of result `index` of the kind (0 outside the series).
float ResultThickness(const TSimulation& sim, int kind, int index);
float ResultFocus(const TSimulation& sim, int kind, int index);

// Result `index` (0-based) of the kind into `out`; with `transform` its
// Fourier transform (complex, reciprocal-space order). False with a message
// naming the file or the index when it cannot be read.
bool ReadSimulationResult(TSimulation& sim, int kind, int index, bool transform, TArray& out, QString& error);
// What the user is told when a result of the kind cannot be read: the kind's
// own sentence, then the reader's `error` on a line of its own.
QString ResultReadFailure(int kind, const QString& error);
