/*
 * Turns image files into images, either quietly for a caller that takes ownership, or displayed in
 * a window with alerts. The install function registers the displaying form as the application's
 * opener.
 */
#include "imagewindow/ImageFromFile.h"

#include "core/Alerts.h"
#include "fileformats/ui/THDFFileInspectorWindow.h"
#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/open/OpenImageFile.h"
#include "fileformats/open/ReadImageFileData.h"
#include "fileformats/save/ImageWriters.h"
#include "app/window/DocumentOpeners.h"
#include "fileformats/ui/FileFormatWindowSeams.h"
#include "image/TImage.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

#include <QFileInfo>

std::unique_ptr<TImage> ReadImageFromFile(const QString& path, QString& error)
{
    TImageFileData data;
    if (!ReadImageFileData(path, data, error))
        return nullptr;
    // Fills in the path when the reader left it blank, before the image is built from the data.
    if (data.filePath.isEmpty())
        data.filePath = path;
    data.depth = 1; // the first frame only
    return std::unique_ptr<TImage>(ImageFromFileData(data, error));
}

bool OpenAndDisplayImageFile(const QString& path)
{
    TImage* image = OpenImageFile(path);
    if (!image)
        return false;
    // An image that belongs to a stack is shown through the stack, not by itself.
    auto* stackImage = dynamic_cast<TStackImage*>(image);
    if (stackImage && stackImage->GetOwningStack())
        stackImage->GetOwningStack()->Display();
    else
        image->Display();
    // A missing window is the sign that display failed; the opened image is then deleted here,
    // since no window has taken it.
    if (!image->GetWindow()) {
        DeleteOpenedImage(image);
        ShowAlert((QStringLiteral("No window could be opened for the file ") + QFileInfo(path).fileName()).left(255));
        return false;
    }
    return true;
}

void InstallImageFileOpener()
{
    InstallImageFileWriters();
    InstallFileFormatWindowSeams();
    SetHDFInspectorOpener([](const QString& path) { ShowHDFFileInspector(path); });
    RegisterImageFileOpener([](const QString& path) { return OpenAndDisplayImageFile(path); });
}
