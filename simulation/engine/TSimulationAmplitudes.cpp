// The beam amplitudes of a simulation's last exit-wave run in ".aout".
#include "simulation/engine/TSimulation.h"

bool TSimulation::WriteAmplitudeFile(QString& error)
{
    return ::WriteAmplitudeFile(ResultFilePath(QStringLiteral(".aout")), mAmplitudes, error);
}

bool TSimulation::ReadBeamAmplitudes(TAmplitudeFile& data, QString& error) const
{
    return ReadAmplitudeFile(ResultFilePath(QStringLiteral(".aout")), data, error);
}
