// File names and folders for scripts.
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/OpenImageFile.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include <QDir>
#include <QFileInfo>
#include <cmath>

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
    return name.contains(QLatin1Char('/')) ? name : gDefaultImageFolder + QLatin1Char('/') + name;
}

// Suffixes the one-argument open reads, matched whole ("bin2" or "data" are
// not raw files).
bool IsOpenableSuffix(const QString& path)
{
    static const QStringList suffixes = {QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("dm3"),
                                         QStringLiteral("dm4"), QStringLiteral("ebn"),  QStringLiteral("mrc"),
                                         QStringLiteral("map"), QStringLiteral("ser")};
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

// open(path) by the file's suffix, or open(path, width, height [, type = 7]
// [, offset = 0] [, swapBytes = 0]) for raw binary pixels, sizes checked
// against the file before it is read.
int Open(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 6, "openimage");
    if (args[0].Type() != kScriptString)
        BuiltinError(QStringLiteral("openimage must be called with a string"));
    const QString path = ScriptFilePath(BuiltinString(args, 0, "openimage"));
    if (!QFileInfo(path).isFile())
        BuiltinError(QStringLiteral("The file %1 was not found").arg(path));
    if (args.Count() <= 2) {
        if (!IsOpenableSuffix(path))
            BuiltinError(QStringLiteral("Cannot read the image %1: invalid image file extension").arg(path));
        TImage* opened = OpenImageFile(path);
        if (!opened)
            BuiltinError(QStringLiteral("The file %1 could not be read").arg(path));
        TImage* copy = CopyScriptImage(*opened);
        DeleteOpenedImage(opened);
        return BuiltinReturnImage(copy);
    }
    const int width = BuiltinIntInRange(args, 1, 1, 1 << 20, "openimage", "the width");
    const int height = BuiltinIntInRange(args, 2, 1, 1 << 20, "openimage", "the height");
    const int type = args.Count() > 3 ? BuiltinIntInRange(args, 3, 1, 10, "openimage", "the data type") : 7;
    const int offset = args.Count() > 4 ? BuiltinIntInRange(args, 4, 0, 1 << 30, "openimage", "the offset") : 0;
    const bool swap = args.Count() > 5 && BuiltinNumber(args, 5) != 0.0f;
    BuiltinCheckImageSize(call, width, height, "openimage");
    const qint64 needed = qint64(offset) + qint64(width) * height * PixelTypeBytes(type);
    if (QFileInfo(path).size() < needed)
        BuiltinError(QStringLiteral("The file %1 could not be read: it holds %2 bytes, %3 are needed")
                         .arg(path)
                         .arg(QFileInfo(path).size())
                         .arg(needed));
    std::unique_ptr<TImage> image =
        TImage::FromRawFile(path, width, height, PixelDataType(type), offset, swap);
    if (!image || !image->HasPixels())
        BuiltinError(QStringLiteral("The file %1 could not be read").arg(path));
    return BuiltinReturnImage(image.release());
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"open", Open},
    {"pathextractbasename", PathExtractBaseName},
    {"getdirectory", GetDirectory},
};

} // namespace ScriptBuiltinsFilesRows

ScriptBuiltinFamily ScriptBuiltinsFiles() { return ScriptBuiltinsFilesRows::kRows; }
