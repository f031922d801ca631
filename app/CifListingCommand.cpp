#include "app/CifListingCommand.h"

#include "app/log/LogWindow.h"
#include "cif/CifFile.h"
#include "cif/CifListing.h"
#include "core/Alerts.h"
#include "crystal/model/CifStructureImport.h"

void DumpCIFFileToLog(const QString& path)
{
    CifFile cif;
    QString error;
    if (!ReadCifStructureFile(path, cif, error)) {
        ShowAlert(error);
        return;
    }
    ShowLogWindow();
    // The two dictionaries are blocks 0 and 1; the file's own blocks follow.
    AppendToLog(QString::fromStdString(CifListing(cif, 2)));
}
