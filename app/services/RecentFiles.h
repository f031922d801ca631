#pragma once
// Recently opened files kept in the settings store: newest first, at most
// eight, no duplicates.
#include <QString>
#include <QStringList>

class QSettings;

inline constexpr const char* kRecentImagesKey = "recentFileList";
inline constexpr const char* kRecentStructuresKey = "recentStructureFileList";
constexpr int kMaxRecentFiles = 8;

// Pure list rules.
QStringList AddToRecentList(QStringList list, const QString& path);
QStringList RemoveFromRecentList(QStringList list, const QString& path);

void AddToRecentFiles(const QString& path);
void AddToRecentStructureFiles(const QString& path);
void RemoveFromRecentFiles(const QString& key, const QString& path);
QStringList RecentFiles(const char* key);

// Every settings object of the shell is made here, so tests can point the
// store at a file of their own.
QSettings* NewSettings();
void SetSettingsFileForTests(const QString& iniPath); // empty: the native store
