#pragma once
// The parsed, format-independent content of one structure or simulation file: the
// single hand-over point between the file readers and the model objects.
#include "crystal/model/SymmetryOperators.h"
#include "crystal/model/TAtom.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

struct TLayerList;

constexpr int kMicroscopeNameSize = 32;   // 31 characters and NUL
constexpr int kRecordTitleSize = 256;

struct TStructureFileRecord {
    bool layered;
    bool readOk;
    // A caller that reports a failed read in its own message sets keepReadError: the
    // reader then leaves its message (naming the line) in readError instead of showing it.
    bool keepReadError = false;
    QString readError;
    char title[kRecordTitleSize];
    std::int16_t spaceGroup;
    bool hexagonalAxes;
    bool spaceGroupSetting;
    float a, b, c;
    float alpha, beta, gamma;
    float gMax;
    bool zoneAsHKL;
    double zoneAxisAsRead[4];
    double zoneAxis[4];
    std::int16_t numberOfOperators;
    std::int16_t slicesPerCell;
    std::int16_t threeDPotential;
    std::int16_t subSlicing;
    std::int16_t subSliceOption;
    std::int32_t numberOfAtoms;
    std::int16_t numberOfAtomTypes;
    TAtomArray* atoms;   // owned; null once a crystal took the atoms over
    float astigmatism2Fold;
    TLayerList* layers;  // owned until taken with TakeLayers
    float astigmatism2FoldAngle;
    float astigmatism3Fold, astigmatism3FoldAngle;
    float aberrationX, aberrationXAngle;
    float coma, comaAngle;
    char microscopeName[kMicroscopeNameSize];
    float voltage;
    float cs;
    float cs5;
    // mrad, in double precision: the microscope's value in rad times 1000 is
    // exact there, so a save and an open give it back unchanged.
    double divergence;
    float focusSpread;
    float laueCircleH, laueCircleK;
    float thicknessStart, thicknessEnd, thicknessIncrement;
    bool storeAmplitudes;
    std::int16_t numberOfAmplitudeBeams;
    std::int16_t* beamH;
    std::int16_t* beamK;
    std::int16_t* beamL;
    float focusStart, focusEnd, focusIncrement;
    float apertureInner, apertureOuter;
    float apertureCenterH, apertureCenterK;
    float opticAxisH, opticAxisK;
    float phaseShift;
    float phasePlateInner, phasePlateOuter;
    std::int16_t numberOfArms;
    float armWidth;
    float armAngle[4];
    std::int16_t armsOn;
    std::int16_t strongCentralBeam;
    char operators[kMaxSymmetryOperators][kOperatorTextSize];
    std::int16_t calculationState;
    float vibrationA, vibrationB, vibrationAngle;
    std::int32_t absorptionType;
    float absorptionPercentage;
    float absorptionParameters[3];
    bool lenzModel;
    std::int16_t bounded;
    float minimumLensIntensity;
    double boundingMatrix[4][4];
    bool fixedBoundingBox;
    float boxA, boxB, boxC;
    float boxRotationX, boxRotationY;

    explicit TStructureFileRecord(bool layered = false);
    // Reads a whole file held in memory (Latin-1): type 0 ".at", 1 ".xyz", 3 defaults.
    TStructureFileRecord(const QByteArray& text, int type);
    ~TStructureFileRecord();
    TStructureFileRecord(const TStructureFileRecord&) = delete;
    TStructureFileRecord& operator=(const TStructureFileRecord&) = delete;

    void SetDefaults(bool layered);

    // Record readers; both set readOk and show their alert on failure.
    bool ReadAtFile(const QByteArray& text);
    bool ReadXyzFile(const QByteArray& text);

    // Every field but the atoms and the layers (beam arrays deep-copied); a crystal
    // keeps one so that its structure-file writer never reads a freed record.
    std::unique_ptr<TStructureFileRecord> CloneSettings() const;

    // Replaces the atom array (the old one is destroyed); count may be 0.
    void ReplaceAtoms(TAtomArray* array);
    // Hands the atoms to a new owner; the record keeps none afterwards.
    TAtomArray* TakeAtoms();
    // Hands the layer list to the layered simulation.
    TLayerList* TakeLayers();
    // Sets the beam count and (re)allocates the three index arrays.
    void AllocateBeams(int count);
    // Bounded copies into the fixed text fields.
    void SetTitle(const char* text);
    void SetMicroscopeName(const char* text);

    // ---- CIF import (defined with the CIF reader) ----
    TStructureFileRecord(const QString& path, int type);
    bool ReadCIF(const QString& path);
};

// Numbers the atom types of a list by (element entry, B at single precision) in order
// of first appearance; returns the number of types.
int AssignAtomTypes(TAtom* atoms, int count);

// Record type from a file suffix: "at" 0, "xyz" 1, "cif" 2, "ems" 3; -1 otherwise.
int StructureFileTypeFromSuffix(const QString& suffix);
