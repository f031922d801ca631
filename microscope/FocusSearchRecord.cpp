/*
 * Holds the shared search settings and carries them towards a search: microscope values go in, the
 * record is checked, and its fields are copied into working values. Validation has to come before
 * the copy, which reports no failure itself.
 */
#include "microscope/FocusSearchRecord.h"
#include "core/ElectronWavelength.h"

#include <cmath>

#include "microscope/TMicroscope.h"

TFocusSearchRecord& FocusSearchRecord()
{
    static TFocusSearchRecord record;
    return record;
}

void TakeMicroscopeValues(TFocusSearchRecord& r, const TMicroscope& m)
{
    r.voltage = m.voltage;
    r.delta = m.focusSpread;
    // Cs goes from A to mm and the divergence from rad to mrad, the units of the record.
    r.cs = m.cs3 * 1e-7f;
    r.divergence = m.divergence * 1000.0f;
}

bool FocusWavelength(float kilovolts, float* wavelength)
{
    const double V = kilovolts;
    // Written as a negated comparison so that NaN is refused too; the output is then left
    // unwritten.
    if (!(V > 0) || !std::isfinite(V))
        return false;
    *wavelength = float(ElectronWavelength(V));
    return true;
}

bool ValidateFocusSearchRecord(const TFocusSearchRecord& r, QString& error)
{
    auto bad = [&error](const char* field, double value) {
        error = QStringLiteral("Improper Value for %1: %2").arg(QLatin1String(field)).arg(value);
        return false;
    };
    if (!(r.voltage > 0) || !std::isfinite(r.voltage))
        return bad("Accelerating Voltage [kV]", r.voltage);
    if (!(r.calibration > 0) || !std::isfinite(r.calibration))
        return bad("Image Scale [A/pixel]", r.calibration);
    if (!std::isfinite(r.cs))
        return bad("Spherical Aberration Coefficient [mm]", r.cs);
    if (!(r.exclusionRadius >= 0) || !std::isfinite(r.exclusionRadius))
        return bad("Minimum distance between peaks [A-1]", r.exclusionRadius);
    if (!(r.centerOfMassRadius >= 0) || !std::isfinite(r.centerOfMassRadius))
        return bad("Center of mass radius [A-1]", r.centerOfMassRadius);
    // The range is checked only when it is in use; equal ends pass, and a NaN end fails.
    if (r.useFocusRange && !(r.minFocus <= r.maxFocus))
        return bad("Smallest Focus [A]", r.minFocus);
    return true;
}

void WorkingValuesFromRecord(const TFocusSearchRecord& r, TFocusWorkingValues& v)
{
    // The result is ignored: with a bad voltage the wavelength would silently keep its earlier
    // value.
    FocusWavelength(r.voltage, &v.wavelength);
    v.cs = r.cs;
    v.exclusionRadius = r.exclusionRadius;
    v.centerOfMassRadius = r.centerOfMassRadius;
    v.maxFocus = r.maxFocus;
    v.minFocus = r.minFocus;
    v.pixelSizeX = v.pixelSizeY = r.calibration;
    v.useFocusRange = r.useFocusRange;
    v.reportData = r.reportData;
}
