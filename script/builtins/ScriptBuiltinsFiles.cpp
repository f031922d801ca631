// File names and folders for scripts: opening and saving images, stacks
// and sinograms, the working folder, and the yes-or-no question.
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/OpenImageFile.h"
#include "fileformats/open/ReadImageFileData.h"
#include "fileformats/save/ImageWriters.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "tomography/Sinogram.h"
#include "fileformats/dm/TDMFile.h"
#include "fileformats/mrc/TMRCFile.h"
#include "fileformats/ser/TSERFile.h"
#include "script/builtins/ScriptBuiltinArgumentRecords.h"
#include "script/interpreter/ScriptDialogs.h"
#include "script/interpreter/TScriptFile.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <cmath>
#include <memory>

namespace ScriptBuiltinsFilesRows {

// The path without the suffix of its last part; a full stop inside a
// folder name is not a suffix ("/data/run.1/image" stays whole).
int PathExtractBaseName(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "PathExtractBaseName(String)");
    if (args[0].Type() != kScriptString)
        BuiltinError(QStringLiteral("Argument to PathExtractBaseName(String) is not a string"));
    const QString path = BuiltinString(args, 0, "PathExtractBaseName");
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return BuiltinReturnString(dot > slash ? path.left(dot) : path);
}

// The working folder, absolute: a script can use it to build paths.
int GetDirectory(TScriptBuiltinCall& call)
{
    BuiltinArguments(call, 0, 0, "GetDirectory()");
    return BuiltinReturnString(QDir::currentPath());
}

// A bare name is taken in the default image folder.
QString ScriptFilePath(const QString& name)
{
    return PathInDefaultFolder(name);
}

// Readers and writers remember the folder of the file they used; a script's
// open or save leaves the default folder where it was.
struct TDefaultFolderKeeper {
    QString folder = gDefaultImageFolder;
    ~TDefaultFolderKeeper() { gDefaultImageFolder = folder; }
};

// What a file opens as: an image of a stack gives the stack, a section
// image its volume, any other image itself; the script owns the result.
// unread is the error when nothing could be read.
int ReturnObjectOfFile(const QString& path, const QString& unread)
{
    TImage* opened = OpenImageFile(path);
    if (!opened)
        BuiltinError(unread);
    opened->SetModified(false);
    if (auto* stackImage = dynamic_cast<TStackImage*>(opened))
        if (TImageStack* stack = stackImage->GetOwningStack()) {
            ScriptResult().AdoptImageStack(stack);
            return 1;
        }
    if (auto* section = dynamic_cast<TSectionImage*>(opened))
        if (TImage3D* volume = section->GetVolume())
            return BuiltinReturnVolume(volume); // the volume takes its section image along
    return BuiltinReturnImage(opened);
}

// open() with the open dialog, open(path) by the file's suffix, or
// open(path, width, height [, type = 7] [, offset = 0] [, swapBytes = 0]) for
// raw binary pixels, sizes checked against the file before it is read.
int Open(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 0, 6, "openimage");
    const TDefaultFolderKeeper keeper;
    QString name, path;
    if (args.Count() == 0) {
        if (!GetOpenImageFileName(&path))
            BuiltinError(QStringLiteral("No image chosen"));
        name = path;
    } else {
        if (args[0].Type() != kScriptString)
            BuiltinError(args.Count() <= 2 ? QStringLiteral("openimage must be called with a string")
                                           : QStringLiteral("Wrong number of arguments to openimage"));
        name = BuiltinString(args, 0, "openimage");
        path = ScriptFilePath(name);
    }
    if (!QFileInfo(path).isFile()) {
        ShowAlert(QStringLiteral("The file %1 was not found").arg(name));
        BuiltinError(QStringLiteral("I/O Error"));
    }
    if (args.Count() <= 2) {
        // The program's opener by suffix: raw files through the raw import
        // dialog, HDF5 files into the HDF inspector, where the user picks a
        // data set: the inspector hands the script no image.
        // A file chosen in the dialog that gives no image is nothing chosen.
        const QString unread = args.Count() == 0 ? QStringLiteral("No image chosen") : QStringLiteral("Image is nullptr");
        const ImageFileReader reader = ReaderForSuffix(path);
        if (reader == ImageFileReader::None) {
            ShowAlert(QStringLiteral("Cannot read the image. Invalid Image file extension"));
            BuiltinError(unread);
        }
        if (reader == ImageFileReader::HDF) {
            OpenHDFFile(path);
            BuiltinError(unread);
        }
        return ReturnObjectOfFile(path, unread);
    }
    const int width = BuiltinRoundedIntInRange(args, 1, 1, 1 << 20, "openimage", "the width");
    const int height = BuiltinRoundedIntInRange(args, 2, 1, 1 << 20, "openimage", "the height");
    const int type = args.Count() > 3 ? BuiltinRoundedIntInRange(args, 3, 1, 10, "openimage", "the data type") : 7;
    const int offset = args.Count() > 4 ? BuiltinRoundedIntInRange(args, 4, 0, 1 << 30, "openimage", "the offset") : 0;
    const bool swap = args.Count() > 5 && std::round(BuiltinNumber(args, 5)) != 0.0f;
    BuiltinCheckImageSize(call, width, height, "openimage");
    // A file shorter than the sizes ask for is never read past its end.
    const qint64 needed = qint64(offset) + qint64(width) * height * PixelTypeBytes(type);
    std::unique_ptr<TImage> image;
    if (QFileInfo(path).size() >= needed)
        image = TImage::FromRawFile(path, width, height, PixelDataType(type), offset, swap);
    if (!image || !image->HasPixels()) {
        ShowAlert(QStringLiteral("The file %1 could not be read").arg(name));
        BuiltinError(QStringLiteral("I/O Error"));
    }
    return BuiltinReturnImage(image.release());
}

