/*
 * Fills a scan's settings record from its owning simulation and decides whether a record can be
 * run. The check goes through the fields in a fixed order and stops at the first bad one, so the
 * message names a single field even when several are wrong. The cell edges are tested before the
 * scan geometry because the line scan's length is measured in A with them.
 */
#include "simulation/stemcbed/TSTEMParameters.h"

#include <cmath>

#include "simulation/engine/TSimulation.h"

TSTEMParameters::TSTEMParameters(TSimulation* owner) : simulation(owner)
{
    // The microscope is copied, so later changes to the owner's do not reach this record; without
    // an owner or a microscope the member keeps its default.
    if (owner && owner->mMicroscope)
        microscope = *owner->mMicroscope;
}

namespace TSTEMParametersChecks {
bool Refuse(QString& error, const char* field)
{
    error = QStringLiteral("Improper Value for %1").arg(QLatin1String(field));
    return false;
}
} // namespace TSTEMParametersChecks

bool CheckSTEMParameters(const TSTEMParameters& p, double a, double b, QString& error)
{
    using TSTEMParametersChecks::Refuse;
    if (p.scanIncrement < 1)
        return Refuse(error, "Scan Increment");
    if (p.samplingPoints < 32 || p.samplingPoints > 1024)
        return Refuse(error, "Sampling Points");
    if (p.numSlices < 1)
        return Refuse(error, "Number of Slices");
    // The count matters only while its option is on, so a leftover value in an unused option does
    // not block a run. The extension and oversampling tests work the same way.
    if (p.useFrozenPhonons && p.numConfigurations < 1)
        return Refuse(error, "Number of Configurations");
    if (p.extendSpecimen && (p.extendCellsWide < 1 || p.extendCellsHigh < 1))
        return Refuse(error, "Extend Cells");
    if (p.oversampleImage && p.oversampleValue < 1)
        return Refuse(error, "Oversampling");
    // The negated comparison also refuses NaN, which fails every ordered comparison; infinity
    // would pass it and needs isfinite.
    if (!(p.probeAngle > 0.0f) || !std::isfinite(p.probeAngle))
        return Refuse(error, "Probe Angle");
    if (!(p.probeSampling > 0.0f) || !std::isfinite(p.probeSampling))
        return Refuse(error, "Probe Sampling");
    if (!(p.innerAperture >= 0.0f) || !(p.innerAperture < p.outerAperture))
        return Refuse(error, "Inner Detector Angle");
    if (!(a > 0.0) || !(b > 0.0)) {
        error = QStringLiteral("The specimen has no cell to scan");
        return false;
    }
    const auto inUnit = [](double v) { return v >= 0.0 && v <= 1.0; };
    switch (p.scanMode) {
    case kSTEMAreaScan: {
        const TDoubleRect& r = p.scanArea;
        if (!inUnit(r.left) || !inUnit(r.right) || !inUnit(r.top) || !inUnit(r.bottom) || !(r.right > r.left) ||
            !(r.bottom > r.top))
            return Refuse(error, "Scan Area");
        break;
    }
    case kSTEMLineScan: {
        if (!inUnit(p.lineStart.x) || !inUnit(p.lineStart.y) || !inUnit(p.lineEnd.x) || !inUnit(p.lineEnd.y))
            return Refuse(error, "Line Scan");
        // A line shorter than one grid pixel has no position to compute.
        const double dx = (p.lineEnd.x - p.lineStart.x) * a, dy = (p.lineEnd.y - p.lineStart.y) * b;
        if (std::hypot(dx, dy) < p.probeSampling)
            return Refuse(error, "Line Scan");
        break;
    }
    case kSTEMProbePropagation:
        if (!inUnit(p.lineStart.x) || !inUnit(p.lineStart.y))
            return Refuse(error, "Probe Position");
        break;
    default: return Refuse(error, "Scan Mode");
    }
    return true;
}
