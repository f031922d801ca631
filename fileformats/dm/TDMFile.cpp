#include "fileformats/dm/TDMFile.h"

#include "app/services/AppGlobals.h"
#include "core/Alerts.h"
#include "core/platform/PhysicalMemory.h"
#include "fileformats/common/TFileReader.h"
#include "fileformats/dm/DMFile.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/OpenImageFile.h"
#include "fileformats/open/TIERecord.h"

#include <QFile>
#include <cmath>

namespace {

// The tag dump beside the file; a failure to write it does not stop the read.
void WriteTagDump(const QString& path, const QStringList& lines)
{
    QFile dump(path + QStringLiteral("_tags.txt"));
    if (!dump.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        AppendLineToLog(QStringLiteral("Could not write the tag dump %1: %2").arg(dump.fileName(), dump.errorString()));
        return;
    }
    for (const QString& line : lines) {
        dump.write(line.toUtf8());
        dump.write("\n");
    }
}

} // namespace

TDMFileReader::TDMFileReader(const QString& path, int version, bool acceptSpectra) : TImageFileReaderObject(path)
{
    TImageFileData data;
    QString error;
    QStringList tags;
    TDMReadOptions options;
    options.acceptSpectra = acceptSpectra;
    // Larger than half the memory: frames are read when shown.
    options.fileBackedAbove = std::int64_t(PhysicalMemoryBytes() / 2);
    const bool dump = IsAltKeyDown();
    if (dump)
        options.tagLines = &tags;
    const bool read = ReadDMFile(path, data, error, version, options);
    if (dump && !tags.isEmpty())
        WriteTagDump(path, tags);
    if (!read) {
        ReportOpenFailure(path, error);
        return;
    }
    // A damaged file may still give its image; the log tells what was wrong.
    // A foreign tag delimiter is told to the user: the tags may be misread.
    for (const QString& note : data.notes) {
        if (note == QLatin1String(kDMBadDelimiterNote))
            ShowAlert(FileMessage(path, note));
        else
            AppendLineToLog(FileMessage(path, note));
    }
    // The image before an entry of a type this reader does not know is shown;
    // the entry is not, and the user is told so.
    if (data.metadata.contains(QStringLiteral("unknownImageFormat")))
        ShowAlert(FileMessage(path, QStringLiteral("Unknown Image Format")));
    if (data.filePath.isEmpty())
        data.filePath = path;
    TImage* image = ImageFromFileData(data, error, version == 4 ? "Reading Gatan DM4 file" : "Reading Gatan DM3 file");
    if (!image) {
        ReportOpenFailure(path, error);
        return;
    }
    // A length unit gives the application's current sampling, which the
    // reconstruction and aberration dialogs then offer.
    bool isNumber = false;
    const float sampling = data.metadata.value(QStringLiteral("CurrentSamplingAngstrom")).toFloat(&isNumber);
    if (isNumber && sampling > 0 && std::isfinite(sampling))
        ApplicationIERecord().sampling = sampling;
    Keep(image);
}