// The text of a string argument that holds text, or an empty string.
QString TextArgument(const TScriptArguments& args, int i)
{
    return args[i].Type() == kScriptString ? BuiltinString(args, i, "").left(255) : QString();
}

// An opened image shown in a window of its own; without windows (headless)
// it is freed again.
void ShowOpenedImage(TImage* image)
{
    image->Display();
    if (!image->GetWindow())
        DeleteOpenedImage(image);
}

// The stack of a multi-image file, read by the reader whose suffix the
// file's suffix contains (letter case ignored); null with a message.
TImageStack* ReadStackFile(const QString& path, QString* message)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    std::unique_ptr<TImageFileReaderObject> reader;
    if (suffix.contains(QLatin1String("dm3")))
        reader = std::make_unique<TDM3File>(path);
    else if (suffix.contains(QLatin1String("dm4")))
        reader = std::make_unique<TDM4File>(path);
    else if (suffix.contains(QLatin1String("mrc")))
        reader = std::make_unique<TMRCFile>(path);
    else if (suffix.contains(QLatin1String("ser")))
        reader = std::make_unique<TSERFile>(path);
    else // no stack reader for the suffix: no stack and no message
        return nullptr;
    if (!reader->Image()) {
        *message = QStringLiteral("I/O Error");
        return nullptr;
    }
    TImageStack* stack = reader->Stack() ? reader->TakeStack() : nullptr;
    if (!stack) { // a file of one image gives a stack of that image
        stack = new TImageStack();
        stack->Add(reader->TakeImage());
    }
    stack->SetFileName(path);
    return stack;
}

// openstack(name), or openstack() with the image open dialog.
int OpenStack(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(6);
    if (args.Count() > 1)
        BuiltinError(QStringLiteral("OpenStack must be called with a string"));
    const TDefaultFolderKeeper keeper;
    if (args.Count() == 1) {
        const QString name = TextArgument(args, 0);
        if (name.isEmpty())
            BuiltinError(QStringLiteral("OpenStack must be called with a string"));
        const QString path = ScriptFilePath(name);
        if (!QFileInfo(path).isFile()) {
            ShowAlert(QStringLiteral("The file %1 was not found").arg(name));
            BuiltinError(QStringLiteral("I/O Error"));
        }
        QString message;
        TImageStack* stack = ReadStackFile(path, &message);
        if (!stack && message.isEmpty())
            return 0;
        if (!stack)
            BuiltinError(message);
        ScriptResult().AdoptImageStack(stack);
        return 1;
    }
    // The dialog's file opened as any image is: a stack image gives its
    // stack, anything else is shown and named in an alert, with no value.
    QString path;
    if (!GetOpenImageFileName(&path))
        BuiltinError(QStringLiteral("No image chosen"));
    TImage* opened = OpenImageFile(path);
    if (!opened)
        BuiltinError(QStringLiteral("I/O Error"));
    if (auto* stackImage = dynamic_cast<TStackImage*>(opened))
        if (TImageStack* stack = stackImage->GetOwningStack()) {
            ScriptResult().AdoptImageStack(stack);
            return 1;
        }
    const QString name = opened->GetName();
    ShowOpenedImage(opened);
    ShowAlert(QStringLiteral("The Image %1 is not a Stack Image").arg(name));
    return 0;
}

