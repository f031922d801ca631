/*
 * Derives the size of the output pattern from its area and sampling step, and refuses settings
 * that would break a calculation. The check should come before the size is asked for, because the
 * step is negative while the disk radius still has its unset value of -1.
 */
#include "simulation/stemcbed/TCBEDParameters.h"

#include <cmath>

#include "core/Rounding.h"

namespace {

// The fourth component is ignored, so {0, 0, 0, 1} also counts as zero.
bool IsZeroVector(const double v[4]) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }

bool AllFinite(const double v[4]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

} // namespace

int TCBEDParameters::PatternWidth() const
{
    // Elements 0 and 2 are the x values of the two top corners. An area 1 1/A wide with a disk
    // radius of 0.25 1/A over 64 points has a step of 0.0039 and gives 256 pixels.
    return RoundToInt(std::fabs(imageArea[0] - imageArea[2]) / SamplingStep());
}

int TCBEDParameters::PatternHeight() const
{
    return RoundToInt(std::fabs(imageArea[1] - imageArea[5]) / SamplingStep());
}

// Stops at the first bad value, and leaves message alone when all pass. The tests are written as
// !(x > 0) because a comparison with NaN is false, so NaN is refused as well; infinity needs its
// own test.
bool CheckCBEDParameters(const TCBEDParameters& p, QString& message)
{
    if (p.diskRadius < 1) {
        message = QStringLiteral("Improper Value for Radius of disk in pixels: it must be at least 1.");
        return false;
    }
    if (!(p.diskRadiusInverseAngstrom > 0) || !std::isfinite(p.diskRadiusInverseAngstrom)) {
        message = QStringLiteral("Improper Value for Disk radius: it must be greater than 0.");
        return false;
    }
    if (!(p.gMaxCalculation > 0) || !std::isfinite(p.gMaxCalculation)) {
        message = QStringLiteral("Improper Value for g-max for calculation: it must be greater than 0.");
        return false;
    }
    if (!(p.gMaxDisplay > 0) || !std::isfinite(p.gMaxDisplay)) {
        message = QStringLiteral("Improper Value for g-max for display: it must be greater than 0.");
        return false;
    }
    // The finite test is needed besides the zero test, since NaN does not compare equal to 0.
    if (!AllFinite(p.zoneAxis) || IsZeroVector(p.zoneAxis)) {
        message = QStringLiteral("Improper Value for Zone Axis: [0 0 0] has no direction.");
        return false;
    }
    if (!AllFinite(p.surfaceNormal) || IsZeroVector(p.surfaceNormal)) {
        message = QStringLiteral("Improper Value for Surface Normal: [0 0 0] has no direction.");
        return false;
    }
    if (!AllFinite(p.xAxisReflection) || IsZeroVector(p.xAxisReflection)) {
        message = QStringLiteral("Improper Value for X-axis reflection: (0 0 0) has no direction.");
        return false;
    }
    // The upper limit also refuses an infinite voltage, so no separate finite test is needed.
    if (!(p.microscopeVoltage > 0) || p.microscopeVoltage > 10000) {
        message = QStringLiteral("Improper Value for Voltage: it must lie between 0 and 10000 kV.");
        return false;
    }
    if (!(p.specimenThickness >= 0) || !std::isfinite(p.specimenThickness)) {
        message = QStringLiteral("Improper Value for Thickness: it must not be negative.");
        return false;
    }
    return true;
}
