/*
 * Opens a simulation result file either in a window or as an image handed to the caller. Both
 * entry points go through ReadResultPictures, which turns each item into a calibrated image and
 * fills either the single image or the stack. When the reader finds no result header, the
 * headerless flag sends the path on to the general image reader instead of reporting an error.
 */
#include "simulation/windows/SimulationResultOpener.h"

#include "core/Alerts.h"
#include "image/TImage.h"
#include "imagewindow/ImageFromFile.h"
#include "simulation/engine/SimulationResultFile.h"
#include "stack/TImageStack.h"
#include "stack/TStackCopyImage.h"
#include "stack/TStackImage.h"

#include <QFileInfo>

#include <memory>

namespace SimulationResultOpenerHelpers {

// One item calibrated as the header says: the cell edge over the samples in x
// and y and the cell angle (a short header has neither: 1 A and 90 degrees);
// rows run upwards in the cell.
std::unique_ptr<TImage> ResultItemImage(const TResultFileHeader& header, const TArray& item, const QString& name)
{
    const bool full = header.kind == TResultHeaderKind::kFull;
    // Edges and angle are used together or not at all, so one bad value in a full header also
    // gives 1 A pixels and 90 degrees. With a = 20 over 200 samples a pixel is 0.1 A wide.
    const bool cell = full && header.a > 0 && header.b > 0 && header.gamma > 0 && header.gamma < 180;
    auto image = std::make_unique<TImage>(item, cell ? header.gamma : 90.0f);
    if (cell)
        image->SetScale(header.a / float(header.width), header.b / float(header.height));
    else
        image->SetScale(1.0f, 1.0f);
    image->SetCalibrationUnit(1);
    image->UpdateUnitStrings();
    image->SetName(name);
    // Null here means the resampling failed; the caller reports it as a lack of memory.
    if (!image->AdjustSampling())
        return nullptr;
    image->FlipVertical();
    // Comes after the calibration and the flip, so preparing the image does not leave it marked as
    // changed.
    image->SetModified(false);
    return image;
}

// The file's items as one image or as a stack; false with the reader's
// message (`headerless` when the file holds no result header).
struct TResultPictures {
    std::unique_ptr<TImage> single;
    std::unique_ptr<TImageStack> stack;
};

// On success exactly one member of out is set: single for a file with one item, stack otherwise.
// Callers rely on this and test single alone.
bool ReadResultPictures(const QString& path, TResultPictures& out, bool& headerless, QString& error)
{
    TResultFileContents contents;
    headerless = false;
    if (!ReadResultFileItems(path, contents, error)) {
        // Tells a file of another kind from a result file that could not be read, which decides
        // whether the callers try the general reader.
        headerless = contents.header.kind == TResultHeaderKind::kNone;
        return false;
    }
    const QString name = QFileInfo(path).fileName();
    const QString noRoom = QStringLiteral("Not enough memory to show the file %1").arg(name);
    if (contents.items.size() == 1) {
        out.single = ResultItemImage(contents.header, contents.items.front(), name);
        if (!out.single)
            error = noRoom;
        return bool(out.single);
    }
    auto stack = std::make_unique<TImageStack>();
    for (const TArray& item : contents.items) {
        std::unique_ptr<TImage> image = ResultItemImage(contents.header, item, name);
        auto* frame = image ? new TStackImage(image.get(), stack.get()) : nullptr;
        // One failed item gives up the whole file. The frame, null or not accepted, is deleted
        // here, and the frames added before go with the local stack.
        if (!frame || !stack->Add(frame)) {
            delete frame;
            error = noRoom;
            return false;
        }
    }
    stack->SetName(name);
    stack->GetImage(0)->SetName(name);
    out.stack = std::move(stack);
    return true;
}

} // namespace SimulationResultOpenerHelpers

bool OpenSimulationResultFile(const QString& path)
{
    using namespace SimulationResultOpenerHelpers;
    TResultPictures pictures;
    bool headerless = false;
    QString error;
    if (!ReadResultPictures(path, pictures, headerless, error)) {
        // The general opener takes over completely, including the return value; the message of the
        // result reader is dropped.
        if (headerless)
            return OpenAndDisplayImageFile(path);
        ShowAlert(error);
        return false;
    }
    // Their windows own what they show.
    if (pictures.single)
        pictures.single.release()->Display();
    else
        pictures.stack.release()->Display();
    return true;
}

std::unique_ptr<TImage> OpenResultFileAsImage(const QString& path, QString& error)
{
    using namespace SimulationResultOpenerHelpers;
    error.clear();
    TResultPictures pictures;
    bool headerless = false;
    QString why;
    if (!ReadResultPictures(path, pictures, headerless, why)) {
        if (!headerless) {
            // An unreadable file returns null with error left empty, so callers must test the
            // pointer and not the message.
            if (QFileInfo(path).isReadable())
                error = QStringLiteral("Failed to read the file %1\n").arg(path) + why;
            return nullptr;
        }
        std::unique_ptr<TImage> image = ReadImageFromFile(path, why);
        if (image)
            image->SetModified(false);
        return image;
    }
    if (pictures.single)
        return std::move(pictures.single);
    // The stack moves into the returned image, which stands for its first item, index 0. It is
    // then named after the file and marked unmodified like a single result.
    auto first = std::make_unique<TStackCopyImage>(std::move(pictures.stack), 0);
    first->SetName(QFileInfo(path).fileName());
    first->SetModified(false);
    return first;
}