// The image of a file chosen in the open dialog, read as open(path) reads it.
int OpenImageWithDialog(TScriptBuiltinCall& call)
{
    call.Arguments(0);
    QString path;
    if (!GetOpenImageFileName(&path))
        BuiltinError(QStringLiteral("No image chosen"));
    TImage* opened = OpenImageFile(path);
    if (!opened)
        BuiltinError(QStringLiteral("Image is nullptr"));
    // An image of a stack or volume stays theirs: the script gets its copy.
    if (dynamic_cast<TStackImage*>(opened) || dynamic_cast<TSectionImage*>(opened)) {
        TImage* copy = CopyScriptImage(*opened);
        DeleteOpenedImage(opened);
        return BuiltinReturnImage(copy);
    }
    opened->Display();
    if (!opened->GetWindow())
        return BuiltinReturnImage(opened);
    // The window owns the image it shows; the script refers to it.
    ScriptResult().ReferenceImage(opened);
    ScriptResult().SetType(kScriptImage);
    return 1;
}

void SaveFailed(const QString& path) { BuiltinError(QStringLiteral("SaveImage: %1 could not be written").arg(path)); }

// saveimage(x) to the object's own file; saveimage(x, name [, type]) to the
// named file. A failed write stops the script.
int SaveImage(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(
        call, 1, 3, "SaveImage(Image [,string name ] [ , number fileType = currentFileType]) ");
    TScriptVariable& record = BuiltinArgumentRecord(args, 0);
    const int type = record.Type();
    const QString name = BuiltinArgumentName(args, 0);
    if (!IsImageType(type) && !IsVolumeType(type) && type != kScriptImageStack)
        BuiltinError(QStringLiteral("Argument %1 to SaveImage is not a valid image type").arg(name));
    TImage* image = IsImageType(type) ? record.Image() : nullptr;
    TImage3D* volume = IsVolumeType(type) ? record.Image3D() : nullptr;
    TImageStack* stack = type == kScriptImageStack ? record.ImageStack() : nullptr;
    if (IsImageType(type) && (!image || !image->HasPixels()))
        BuiltinError(QStringLiteral("Image argument to SaveImage does not exist"));
    if (IsVolumeType(type) && (!volume || !volume->GetData()))
        BuiltinError(QStringLiteral("Image3D argument to SaveImage does not exist"));
    if (type == kScriptImageStack && (!stack || stack->GetCount() == 0))
        BuiltinError(QStringLiteral("ImageStack argument to SaveImage does not exist"));
    if (args.Count() == 1) {
        QString path;
        if (image)
            path = image->GetFilePath();
        else if (volume)
            path = volume->GetFilePath();
        else
            path = stack->GetImage(0) ? stack->GetImage(0)->GetFilePath() : QString();
        if (path.isEmpty()) {
            ShowAlert(volume ? QStringLiteral("The image %1 does not have a file path").arg(name)
                             : QStringLiteral("The image %1 does not have a file specification").arg(name));
            return 0;
        }
        const bool saved = image ? image->Save() : volume ? volume->SaveAsMRC(path) : stack->SaveAsMRC(path);
        if (!saved)
            SaveFailed(path);
        return 0;
    }
    const QString text = TextArgument(args, 1);
    if (text.isEmpty()) // no file name: nothing is written
        return 0;
    const QString path = ScriptFilePath(text);
    const TDefaultFolderKeeper keeper;
    // While the file is written its folder is the default one.
    if (text.contains(QLatin1Char('/'))) {
        const QString folder = QFileInfo(path).absolutePath();
        if (folder.isEmpty())
            BuiltinError(QStringLiteral("Failed to set path to the file"));
        gDefaultImageFolder = folder;
    }
    bool saved = false;
    if (image) {
        const int fileType = args.Count() == 3 ? BuiltinIntInRange(args, 2, 1, 7, "SaveImage", "the file type")
                                               : FileTypeOfSuffix(path);
        if (fileType == 0)
            BuiltinError(QStringLiteral("SaveImage: give the file type (1-7) for %1").arg(path));
        saved = image->WriteFile(path, fileType, true);
    } else {
        saved = volume ? volume->SaveAsMRC(path) : stack->SaveAsMRC(path);
    }
    if (!saved)
        SaveFailed(path);
    return 0;
}

// The working folder becomes an existing folder (remembered for the next start).
void SetWorkingFolder(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        BuiltinError(QStringLiteral("Could not set directory! A complete path such as /User/username must be used"));
    gDefaultImageFolder = folder;
    SetScriptDefaultFolder(folder);
    QSettings().setValue(QStringLiteral("scripting/opendirectory"), folder);
}

// cd(path), or cd() with the folder dialog (cancelling changes nothing).
int SetDirectory(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 0, 1, "SetDirectory([string fullpathname])");
    if (args.Count() == 1) {
        if (args[0].Type() != kScriptString)
            BuiltinError(QStringLiteral("Directory path must be a string"));
        SetWorkingFolder(BuiltinString(args, 0, "SetDirectory").left(255));
        return 0;
    }
    QString folder;
    if (AskScriptFolder(QStringLiteral("Choose Working Directory"), gDefaultImageFolder, &folder))
        SetWorkingFolder(folder);
    return 0;
}

