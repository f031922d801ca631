#include "app/CifListingCommand.h"

#include "app/log/LogWindow.h"
#include "cif/CifDictionaries.h"
#include "cif/CifFile.h"
#include "cif/CifListing.h"
#include "core/Alerts.h"
#include "crystal/model/CifStructureImport.h"

#include <QFileInfo>

void DumpCIFFileToLog(const QString& path)
{
    const QString folder = CifDictionaryFolder();
    // Said before the log window opens: without the dictionaries nothing is listed.
    if (!QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(kCifCoreDictionaryName))) {
        ShowAlert(kCifNotInstalledText);
        return;
    }
    ShowLogWindow();
    CifFile cif;
    QString error;
    TCifReadFailure failure;
    if (!ReadCifStructureFile(path, cif, error, folder, &failure)) {
        if (!failure.thrown.isEmpty()) {
            ShowAlert(failure.thrown);
        } else if (failure.parse) {
            ShowAlert(QStringLiteral("Parse error in file %1").arg(path));
        } else {
            ShowAlert(error);
        }
        return;
    }
    // The two dictionaries are blocks 0 and 1; the file's own blocks follow.
    AppendToLog(QString::fromStdString(CifListing(cif, 2)));
    // Asked for here, and said so that nobody takes it for a fault of the file.
    if (const std::uint32_t messages = CifDictionaryMessageCount(cif))
        AppendToLog(QStringLiteral("\nThe file reads correctly. (The installed CIF dictionaries carry %1 notes about "
                                   "their own definitions; they do not concern %2.)\n")
                        .arg(messages)
                        .arg(QFileInfo(path).fileName()));
}
