#include "cif/CifDictionaries.h"

#include "cif/CifFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <map>
#include <memory>

QString CifDictionaryFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QStringLiteral("cif");
}

QStringList InstallCifDictionaries(const QString& sourceFolder)
{
    QStringList failures;
    const QString target = CifDictionaryFolder();
    // Each start copies what is missing, so a first start without the files
    // recovers once they are installed beside the program.
    if (!QDir().mkpath(target))
        return failures;
    const QString source =
        sourceFolder.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/cif") : sourceFolder;
    if (!QFileInfo(source).isDir())
        return failures;
    const struct {
        const char* name;
        const char* failure;
    } files[] = {{kCifCoreDictionaryName, "Failed to copy the 'ddl' file to the App support location"},
                 {kCifDictionaryName, "Failed to copy the 'cif_dict' file to the App support location"}};
    for (const auto& f : files) {
        const QString to = target + QLatin1Char('/') + QLatin1String(f.name);
        if (QFileInfo::exists(to))
            continue;
        // Another process starting at the same moment may be copying the same file:
        // each copies to a name of its own and renames, so no reader sees half a
        // dictionary, and the one that finds the file there after a failure has lost
        // a race, not the file.
        QTemporaryFile part(to + QStringLiteral(".XXXXXX.part"));
        bool copied = false;
        QFile in(source + QLatin1Char('/') + QLatin1String(f.name));
        if (part.open() && in.open(QIODevice::ReadOnly)) {
            copied = true;
            while (copied && !in.atEnd()) {
                const QByteArray chunk = in.read(1 << 20);
                copied = !chunk.isEmpty() && part.write(chunk) == chunk.size();
            }
            copied = copied && part.flush();
            part.close();
            // rename never replaces an existing file: the first copy stays.
            copied = copied && part.rename(to);
            if (copied)
                part.setAutoRemove(false);
        }
        if (!copied && !QFileInfo::exists(to))
            failures << QString::fromLatin1(f.failure);
    }
    return failures;
}

QString CifCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/cif");
}

namespace {

struct ParsedDictionaries {
    QString key;   // paths, sizes and times of both files
    std::unique_ptr<CifFile> file;
};

QString FileKey(const QString& path)
{
    const QFileInfo info(path);
    return info.canonicalFilePath() + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|') +
           QString::number(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

bool LoadCifDictionaries(const QString& folder, CifFile& cif, QString& error)
{
    const QString core = folder + QLatin1Char('/') + QLatin1String(kCifCoreDictionaryName);
    const QString mm = folder + QLatin1Char('/') + QLatin1String(kCifDictionaryName);
    if (!QFileInfo::exists(core)) {
        error = QLatin1String(kCifNotInstalledText);
        return false;
    }
    static std::map<QString, ParsedDictionaries> parsed;
    const QString key = FileKey(core) + QLatin1Char('\n') + FileKey(mm);
    ParsedDictionaries& entry = parsed[QFileInfo(folder).absoluteFilePath()];
    if (!entry.file || entry.key != key) {
        auto file = std::make_unique<CifFile>();
        file->cacheFolder = QFile::encodeName(CifCacheFolder()).toStdString();
        if (file->ReadFile(QFile::encodeName(core).constData(), nullptr, 1) != 1 || file->BlockCount() != 1) {
            error = QStringLiteral("Missing CIF Core Dictionary file ddl_core");
            return false;
        }
        const std::string coreBlock = file->blocks[0].name.Str();
        if (file->ReadFile(QFile::encodeName(mm).constData(), coreBlock.c_str(), 1) != 1 || file->BlockCount() != 2) {
            error = QStringLiteral("Missing CIF Dictionary file cif_mm.dic");
            return false;
        }
        // Every file of the process reads the same parsed dictionaries: shared, never
        // copied. Their lookup tables are made now, before any reader shares them.
        const CifBlockList::SharedBlocks shared = file->blocks.MakeShared();
        for (const CifDataBlock& block : *shared)
            block.PrepareLookups();
        entry.file = std::move(file);
        entry.key = key;
    }
    cif = *entry.file;
    return true;
}
