/*
 * Keeps the microscope's parameters consistent when they are built, copied or given a new voltage.
 * Wavelength and interaction constant are derived from the voltage, and SetVoltage and
 * UpdateWavelength compute them through the same function. Both copy paths go through CopyFrom,
 * after which assignment resets three phase-plate values that the copy constructor keeps. A phase
 * plate is owned by its microscope and cloned with its arms, so copies share no storage.
 */
#include "microscope/TMicroscope.h"
#include "core/ElectronWavelength.h"

#include <cmath>

// All four arms are allocated with the same width whatever the count, so indices 0 to 3 can be
// used at any time. Counts 2, 3 and 4 set the angles of the arms after the first, which stays at
// 0; with another count every angle is 0.
TPhasePlate::TPhasePlate(float shift, float inner, float outer, std::int16_t count, float armWidth)
    : phaseShift(shift), innerRadius(inner), outerRadius(outer), armCount(count), active(true),
      arms(new TPhasePlateArm[4])
{
    for (int i = 0; i < 4; ++i)
        arms[i] = TPhasePlateArm{armWidth, 0.0f};
    switch (count) {
    case 2: arms[1].angle = 90; break;
    case 3: arms[1].angle = 120; arms[2].angle = 240; break;
    case 4: arms[1].angle = 90; arms[2].angle = 180; arms[3].angle = 270; break;
    default: break;
    }
}

// The arms sit behind a unique_ptr, so a copy needs its own array filled element by element.
TPhasePlate::TPhasePlate(const TPhasePlate& o)
    : phaseShift(o.phaseShift), innerRadius(o.innerRadius), outerRadius(o.outerRadius), armCount(o.armCount),
      active(o.active), arms(new TPhasePlateArm[4])
{
    for (int i = 0; i < 4; ++i)
        arms[i] = o.arms[i];
}

TPhasePlate& TPhasePlate::operator=(const TPhasePlate& o)
{
    if (this != &o) {
        phaseShift = o.phaseShift;
        innerRadius = o.innerRadius;
        outerRadius = o.outerRadius;
        armCount = o.armCount;
        active = o.active;
        // Writes into the existing array instead of replacing it, so pointers to this plate's arms
        // remain valid.
        for (int i = 0; i < 4; ++i)
            arms[i] = o.arms[i];
    }
    return *this;
}

void ElectronWavelengthAndSigma(float kilovolts, float* wavelength, float* sigma)
{
    // At a wavelength of 0.0197 A the root is about 1.587 and sigma about 0.000653.
    const float lambda = ElectronWavelengthSingle(kilovolts);
    *wavelength = lambda;
    *sigma = 0.0208886f * lambda * std::sqrt(1.0f + 0.0005888658f / (lambda * lambda));
}

TMicroscope::TMicroscope() : TListener(nullptr)
{
    // Wavelength and interaction constant start at 0 and get their values here. During
    // construction this call reaches TMicroscope's own SetVoltage, even for a derived class.
    SetVoltage(voltage);
}

// The listener base starts afresh with a null argument and takes nothing from the other
// microscope.
TMicroscope::TMicroscope(const TMicroscope& other) : TListener(nullptr)
{
    CopyFrom(other);
}

TMicroscope::~TMicroscope() = default;

// A field added to the class must be added here too, or copies would silently keep their own
// value. The derived wavelength and constant are copied as they stand, not recomputed.
void TMicroscope::CopyFrom(const TMicroscope& o)
{
    name = o.name;
    voltage = o.voltage;
    wavelength = o.wavelength;
    focusSpread = o.focusSpread;
    astigmatism2FoldMagnitude = o.astigmatism2FoldMagnitude;
    astigmatism2FoldAngle = o.astigmatism2FoldAngle;
    comaMagnitude = o.comaMagnitude;
    comaAngle = o.comaAngle;
    astigmatism3FoldMagnitude = o.astigmatism3FoldMagnitude;
    astigmatism3FoldAngle = o.astigmatism3FoldAngle;
    cs3 = o.cs3;
    astigmatism5FoldMagnitude = o.astigmatism5FoldMagnitude;
    astigmatism5FoldAngle = o.astigmatism5FoldAngle;
    cs5 = o.cs5;
    astigmatism4FoldMagnitude = o.astigmatism4FoldMagnitude;
    astigmatism4FoldAngle = o.astigmatism4FoldAngle;
    star3Magnitude = o.star3Magnitude;
    star3Angle = o.star3Angle;
    threeLobeMagnitude = o.threeLobeMagnitude;
    threeLobeAngle = o.threeLobeAngle;
    coma4Magnitude = o.coma4Magnitude;
    coma4Angle = o.coma4Angle;
    astigmatism6FoldMagnitude = o.astigmatism6FoldMagnitude;
    astigmatism6FoldAngle = o.astigmatism6FoldAngle;
    star5Magnitude = o.star5Magnitude;
    star5Angle = o.star5Angle;
    aberrationTable = o.aberrationTable;
    divergence = o.divergence;
    objectiveApertureInner = o.objectiveApertureInner;
    objectiveApertureOuter = o.objectiveApertureOuter;
    vibrationSigmaA = o.vibrationSigmaA;
    vibrationSigmaB = o.vibrationSigmaB;
    vibrationAngle = o.vibrationAngle;
    apertureCenterH = o.apertureCenterH;
    apertureCenterK = o.apertureCenterK;
    opticAxisH = o.opticAxisH;
    opticAxisK = o.opticAxisK;
    phaseShift = o.phaseShift;
    phasePlateInnerRadius = o.phasePlateInnerRadius;
    phasePlateOuterRadius = o.phasePlateOuterRadius;
    // A source without a plate also removes the one held here.
    phasePlate = o.phasePlate ? std::make_unique<TPhasePlate>(*o.phasePlate) : nullptr;
    minimumLensIntensity = o.minimumLensIntensity;
    interactionConstant = o.interactionConstant;
    focus = o.focus;
    focusEnd = o.focusEnd;
    focusIncrement = o.focusIncrement;
    apertureCenterHK[0] = o.apertureCenterHK[0];
    apertureCenterHK[1] = o.apertureCenterHK[1];
    apertureCenterTilt = o.apertureCenterTilt;
    apertureCenterAngle = o.apertureCenterAngle;
    opticAxisHK[0] = o.opticAxisHK[0];
    opticAxisHK[1] = o.opticAxisHK[1];
    opticAxisTilt = o.opticAxisTilt;
    opticAxisAngle = o.opticAxisAngle;
}

TMicroscope& TMicroscope::operator=(const TMicroscope& other)
{
    if (this != &other) {
        CopyFrom(other);
        // These must follow CopyFrom, which has just overwritten them. The cloned phasePlate
        // object keeps the source's own shift and radii.
        phaseShift = 0.0f;
        phasePlateInnerRadius = 0.001f;
        phasePlateOuterRadius = 0.001f;
    }
    return *this;
}

float TMicroscope::SetVoltage(float kilovolts)
{
    voltage = kilovolts;
    ElectronWavelengthAndSigma(voltage, &wavelength, &interactionConstant);
    return interactionConstant;
}

// One formula for both paths: the beams of a simulation must not move with
// the way the voltage was set.
float TMicroscope::UpdateWavelength()
{
    // The voltage is a public field: code that assigns it directly needs this call to bring the
    // two derived values back in step.
    ElectronWavelengthAndSigma(voltage, &wavelength, &interactionConstant);
    return interactionConstant;
}
