// Names of a simulation's result files and the ranges its results cover.
#include <algorithm>
#include <cmath>

#include <QDir>
#include <QFileInfo>

#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

namespace SimulationResultPathsHelpers {

// Values start + j step up to end, counted as FocusValueCount counts them.
std::vector<float> RangeValues(float start, float end, float step)
{
    const int count = FocusValueCount(start, end, step);
    if (count == 1)
        return {start};
    std::vector<float> values(static_cast<std::size_t>(count));
    for (int j = 0; j < count; ++j)
        values[std::size_t(j)] = start + float(j) * step;
    return values;
}

} // namespace SimulationResultPathsHelpers

QString TSimulation::ResultFilePath(const QString& suffix) const
{
    const QString folder = QFileInfo(mResultPath).absolutePath();
    return QDir(folder).filePath(mBaseName + suffix);
}

TResultFileHeader TSimulation::ResultHeader(int width, int height, bool complex) const
{
    TResultFileHeader header;
    const TResultExpectation e = ResultExpectation();
    std::copy(e.zone, e.zone + 3, header.zone);
    header.width = static_cast<std::int16_t>(width);
    header.height = static_cast<std::int16_t>(height);
    header.complex = complex;
    header.a = e.a;
    header.b = e.b;
    header.gamma = e.gamma;
    // The file records the specimen's own g-max; readers compare it with the simulation's.
    header.gMax = mSpecimen ? mSpecimen->gMax : e.gMax;
    return header;
}

TResultExpectation TSimulation::ResultExpectation() const
{
    TResultExpectation e;
    for (int i = 0; i < 3; ++i)
        e.zone[i] = static_cast<std::int16_t>(mZoneAxis[i]);
    e.width = mSamplingWidth;
    e.height = mSamplingHeight;
    e.a = GetCellA();
    e.b = GetCellB();
    e.gamma = mSpecimen ? mSpecimen->GetCellAngle() : 90.0f;
    e.gMax = mGMax;
    return e;
}

std::vector<float> TSimulation::OutputThicknesses() const
{
    // The multislice reaches the thicknesses in increasing order, and writes them so.
    std::vector<float> values =
        SimulationResultPathsHelpers::RangeValues(mThicknessStart, mThicknessEnd, mThicknessIncrement);
    std::sort(values.begin(), values.end());
    return values;
}

std::vector<float> TSimulation::FocusValues() const
{
    return SimulationResultPathsHelpers::RangeValues(mFocusStart, mFocusEnd, mFocusIncrement);
}
