#include "crystal/model/StructureFileForDisplay.h"

#include <QFile>
#include <QFileInfo>
#include <memory>

#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"

TCrystal* ReadStructureFileForDisplay(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Unable to open file '%1': %2").arg(path, file.errorString());
        return nullptr;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    std::unique_ptr<TStructureFileRecord> record;
    // Tested in this order, each as "contains" ("cat" reads as ".at").
    if (suffix.contains(QLatin1String("at"))) {
        record = std::make_unique<TStructureFileRecord>(file.readAll(), 0);
    } else if (suffix.contains(QLatin1String("xyz"))) {
        record = std::make_unique<TStructureFileRecord>(file.readAll(), 1);
    } else if (suffix.contains(QLatin1String("cif"))) {
        error = QStringLiteral("'%1': CIF files cannot be shown as crystals in this version.").arg(path);
        return nullptr;
    } else if (suffix.contains(QLatin1String("ems"))) {
        record = std::make_unique<TStructureFileRecord>(QByteArray(), 3);
    } else {
        error = QStringLiteral("'%1' is not a structure file (.at, .xyz or .ems).").arg(path);
        return nullptr;
    }
    if (!record->readOk) {
        error = QStringLiteral("Encoutered an error reading the file %1").arg(path);
        return nullptr;
    }
    auto* crystal = new TCrystal(record.get());
    crystal->SetFilePath(path);
    crystal->fileFlag = true;
    crystal->SetName(QFileInfo(path).completeBaseName());
    return crystal;
}
