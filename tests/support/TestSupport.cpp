/*
 * Gives tests their file locations, a private set of user folders and a recorder for alerts. The
 * temporary folders are function statics, so they last until the process ends. The recorder works
 * through a static pointer because the alert handler is a plain function without an object.
 */
#include "support/TestSupport.h"
#include "core/Alerts.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace testsupport {

QString RealDataPath(const QString& relative)
{
    return QDir::cleanPath(QStringLiteral(QUOREL_SOURCE_DIR "/tests/data/real/") + relative);
}

void UseOwnUserFolders()
{
    // If the folder cannot be made, the environment stays as it was.
    static QTemporaryDir home;
    if (!home.isValid())
        return;
    // Qt's test mode puts its folders under the home folder; the others follow XDG.
    const QByteArray root = QFile::encodeName(home.path());
    qputenv("HOME", root);
    qputenv("XDG_DATA_HOME", root + "/.local/share");
    qputenv("XDG_CACHE_HOME", root + "/.cache");
    qputenv("XDG_CONFIG_HOME", root + "/.config");
}

QString CifDictionaryCopy()
{
    static QTemporaryDir dir;
    // The copy is tried once and its result kept, so after a failure every later call returns an
    // empty string.
    static const bool made = [] {
        const QString package = QStringLiteral("/usr/share/libcifpp/");
        return dir.isValid() && QFile::copy(package + QStringLiteral("mmcif_ddl.dic"), dir.filePath(QStringLiteral("ddl_core"))) &&
               QFile::copy(package + QStringLiteral("mmcif_pdbx.dic"), dir.filePath(QStringLiteral("cif_mm.dic")));
    }();
    return made ? dir.path() : QString();
}

AlertRecorder* AlertRecorder::sCurrent = nullptr;

AlertRecorder::AlertRecorder()
{
    sCurrent = this;
    SetAlertHandler(&AlertRecorder::Record);
    // A titled box becomes an alert "title: text" here rather than waiting
    // for a click.
    fInformationBefore = CurrentInformationHandler();
    SetInformationHandler(nullptr);
}

AlertRecorder::~AlertRecorder()
{
    SetAlertHandler(nullptr);
    // The information handler returns to the one found at construction, while the alert handler is
    // reset to none.
    SetInformationHandler(fInformationBefore);
    sCurrent = nullptr;
}

void AlertRecorder::Record(const QString& text)
{
    if (sCurrent)
        sCurrent->fAlerts << text;
}

} // namespace testsupport
