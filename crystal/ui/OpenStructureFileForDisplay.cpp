/*
 * Leads from a file dialog to a crystal the caller owns, giving up with null at the first step
 * that fails: cancel, a file that cannot be opened, an unknown suffix, a failed read. The start
 * folder comes from the settings and is stored again after a successful read or an unknown suffix,
 * but not after a failed open or read.
 */
#include "crystal/ui/OpenStructureFileForDisplay.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/ProgressDialogs.h"
#include "crystal/model/StructureFileForDisplay.h"
#include "crystal/model/TCrystal.h"

TCrystal* OpenStructureFileForDisplay()
{
    QSettings settings;
    const QString folder = settings.value(QStringLiteral("simulation/opendirectory"), QDir::homePath()).toString();
    QFileDialog dialog(nullptr, QStringLiteral("Open Structure File"), folder,
                       QStringLiteral("Text Files (*.at *.xyz *.cif *ems)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (RunModalDialog(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty() ||
        dialog.selectedFiles().first().isEmpty())
        return nullptr;
    const QString path = dialog.selectedFiles().first();
    {
        // The inner block closes the probe before a reader opens the same file.
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly)) {
            // The file system's reason, and the file it is about.
            ShowInformation(QStringLiteral("Unable to open file"), probe.errorString() + QLatin1Char('\n') + path);
            return nullptr;
        }
    }
    // A suffix no reader knows gives no crystal, and nothing to say.
    if (!HasStructureFileReader(path)) {
        settings.setValue(QStringLiteral("simulation/opendirectory"), QFileInfo(path).absolutePath());
        return nullptr;
    }
    // A large file says what is going on while it is read.
    const bool large = QFileInfo(path).size() > 64000;
    if (large) {
        OpenProgressWindow("Reading Structure File...");
        // Reading blocks the interface thread, so the new window needs its events handled now to
        // be painted.
        ProcessEvents();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    // The error text is kept until the cursor is restored and the progress window closed, so the
    // alert appears without either.
    TCrystal* crystal = ReadStructureFileForDisplay(path, error).release();
    QApplication::restoreOverrideCursor();
    if (large)
        CloseProgressWindow();
    if (!crystal) {
        ShowAlert(error);
        return nullptr;
    }
    settings.setValue(QStringLiteral("simulation/opendirectory"), QFileInfo(path).absolutePath());
    return crystal;
}
