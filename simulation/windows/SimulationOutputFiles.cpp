/*
 * Derives the file names of a run from its output type and count, and passes a complex transform
 * on to the diffraction pattern, which writes the reflection table.
 */
#include "simulation/windows/SimulationOutputFiles.h"

#include "diffraction/TDiffractionPattern.h"
#include "image/TArray.h"
#include "simulation/engine/TSimulation.h"

#include <algorithm>

QStringList OutputFileNames(const QString& prefix, int type, int count)
{
    const QString suffix = type == 2   ? QStringLiteral(".bin")
                           : type == 6 ? QStringLiteral(".dat")
                           : type == 7 ? QStringLiteral(".mrc")
                           : type == 8 ? QStringLiteral(".ebn")
                                       : QStringLiteral(".tif");
    QStringList out;
    // One file takes all the results, so the name carries no number and count is ignored.
    if (type == 7) {
        out << prefix + suffix;
        return out;
    }
    // A count of 0 still yields "_001". Three digits are a minimum width: result 1000 becomes
    // "_1000".
    for (int s = 1; s <= std::max(1, count); ++s)
        out << prefix + QStringLiteral("_%1").arg(s, 3, 10, QLatin1Char('0')) + suffix;
    return out;
}

bool WriteReflectionTable(const TSimulation& sim, const TArray& f, const QString& path, bool structureFactors,
                          bool amplitudes, QString& error)
{
    // A real or empty array is refused before the pattern is built from it.
    if (!f.IsComplex() || f.Width() <= 0 || f.Height() <= 0) {
        error = QStringLiteral("No diffraction pattern to write to %1").arg(path);
        return false;
    }
    const TDiffractionPattern pattern(f, sim, 1.0f, structureFactors);
    return pattern.ExportReflections(path, amplitudes, &error);
}
