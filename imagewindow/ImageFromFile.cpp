#include "imagewindow/ImageFromFile.h"

#include "core/Alerts.h"
#include "image/TImage.h"
#include "imagewindow/ImageFileRead.h"

#include <QFileInfo>

std::unique_ptr<TImage> ImageFromFileContents(const TImageFileContents& c, QString& error)
{
    if (c.width <= 0 || c.height <= 0 || !c.pixels) {
        error = QStringLiteral("The file holds no image");
        return nullptr;
    }
    const bool complexType = c.pixelType == kPixelComplex32 || c.pixelType == kPixelComplex64;
    std::unique_ptr<TImage> image;
    if (complexType && c.complexLayout != 0) {
        // Half-plane transforms are unfolded to the full plane.
        image = std::make_unique<TImage>(c.width, c.height, kPixelFloat32);
        if (!image->HasPixels()) {
            error = QStringLiteral("Not enough memory for the image");
            return nullptr;
        }
        if (c.complexLayout == 1)
            image->SetPackedComplexData(c.pixels, c.pixelType);
        else
            image->SetPackedComplexDataFull(c.pixels, c.pixelType);
    } else {
        image = std::make_unique<TImage>(c.width, c.height, PixelDataType(c.pixelType), c.pixels);
    }
    if (!image->HasPixels()) {
        error = QStringLiteral("The pixels of the file could not be taken over");
        return nullptr;
    }
    if (image->IsComplex() && c.reciprocalSpace) {
        image->SetRealSpace(false);
        image->SetFourier(true);
    }
    if (c.xScale > 0.0 && c.yScale > 0.0)
        image->SetScale(float(c.xScale), float(c.yScale));
    image->SetCalibrationUnit(c.calibrationUnit);
    image->SetUnitTexts(c.xUnit, c.yUnit);
    image->SetFilePath(c.filePath);
    image->SetName(c.name.isEmpty() ? QFileInfo(c.filePath).completeBaseName() : c.name);
    image->SetFileKind(c.fileKind);
    image->SetSaveFormat(c.saveFormat);
    if (!c.palette.empty())
        image->SetPaletteColors(c.palette.data(), int(c.palette.size()));
    image->SetModified(false);
    return image;
}

std::unique_ptr<TImage> ReadImageFromFile(const QString& path, QString& error)
{
    TImageFileContents contents;
    if (!ReadImageFileContents(path, contents, error))
        return nullptr;
    return ImageFromFileContents(contents, error);
}

bool OpenImageFile(const QString& path)
{
    QString error;
    std::unique_ptr<TImage> image = ReadImageFromFile(path, error);
    if (!image) {
        QString text = QStringLiteral("Encountered an error reading the file ") + QFileInfo(path).fileName();
        if (!error.isEmpty())
            text += QStringLiteral(": ") + error;
        ShowAlert(text.left(255));
        return false;
    }
    TImage* shown = image.release(); // the window owns it from here
    shown->Display();
    if (!shown->GetWindow()) {
        delete shown;
        ShowAlert((QStringLiteral("No window could be opened for the file ") + QFileInfo(path).fileName()).left(255));
        return false;
    }
    return true;
}
