#pragma once
// Live recalculation of one simulated picture (an image of the focus series
// or an exit wave) while the user steers focus, aberrations, thickness or
// tilt. A TLiveImage owns a private copy of the simulation that made the
// picture and keeps what the three changes need:
//   - a microscope change (focus, aberrations, coherence) forms the image
//     again from the stored beams of the exit wave: no multislice, no file;
//   - a thickness change reruns the multislice to that thickness;
//   - a tilt change rebuilds the propagator and reruns the multislice.
// The exit wave comes from the simulation's ".mout"; the slice potentials
// are read from ".pout" (or taken from memory) at the first thickness or
// tilt change and kept, so later changes read no file.
//
// Result() is the array as computed (first row at y = 0 of the cell, not yet
// flipped for display); the caller scales, tiles and flips it as it shows
// images. Lengths in A, tilt components (H, K) in units of a*, b*, angles
// in radians. One thread at a time calls a TLiveImage; the image formation
// and the FFTs inside use all cores (SetThreads).
#include <atomic>
#include <memory>

#include <QString>

#include "image/TArray.h"

class TMicroscope;
class TSimulation;

// What a live result shows (the mode the recalculations take).
enum TLiveOutputMode : int {
    kLiveExitWaveComplex = 2,
    kLiveExitWaveIntensity = 3,
    kLiveExitWaveAmplitude = 4,
    kLiveExitWavePhase = 5,
    kLiveImage = 6,
    kLiveImageWaveComplex = 7,
    kLiveImageWaveIntensity = 8,
    kLiveImageWaveAmplitude = 9,
    kLiveImageWavePhase = 10,
};

// Kind codes of the name records of simulated pictures.
enum TSimulatedRecordKind : int {
    kRecordPlain = 0,         // weak-phase-object images and unnamed pictures
    kRecordDiffractogram = 3,
    kRecordPotential = 4,
    kRecordExitWave = 5,
    kRecordImage = 6,
};

// Which picture of a simulation is made live.
struct TLiveSource {
    int kind = kRecordImage;  // kRecordImage (index) or kRecordExitWave (thickness)
    int index = 1;            // 1-based image number of the series, thickness-major
    float thickness = 0;      // A, exit waves
    int mode = kLiveImage;    // TLiveOutputMode of the result
    QString name;             // the picture's record name (empty: made from kind and mode)
};

// The complex-output settings that apply to exit waves shown in modes 2-5.
struct TLiveOutputOptions {
    bool limitGMax = false;    // drop frequencies beyond gMaxLimit ...
    float gMaxLimit = 0;       // ... (1/A) when it differs from the simulation's g-max
    bool fullCirclePhase = false;  // phases in [0, 2 pi) instead of (-pi, pi]
};

class TLiveImage {
public:
    TLiveImage();
    ~TLiveImage();
    TLiveImage(const TLiveImage&) = delete;
    TLiveImage& operator=(const TLiveImage&) = delete;

    // Copies `simulation` (its own specimen and microscope), reads the exit
    // wave the source names from ".mout", selects the beams and computes the
    // first result. False with a message naming what could not be read.
    bool Prepare(const TSimulation& simulation, const TLiveSource& source, QString& error);
    bool IsPrepared() const;
    void Free();  // drops the copy and every work array

    // The private copy and its microscope (the live control edits this one).
    TSimulation* Simulation() const;
    TMicroscope* Microscope() const;

    void SetOptions(const TLiveOutputOptions& options);
    void SetThreads(int threads);  // 0: all cores
    void SetStop(const std::atomic<bool>* stop);

    // After the microscope changed: the image (or image-plane wave) at the
    // microscope's focus from the stored beams; an exit-wave result becomes
    // the image of that wave. Nothing is read or propagated.
    bool RecalculateForMicroscope(QString& error);
    // Sets the microscope's focus (A), then as RecalculateForMicroscope.
    bool SetFocus(float focus, QString& error);
    // The wave through `thickness` (A, whole slices, at least one) and the
    // result of the current mode from it.
    bool RecalculateForThickness(float thickness, QString& error);
    // New beam tilt: Laue-circle centre (h0, k0), tilt angle and azimuth
    // (radians); the propagator is rebuilt and the multislice rerun.
    bool RecalculateForTilt(double h0, double k0, double tilt, double azimuth, QString& error);

    int Kind() const;
    int Mode() const;
    int Index() const;
    float Focus() const;      // A, of the last image formed
    float Thickness() const;  // A
    int BeamCount() const;    // beams the image is formed from

    // The result of the last recalculation: complex for modes 2 and 7, real otherwise.
    const TArray& Result() const;
    // The name record's text for the current result: the source's name until
    // a lens or thickness change names it anew (a tilt keeps it). The modes
    // of the changes are read from it.
    QString Name() const;

    // Calibration of the result: physical width a sin(beta), height b sin(alpha) (A)
    // of the simulation cell, and the angle between the pixel axes (degrees).
    double PhysicalWidth() const;
    double PhysicalHeight() const;
    float CellAngle() const;

private:
    void PushSettings();
    std::unique_ptr<TSimulation> fSimulation;
    TLiveOutputOptions fOptions;
    int fThreads = 0;
    const std::atomic<bool>* fStop = nullptr;
    int fKind = kRecordImage, fIndex = 1, fMode = kLiveImage;
    QString fName;
    TArray fEmpty{1, 1, TArray::kReal};
};

// The mode a name record asks for after a microscope change: "Image WF
// Complex" 7, "Image WF Intensity" 8, "Image WF Amplitude" 9, "Image WF
// Phase" 10, anything else 6.
int LiveModeForMicroscopeChange(const QString& name);
// The mode after a thickness or tilt change: images (kind 6) 7 for "Complex",
// 9 "Amplitude", 10 "Phase", 8 "Intensity", else 6; exit waves (kind 5) 2
// "Complex", 4 "Amplitude", 5 "Phase", 3 "Intensity" or "ExitWave", else 2;
// 0 for other kinds (nothing to recompute).
int LiveModeForThicknessChange(int kind, const QString& name);
// Which step named a live result: its record when it was made, or the last
// change of the live control.
enum class TLiveNaming : int { kRecord, kMicroscopeChange, kThicknessChange };
// The record name of a live result. Image-plane waves "Image WF Complex # n,
// F = fA, T = tA" (and Intensity, Amplitude, Phase), exit waves "XWF Complex
// at t.tA" (and Intensity, Amplitude, Phase); images by the step that named
// them: the record "Image # n F = fA T = tA", after a change of the lens
// "Image # n F = fA, T = tA", after a change of thickness "Image # n, F = fA,
// T = tA". An exit wave made an image by a lens change is named as an image.
QString LiveRecordName(int kind, int mode, int index, float focus, float thickness,
                       TLiveNaming naming = TLiveNaming::kRecord);