// sinogram(name), or sinogram() with the open dialog (cancelling gives nothing).
int Sinogram(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 0, 1, "sinogram(string filename)");
    QString path;
    if (args.Count() == 1) {
        if (args[0].Type() != kScriptString)
            BuiltinError(QStringLiteral("Argument to sinogram(string filename) is not a string"));
        const QString name = TextArgument(args, 0);
        if (name.isEmpty())
            BuiltinError(QStringLiteral("sinogram: the file name is empty"));
        path = ScriptFilePath(name);
        if (!QFileInfo(path).isFile()) {
            ShowAlert(QStringLiteral("The file %1 was not found").arg(name));
            BuiltinError(QStringLiteral("I/O Error"));
        }
    } else {
        path = gDefaultImageFolder + QLatin1Char('/');
        if (!GetOpenTextFileName(&path, QStringLiteral("Open Sinogram Text File"), QStringLiteral("Text Files (*txt)")))
            return 0;
    }
    QString message;
    TImage* image = ReadSinogramImage(path, &message);
    if (!image)
        BuiltinError(message);
    return BuiltinReturnNewImage(image, "sinogram");
}

// 1 when the user takes the first button, else 0.
int TwoButtonDialog(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(
        call, 0, 3, "TwoButtonDialog(string prompt, string acceptString,string rejectString)");
    if (args.Count() < 3) // nothing to ask
        return 0;
    for (int i = 0; i < 3; ++i)
        if (args[i].Type() != kScriptString)
            BuiltinError(QStringLiteral("Argument %1 to TwoButtonDialog is not a string").arg(BuiltinArgumentName(args, i)));
    const QString prompt = BuiltinString(args, 0, "TwoButtonDialog");
    const QString accept = BuiltinString(args, 1, "TwoButtonDialog");
    const QString reject = BuiltinString(args, 2, "TwoButtonDialog");
    if (prompt.isEmpty() || accept.isEmpty() || reject.isEmpty())
        return BuiltinReturnNumber(0);
    return BuiltinReturnNumber(AskTwoButtons(prompt, accept, reject) ? 1 : 0);
}

// help(text): the help statement's listing; anything but one text writes the usage.
int Help(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    const bool oneText = args.Count() == 1 && args[0].Type() == kScriptString;
    ListBuiltinNames(oneText ? BuiltinString(args, 0, "Help").left(255).toLatin1() : QByteArray(), true);
    return 0;
}

// exportimage(img, name [, data type = 7] [, swap bytes = 0]): raw pixel values.
int ExportImage(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(
        call, 2, 4,
        "ExportImage(Image ,string filename [, number datatype = 4ByteReal(7)] [, number swapBytes = false(0)]) ");
    TScriptVariable& record = BuiltinArgumentRecord(args, 0);
    if (!IsImageType(record.Type()))
        BuiltinError(QStringLiteral("Argument %1 to ExportImage is not an image").arg(BuiltinArgumentName(args, 0)));
    TImage* image = record.Image();
    if (!image || !image->HasPixels())
        BuiltinError(QStringLiteral("The Image %1 does not exist").arg(BuiltinArgumentName(args, 0)));
    if (args[1].Type() != kScriptString)
        return 0; // no file name: nothing is written
    const QString name = TextArgument(args, 1);
    if (name.isEmpty())
        BuiltinError(QStringLiteral("ExportImage: the second argument must be a file name"));
    const int type = args.Count() > 2 ? BuiltinIntInRange(args, 2, 1, 10, "ExportImage", "the data type") : 7;
    const bool swap = args.Count() > 3 && std::trunc(BuiltinNumber(args, 3)) != 0.0f;
    const QString path = ScriptFilePath(name);
    if (!image->ExportRaw(path, type, swap))
        BuiltinError(QStringLiteral("ExportImage: %1 could not be written").arg(path));
    return 0;
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"open", Open},
    {"pathextractbasename", PathExtractBaseName},
    {"getdirectory", GetDirectory},
    {"openstack", OpenStack},
    {"openimagewithdialog", OpenImageWithDialog},
    {"saveimage", SaveImage},
    {"cd", SetDirectory},
    {"sinogram", Sinogram},
    {"twobuttondialog", TwoButtonDialog},
    {"help", Help},
    {"exportimage", ExportImage},
};

} // namespace ScriptBuiltinsFilesRows

ScriptBuiltinFamily ScriptBuiltinsFiles() { return ScriptBuiltinsFilesRows::kRows; }
