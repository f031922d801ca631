// The beam amplitudes of a simulation's last exit-wave run in ".aout".
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"

bool TSimulation::WriteAmplitudeFile(QString& error)
{
    return ::WriteAmplitudeFile(ResultFilePath(QStringLiteral(".aout")), mAmplitudes, error);
}

bool TSimulation::ReadBeamAmplitudes(TAmplitudeFile& data, QString& error) const
{
    // A layered run writes each slice's layer thickness where the others write depths.
    return ReadAmplitudeFile(ResultFilePath(QStringLiteral(".aout")), data, error, mLayered);
}

TAmplitudeFile TSimulation::NewAmplitudeRecord(int slices) const
{
    TAmplitudeFile a;
    // The document's title line, as its structure file has it (none without a document).
    if (mDocument)
        a.title = mDocument->title.toLatin1();
    if (mSpecimen) {
        a.a = float(mSpecimen->a);
        a.b = float(mSpecimen->b);
        a.c = float(mSpecimen->c);
    }
    a.width = static_cast<std::int16_t>(mSamplingWidth);
    a.height = static_cast<std::int16_t>(mSamplingHeight);
    a.voltage = mMicroscope ? mMicroscope->voltage : 0.0f;
    a.sliceThickness = mSliceThickness;
    a.gMax = mGMax;
    for (const auto& g : mReflections)
        a.reflections.push_back({std::int16_t(g[0]), std::int16_t(g[1]), std::int16_t(g[2])});
    a.slices = slices;
    return a;
}
