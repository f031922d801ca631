/*
 * Picks a reader by the file's suffix and returns the image it builds. TIFF and EBN files are read
 * into a TImageFileData and go through OpenWith, which builds the image and reports failures; the
 * DM and SER reader objects do both themselves. HDF5 files give no image but are passed to a
 * registered inspector. OpenImageFile adds what a successful open has in common: the cleared
 * modified flag and the remembered folder.
 */
#include "fileformats/open/OpenImageFile.h"

#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "app/services/AppGlobals.h"
#include "fileformats/common/TFileReader.h"
#include "fileformats/common/WaitCursor.h"
#include "fileformats/dm/TDMFile.h"
#include "fileformats/ebn/EBNFile.h"
#include "fileformats/hdf/HDFFileModel.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/ReadImageFileData.h"
#include "fileformats/ser/TSERFile.h"
#include "fileformats/tiff/TIFFReader.h"
#include "image/TImage.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <memory>

namespace {

THDFInspectorOpener& InspectorOpener()
{
    // Built on first use, so an inspector can register at any point of the program's start, and
    // registration and OpenHDFFile reach the same object.
    static THDFInspectorOpener opener;
    return opener;
}

} // namespace

void ReportOpenFailure(const QString& path, const QString& error)
{
    // The readers' messages already name the file; others get its name added.
    const QString name = QFileInfo(path).fileName();
    QString text = error.isEmpty() ? QStringLiteral("The file could not be read") : error;
    if (!text.contains(name))
        text = FileMessage(path, text);
    ShowAlert(text);
}

namespace {

// Reads with `read` into file data, builds the image and sets its kinds.
template <class Read>
TImage* OpenWith(const QString& path, int fileKind, int saveFormat, Read read)
{
    TImageFileData data;
    QString error;
    // The callable fills the data and returns true, or returns false with its reason in the error
    // text; an empty reason is replaced by a general one when it is reported.
    if (!read(data, error)) {
        ReportOpenFailure(path, error);
        return nullptr;
    }
    // A path the reader set itself is kept.
    if (data.filePath.isEmpty())
        data.filePath = path;
    // A negative kind leaves the codes the reader put into the data. The TIFF opener passes -1, so
    // its save format argument has no effect either.
    if (fileKind >= 0) {
        data.fileKind = fileKind;
        data.saveFormat = saveFormat;
    }
    TImage* image = ImageFromFileData(data, error);
    if (!image) {
        ReportOpenFailure(path, error);
        return nullptr;
    }
    return image;
}

} // namespace

void SetHDFInspectorOpener(THDFInspectorOpener opener) { InspectorOpener() = std::move(opener); }

void RememberImageFolder(const QString& path)
{
    // Made absolute so that the stored folder does not depend on the working directory of a later
    // run.
    const QString folder = QFileInfo(path).absolutePath();
    std::unique_ptr<QSettings> settings(NewSettings());
    settings->setValue(QStringLiteral("images/opendirectory"), folder);
    gDefaultImageFolder = folder;
}

TImage* OpenTIFFFile(const QString& path)
{
    return OpenWith(path, -1, 2, [&](TImageFileData& d, QString& e) {
        // These texts are shown even when the read fails, and so come before the failure message
        // from OpenWith.
        QStringList shownFirst;
        const bool read = ReadAnyTIFFFile(path, d, e, &shownFirst);
        for (const QString& text : shownFirst)
            ShowAlert(text);
        if (read) {
            // The grey conversion of a colour page is told; other notes go to the log.
            for (const QString& note : std::as_const(d.notes))
                if (note == QLatin1String(kTIFFRGBNote))
                    ShowAlert(note);
                else
                    AppendLineToLog(FileMessage(path, note));
        }
        return read;
    });
}

// The reader objects below report their own failure and give the image its
// file codes (none for a spectrum); the image they built (and the stack
// behind it) passes to the caller and the reader is discarded.

TImage* OpenDM3File(const QString& path)
{
    TDM3File reader(path, true);
    return reader.TakeImage();
}

TImage* OpenDM4File(const QString& path)
{
    TDM4File reader(path, true);
    return reader.TakeImage();
}

TImage* OpenEBNFile(const QString& path)
{
    // Opened once only to tell a file that cannot be opened, with the system's reason, from one
    // whose content is refused below.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly)) {
        ShowInformation(QStringLiteral("Unable to open file"), probe.errorString());
        return nullptr;
    }
    probe.close();
    TImageFileData read;
    QString error;
    bool ok = false;
    {
        // The inner block ends the wait cursor before an alert can appear.
        const TWaitCursor busy;
        ok = ReadEBNFile(path, read, error);
    }
    if (!ok) {
        // The size checks ask in their own words whether this is an EBN file.
        ShowAlert(error);
        return nullptr;
    }
    // The file has been read already, so the callable only moves the result in. OpenWith is used
    // here for building the image and setting its codes.
    return OpenWith(path, 4, 2, [&](TImageFileData& d, QString&) {
        d = std::move(read);
        return true;
    });
}

TImage* OpenSERFile(const QString& path)
{
    TSERFile reader(path);
    return reader.TakeImage();
}

TImage* OpenHDFFile(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    HDFFileRecord record;
    QString error;
    if (!OpenHDFFileRecord(path, record, error)) {
        ShowAlert(error.isEmpty() ? QStringLiteral("Error trying to open the file %1 Is it a valid HDF 5 File?").arg(path)
                                  : error);
        return nullptr;
    }
    // The file opened for the check is let go before the inspector gets the path and opens it on
    // its own.
    record.file.reset();
    if (InspectorOpener())
        InspectorOpener()(path);
    else
        ShowAlert(FileMessage(path, QStringLiteral("HDF5 files are opened in the HDF file inspector, "
                                                   "which is not available")));
    return nullptr;
}

TImage* OpenImageFile(const QString& path)
{
    TImage* image = nullptr;
    switch (ReaderForSuffix(path)) {
    case ImageFileReader::Raw: image = OpenRawFile(path); break;
    case ImageFileReader::TIFF: image = OpenTIFFFile(path); break;
    case ImageFileReader::DM3: image = OpenDM3File(path); break;
    case ImageFileReader::DM4: image = OpenDM4File(path); break;
    case ImageFileReader::EBN: image = OpenEBNFile(path); break;
    case ImageFileReader::MRC: image = OpenMRCFile(path); break;
    case ImageFileReader::SER: image = OpenSERFile(path); break;
    // Returns at once because null is the normal result here: the steps after the switch, with the
    // remembered folder, are for images.
    case ImageFileReader::HDF: return OpenHDFFile(path);
    default:
        ShowAlert("Cannot read the image. Invalid Image file extension");
        return nullptr;
    }
    // The opener has dealt with the user already, so nothing is shown again, and the default
    // folder stays as it was.
    if (!image)
        return nullptr;
    image->SetModified(false);
    RememberImageFolder(path);
    return image;
}

