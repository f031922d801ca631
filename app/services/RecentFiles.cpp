/*
 * Keeps lists of recent paths in the settings store. Each change reads the stored list, passes it
 * through a pure list function and writes the whole result back under the same key.
 */
#include "app/services/RecentFiles.h"
#include <QSettings>
#include <memory>

namespace {
QString gSettingsFile;
}

// The caller owns the returned object and must delete it.
QSettings* NewSettings()
{
    if (!gSettingsFile.isEmpty())
        return new QSettings(gSettingsFile, QSettings::IniFormat);
    return new QSettings;
}

void SetSettingsFileForTests(const QString& iniPath) { gSettingsFile = iniPath; }

QStringList AddToRecentList(QStringList list, const QString& path)
{
    // Removing first moves a known path to the front instead of doubling it: adding c to a, b, c
    // gives c, a, b.
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > kMaxRecentFiles)
        list.removeLast();
    return list;
}

QStringList RemoveFromRecentList(QStringList list, const QString& path)
{
    list.removeAll(path);
    return list;
}

QStringList RecentFiles(const char* key)
{
    std::unique_ptr<QSettings> s(NewSettings());
    return s->value(QLatin1String(key)).toStringList();
}

static void StoreList(const char* key, const QStringList& list)
{
    std::unique_ptr<QSettings> s(NewSettings());
    s->setValue(QLatin1String(key), list);
    s->sync();
}

void AddToRecentFiles(const QString& path) { StoreList(kRecentImagesKey, AddToRecentList(RecentFiles(kRecentImagesKey), path)); }

void AddToRecentStructureFiles(const QString& path)
{
    StoreList(kRecentStructuresKey, AddToRecentList(RecentFiles(kRecentStructuresKey), path));
}

void RemoveFromRecentFiles(const QString& key, const QString& path)
{
    // The byte array must outlive both uses of its constData() pointer.
    const QByteArray k = key.toLatin1();
    StoreList(k.constData(), RemoveFromRecentList(RecentFiles(k.constData()), path));
}
