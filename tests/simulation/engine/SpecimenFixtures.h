#pragma once
// Crystals for the specimen tests: the .at fixtures in data/ and small cells written here.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"

namespace specimen_fixtures {

inline QByteArray ReadEngineFixture(const char* name)
{
    QFile f(QStringLiteral(QUOREL_SOURCE_DIR "/tests/simulation/engine/data/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A whole ".at" text: cell, group, zone and atom lines ("1 Cu 0 0 0 0.5 1.0\n").
inline QByteArray AtText(double a, double b, double c, double alpha, double beta, double gamma, const char* group,
                         const char* zone, int atomCount, const char* atomLines)
{
    return QByteArray("Test cell\n") + group + "\n" +
           QByteArray::number(a, 'f', 6) + " " + QByteArray::number(b, 'f', 6) + " " + QByteArray::number(c, 'f', 6) +
           " " + QByteArray::number(alpha, 'f', 6) + " " + QByteArray::number(beta, 'f', 6) + " " +
           QByteArray::number(gamma, 'f', 6) + "\n2.0 0\n" + zone + "\n1 1 0 0 0\n" + QByteArray::number(atomCount) +
           " 1\n" + atomLines + "CM300 0.6 20 0.2\n300\n0 0\n100\nNO\n-600\n2.0 0\n 0 0 0 0\nx,y,z\n";
}

// A record and the crystal built from it (the crystal takes the record's atoms).
struct TLoadedCrystal {
    std::unique_ptr<TStructureFileRecord> record;
    std::unique_ptr<TCrystal> crystal;
};

inline TLoadedCrystal LoadCrystal(const QByteArray& text)
{
    TLoadedCrystal out;
    out.record = std::make_unique<TStructureFileRecord>(false);
    if (!out.record->ReadAtFile(text))
        return out;
    out.crystal = std::make_unique<TCrystal>(out.record.get());
    return out;
}

// The ".at" text written into dir under name and opened as a document whose
// simulation runs on two threads and saves nothing after its commands.
inline std::unique_ptr<TSimulationDocument> OpenDocument(const QTemporaryDir& dir, const char* name,
                                                         const QByteArray& text, QString& error)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
        error = QStringLiteral("cannot write ") + path;
        return nullptr;
    }
    f.close();
    auto doc = TSimulationDocument::Open(path, error);
    if (doc) {
        doc->Simulation()->mSaveAfterCommands = false;
        doc->Simulation()->mRunControl.threads = 2;
    }
    return doc;
}

} // namespace specimen_fixtures
