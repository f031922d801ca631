/*
 * Builds a crystal for display from a structure file, choosing the reader by the file's suffix.
 * ReadStructureFileForDisplay fills a temporary TStructureFileRecord, constructs the TCrystal from
 * it, detaches the two and labels the crystal with its path and name. Failures it handles return
 * null with error set, and error is left untouched on success. HasStructureFileReader answers
 * beforehand whether a suffix would be accepted.
 */
#include "crystal/model/StructureFileForDisplay.h"

#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"

#include <QFile>
#include <QFileInfo>

// The list must name the same readers as the branches of ReadStructureFileForDisplay, or a file
// would be accepted here and then refused there.
bool HasStructureFileReader(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    for (const char* reader : {"at", "xyz", "cif", "ems"})
        if (suffix.contains(QLatin1String(reader)))
            return true;
    return false;
}

std::unique_ptr<TCrystal> ReadStructureFileForDisplay(const QString& path, QString& error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    const QString failure = QStringLiteral("Encountered an error reading the file %1").arg(path);
    const QString unopened = QStringLiteral("Unable to open file %1").arg(path);
    std::unique_ptr<TStructureFileRecord> record;
    try {
        // Tested in this order, as "contains": at, xyz, cif, ems.
        if (suffix.contains(QLatin1String("at")) || suffix.contains(QLatin1String("xyz"))) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                // The file system's own reason, as the open dialog of every file gives it.
                error = unopened + QStringLiteral(": ") + file.errorString();
                return nullptr;
            }
            // Repeats the "at" test so that a suffix containing both "at" and "xyz" goes to the
            // "at" reader.
            const int type = suffix.contains(QLatin1String("at")) ? 0 : 1;
            record = std::make_unique<TStructureFileRecord>(false);
            record->keepReadError = true;
            const QByteArray text = file.readAll();
            // No crystal after a failed read: a half-read one shown as read would hide the failure.
            if (!(type == 0 ? record->ReadAtFile(text) : record->ReadXyzFile(text))) {
                error = failure + (record->readError.isEmpty() ? QString() : QStringLiteral(": ") + record->readError);
                return nullptr;
            }
        } else if (suffix.contains(QLatin1String("cif"))) {
            record = std::make_unique<TStructureFileRecord>(false);
            // With this set, structuretext::Fail keeps its message in readError without showing an
            // alert, and the caller gets the reason once, through error.
            record->keepReadError = true;
            if (!record->ReadCIF(path)) {
                error = failure + (record->readError.isEmpty() ? QString() : QStringLiteral(": ") + record->readError);
                return nullptr;
            }
        } else if (suffix.contains(QLatin1String("ems"))) {
            record = std::make_unique<TStructureFileRecord>(QByteArray(), 3);
        } else {
            error = unopened;
            return nullptr;
        }
    } catch (const char* text) {
        error = failure + QStringLiteral(": ") + QString::fromLatin1(text);
        return nullptr;
    }
    auto crystal = std::make_unique<TCrystal>(record.get());
    crystal->structureRecord = nullptr;   // the record ends here; the crystal keeps its copy
    crystal->filePath = path;
    crystal->fileInfo = new QFileInfo(path);
    crystal->fileFlag = true;
    // Only the last suffix is dropped, so "a.b.cif" is named "a.b".
    crystal->SetName(QFileInfo(path).completeBaseName());
    return crystal;
}
