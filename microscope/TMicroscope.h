#pragma once
// The electron microscope as every image-forming calculation reads it. Units: kV,
// Angstrom (Cs and Cs5 included), radians for the divergence and tilts, 1/Angstrom
// for apertures, degrees for azimuths.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/TListener.h"
#include "microscope/AberrationTable.h"

struct TStructureFileRecord;

struct TPhasePlateArm {
    float width = 0;  // full width, 1/A
    float angle = 0;  // degrees from +x towards +y
};

struct TPhasePlate {
    float phaseShift = 0;   // units of pi
    float innerRadius = 0;  // 1/A
    float outerRadius = 0;  // 1/A
    std::int16_t armCount = 0;
    bool active = true;
    std::unique_ptr<TPhasePlateArm[]> arms;  // always four

    TPhasePlate(float phaseShift, float innerRadius, float outerRadius, std::int16_t armCount, float armWidth);
    TPhasePlate(const TPhasePlate& other);
    TPhasePlate& operator=(const TPhasePlate& other);
};

class TMicroscope : public TListener {
public:
    TMicroscope();
    TMicroscope(const TMicroscope& other);
    explicit TMicroscope(const TStructureFileRecord& record);
    ~TMicroscope() override;
    // Copies everything but the loose phase-plate values, which return to 0, 0.001, 0.001.
    TMicroscope& operator=(const TMicroscope& other);

    // Stores the voltage, recomputes wavelength and interaction constant; returns the latter.
    virtual float SetVoltage(float kilovolts);
    virtual void Edit() {}
    // The same from the stored voltage, with the same formula: the beams of a
    // simulation must not move with the way its voltage was set.
    float UpdateWavelength();

    std::string name = "CM300";
    float voltage = 300;
    float wavelength = 0;
    float focusSpread = 20;
    float astigmatism2FoldMagnitude = 0;
    float astigmatism2FoldAngle = 0;
    float comaMagnitude = 0;
    float comaAngle = 0;
    float astigmatism3FoldMagnitude = 0;
    float astigmatism3FoldAngle = 0;
    float cs3 = 6.0e6f;
    float astigmatism5FoldMagnitude = 0;
    float astigmatism5FoldAngle = 0;
    float cs5 = 0;
    // Magnitudes (A) and angles (degrees) of the higher aberrations that an
    // aberration fit measures.
    float astigmatism4FoldMagnitude = 0;
    float astigmatism4FoldAngle = 0;
    float star3Magnitude = 0;
    float star3Angle = 0;
    float threeLobeMagnitude = 0;
    float threeLobeAngle = 0;
    float coma4Magnitude = 0;
    float coma4Angle = 0;
    float astigmatism6FoldMagnitude = 0;
    float astigmatism6FoldAngle = 0;
    float star5Magnitude = 0;
    float star5Angle = 0;
    // Complex coefficients, indices held as (m, n).
    TAberrationTable aberrationTable = MakeAberrationTable(true);
    float divergence = 1.5e-4f;
    float objectiveApertureInner = 0;
    float objectiveApertureOuter = 1.5f;
    float vibrationSigmaA = 0;
    float vibrationSigmaB = 0;
    float vibrationAngle = 0;
    float apertureCenterH = 0, apertureCenterK = 0;
    float opticAxisH = 0, opticAxisK = 0;
    float phaseShift = 0;
    float phasePlateInnerRadius = 0.001f;
    float phasePlateOuterRadius = 0.001f;
    std::unique_ptr<TPhasePlate> phasePlate;
    float minimumLensIntensity = 8;
    float interactionConstant = 0;
    float focus = -600;
    float focusEnd = -600;
    float focusIncrement = 0;
    double apertureCenterHK[2] = {0, 0};
    double apertureCenterTilt = 0;
    double apertureCenterAngle = 0;
    double opticAxisHK[2] = {0, 0};
    double opticAxisTilt = 0;
    double opticAxisAngle = 0;

private:
    void CopyFrom(const TMicroscope& other);
};

// Relativistic wavelength (A) and interaction constant (rad/(V A)) in single
// precision, as SetVoltage computes them.
void ElectronWavelengthAndSigma(float kilovolts, float* wavelength, float* sigma);
