#pragma once
// A small structure file in a folder of its own for the scripts of the
// simulation tests: a 4 A cubic P1 cell with copper at the origin and at the
// body centre, seen along [001], so the simulation cell is the crystal cell.
#include <QByteArray>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace simulation_script_fixture {

// The ".at" text of the cell with the given second site (fractional) and g-max.
inline QByteArray CubicCopperText(const char* secondSite = "0.5 0.5 0.5", double gMax = 2.0)
{
    return QByteArray("Copper test cell\n1\n4.000000 4.000000 4.000000 90.000000 90.000000 90.000000\n") +
           QByteArray::number(gMax, 'f', 6) + " 0\n0 0 1\n1 1 0 0 0\n2 1\n1 Cu 0.000000 0.000000 0.000000 0.000000 1.000000\n" +
           "2 Cu " + secondSite + " 0.000000 1.000000\n" +
           "CM300 0.6 20 0.2\n300\n0 0\n8\nNO\n-600\n2.0 0\n 0 0 0 0\nx,y,z\n";
}

struct TSimulationFolder {
    QTemporaryDir dir;
    QString path; // the structure file

    explicit TSimulationFolder(const QByteArray& text = CubicCopperText(), const char* name = "cu.at")
    {
        // opensimulation remembers its folder in the settings: never the user's own.
        QStandardPaths::setTestModeEnabled(true);
        path = dir.filePath(QLatin1String(name));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(text);
    }
    // The script line that opens the simulation into s.
    QString Open(const char* variable = "s") const
    {
        return QStringLiteral("simulation %1 = opensimulation(\"%2\")\n").arg(QLatin1String(variable), path);
    }
};

} // namespace simulation_script_fixture
