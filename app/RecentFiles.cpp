/*
 * Keeps recent-file lists in the settings store and mirrors them into the windows' menu actions.
 * Each addition or removal reads the stored list, edits a copy and writes the whole list back,
 * newest first. Storing does not touch the actions, so they show a change only after one of the
 * update functions has run.
 */
#include "app/RecentFiles.h"
#include "app/window/TWindow.h"
#include "app/window/WindowRegistry.h"
#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QSettings>

namespace {
QString gSettingsFile;
}

// The caller owns the returned object.
QSettings* NewSettings()
{
    if (!gSettingsFile.isEmpty())
        return new QSettings(gSettingsFile, QSettings::IniFormat);
    return new QSettings;
}

void SetSettingsFileForTests(const QString& iniPath) { gSettingsFile = iniPath; }

QStringList AddToRecentList(QStringList list, const QString& path)
{
    // Removing first makes a reopened path move to the front instead of appearing twice: adding C
    // to A, B, C gives C, A, B. The match is on the exact string, so another spelling of the same
    // path becomes its own entry.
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
    // Kept in a local because constData() points into it and is used by both calls below.
    const QByteArray k = key.toLatin1();
    StoreList(k.constData(), RemoveFromRecentList(RecentFiles(k.constData()), path));
}

static void Fill(TWindow* w, const char* key, bool images)
{
    if (!w)
        return;
    const QStringList list = RecentFiles(key);
    const int n = std::min<int>(int(list.size()), kMaxRecentFiles);
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        QAction* a = images ? w->RecentImageAction(i) : w->RecentStructureAction(i);
        if (!a)
            continue;
        if (i < n) {
            a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(list[i]).fileName()));
            // The item's text has only the number and the file name; the full path travels in the
            // action's data.
            a->setData(list[i]);
            a->setVisible(true);
        } else {
            // Unused slots are hidden, not cleared, so a hidden action can still hold an old path.
            a->setVisible(false);
        }
    }
}

void UpdateRecentImageActions(TWindow* window) { Fill(window, kRecentImagesKey, true); }
void UpdateRecentStructureActions(TWindow* window) { Fill(window, kRecentStructuresKey, false); }

void UpdateAllRecentImageActions()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* tw = qobject_cast<TWindow*>(w))
            UpdateRecentImageActions(tw);
}

void UpdateAllRecentStructureActions()
{
    // Iterates over a copy, so a change to gWindowList during the loop cannot upset it.
    const QList<TWindow*> snapshot = gWindowList;
    for (TWindow* w : snapshot)
        UpdateRecentStructureActions(w);
}
