#include "simulation/windows/SimulationResultOpener.h"

#include "core/Alerts.h"
#include "image/TImage.h"
#include "imagewindow/ImageFromFile.h"
#include "simulation/engine/SimulationResultFile.h"
#include "stack/TImageStack.h"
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
    const bool cell = full && header.a > 0 && header.b > 0 && header.gamma > 0 && header.gamma < 180;
    auto image = std::make_unique<TImage>(item, cell ? header.gamma : 90.0f);
    if (cell)
        image->SetScale(header.a / float(header.width), header.b / float(header.height));
    else
        image->SetScale(1.0f, 1.0f);
    image->SetCalibrationUnit(1);
    image->UpdateUnitStrings();
    image->SetName(name);
    if (!image->AdjustSampling())
        return nullptr;
    image->FlipVertical();
    image->SetModified(false);
    return image;
}

} // namespace SimulationResultOpenerHelpers

bool OpenSimulationResultFile(const QString& path)
{
    using namespace SimulationResultOpenerHelpers;
    TResultFileContents contents;
    QString error;
    if (!ReadResultFileItems(path, contents, error)) {
        if (contents.header.kind == TResultHeaderKind::kNone)
            return OpenAndDisplayImageFile(path);
        ShowAlert(error);
        return false;
    }
    const QString name = QFileInfo(path).fileName();
    const QString noRoom = QStringLiteral("Not enough memory to show the file %1").arg(name);
    if (contents.items.size() == 1) {
        std::unique_ptr<TImage> image = ResultItemImage(contents.header, contents.items.front(), name);
        if (!image) {
            ShowAlert(noRoom);
            return false;
        }
        image.release()->Display();  // its window owns it
        return true;
    }
    auto stack = std::make_unique<TImageStack>();
    for (const TArray& item : contents.items) {
        std::unique_ptr<TImage> image = ResultItemImage(contents.header, item, name);
        auto* frame = image ? new TStackImage(image.get(), stack.get()) : nullptr;
        if (!frame || !stack->Add(frame)) {
            delete frame;
            ShowAlert(noRoom);
            return false;
        }
    }
    stack->SetName(name);
    stack->GetImage(0)->SetName(name);
    stack.release()->Display();  // its window owns it
    return true;
}
