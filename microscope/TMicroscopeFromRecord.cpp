/*
 * Builds a microscope from the record of a structure file. It first clears defaults that are not
 * zero, then copies the record's fields with their units converted, and lets SetVoltage derive
 * wavelength and interaction constant. The phase plate comes last because it is built from the
 * shift and radii just stored.
 */
#include "crystal/model/TStructureFileRecord.h"
#include "microscope/TMicroscope.h"

TMicroscope::TMicroscope(const TStructureFileRecord& r) : TListener(nullptr)
{
    // Every field not taken from the record is 0, as for a bare microscope.
    focusSpread = cs3 = divergence = 0;
    objectiveApertureOuter = 0;
    phasePlateInnerRadius = phasePlateOuterRadius = 0;
    minimumLensIntensity = focus = focusEnd = 0;

    // The length is bounded, so a name filling the field without a closing null is still read
    // correctly.
    name.assign(r.microscopeName, strnlen(r.microscopeName, kMicroscopeNameSize));
    // Millimetres to Angstrom: 1.2 becomes 1.2e7.
    cs3 = r.cs * 1e7f;
    cs5 = r.cs5 * 1e7f;
    // Milliradians to radians: 0.15 becomes 1.5e-4.
    divergence = float(r.divergence / 1000.0);
    focusSpread = r.focusSpread;
    astigmatism2FoldMagnitude = r.astigmatism2Fold;
    astigmatism2FoldAngle = r.astigmatism2FoldAngle;
    astigmatism3FoldMagnitude = r.astigmatism3Fold;
    astigmatism3FoldAngle = r.astigmatism3FoldAngle;
    astigmatism5FoldMagnitude = r.aberrationX;
    astigmatism5FoldAngle = r.aberrationXAngle;
    comaMagnitude = r.coma;
    comaAngle = r.comaAngle;
    objectiveApertureInner = r.apertureInner;
    objectiveApertureOuter = r.apertureOuter;
    vibrationSigmaA = r.vibrationA;
    vibrationSigmaB = r.vibrationB;
    vibrationAngle = r.vibrationAngle;
    apertureCenterH = r.apertureCenterH;
    apertureCenterK = r.apertureCenterK;
    // The centre is held in single and in double precision; both forms must agree. The optic axis
    // below follows the same rule.
    apertureCenterHK[0] = r.apertureCenterH;
    apertureCenterHK[1] = r.apertureCenterK;
    opticAxisH = r.opticAxisH;
    opticAxisK = r.opticAxisK;
    opticAxisHK[0] = r.opticAxisH;
    opticAxisHK[1] = r.opticAxisK;
    phaseShift = r.phaseShift;
    phasePlateInnerRadius = r.phasePlateInner;
    phasePlateOuterRadius = r.phasePlateOuter;
    focus = r.focusStart;
    focusEnd = r.focusEnd;
    focusIncrement = r.focusIncrement;
    minimumLensIntensity = r.minimumLensIntensity;
    SetVoltage(r.voltage);

    // No plate is made for an inner radius of 0, nor for a zero shift with equal radii, such as 0,
    // 0.001, 0.001.
    if (phasePlateInnerRadius != 0.0f && (phaseShift != 0.0f || phasePlateInnerRadius != phasePlateOuterRadius)) {
        phasePlate = std::make_unique<TPhasePlate>(phaseShift, phasePlateInnerRadius, phasePlateOuterRadius,
                                                   r.numberOfArms, r.armWidth);
        // The plate has exactly four arms, so the count is limited before indexing. The record's
        // angles replace the evenly spaced ones set by the constructor.
        const int n = r.numberOfArms < 0 ? 0 : (r.numberOfArms > 4 ? 4 : r.numberOfArms);
        for (int i = 0; i < n; ++i)
            phasePlate->arms[i].angle = r.armAngle[i];
        phasePlate->active = r.armsOn != 0;
    }
}
