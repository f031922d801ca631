// Commands of the image window that open the tomography and 3D windows:
// Back Propagation Tomography of a wave or a volume and the threshold
// surface of a volume or stack.
#include "imagewindow/BackPropagationOpener.h"
#include "imagewindow/ImageCommandRows.h"
#include "imagewindow/TImageWindow.h"

#include "image/CalibrationUnit.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "stack/StackSeams.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

#include <QRect>
#include <cmath>
#include <memory>
#include <optional>

namespace image_tomography {

// Process-wide handlers that open the tomography windows. The commands test the handler they need
// against nullptr first, so an unset one only leaves its command disabled.
TBackPropagationOpener gOpener;

// Each row ties a command code and an action name to the method that runs it and the method that
// tells whether it may run. The four functions at the end of the file all walk this table, so a
// new row needs no other wiring here.
const TImageCommandRow kTomographyRows[] = {
    {'BprT', "actionBack_Propagation_Tomography", &TImageWindow::doBackPropagateTomography,
     &TImageWindow::CanBackPropagateTomography},
    {'thrV', "actionThreshold_Surface", &TImageWindow::doCommandThresholdVolume, &TImageWindow::CanThresholdVolume},
};

} // namespace image_tomography

void SetBackPropagationOpener(const TBackPropagationOpener& opener) { image_tomography::gOpener = opener; }
const TBackPropagationOpener& BackPropagationOpener() { return image_tomography::gOpener; }

bool TImageWindow::CanBackPropagateTomography() const
{
    if (!fImage || !fImage->HasPixels() || !fImage->IsRealSpace())
        return false;
    // Any other unit, such as one left by an unusual calibration, disables the command even for a
    // complex image.
    const int unit = fImage->GetCalibrationUnit();
    if (unit != kUnitPixels && unit != kUnitAngstrom && unit != kUnitNanometre)
        return false;
    if (IsSectionImage()) {
        // The volume route needs both the section's volume and its handler. It returns here, so a
        // section image is never offered as a wave, even when it is complex.
        auto* section = dynamic_cast<TSectionImage*>(fImage);
        return section && section->GetVolume() && image_tomography::gOpener.onVolume != nullptr;
    }
    return fImage->IsComplex() && image_tomography::gOpener.onWave != nullptr;
}

void TImageWindow::doBackPropagateTomography()
{
    // Everything below relies on this test: it ensures that fImage is set and that the handler of
    // the branch taken exists.
    if (!CanBackPropagateTomography())
        return;
    if (IsSectionImage()) {
        auto* section = dynamic_cast<TSectionImage*>(fImage);
        if (section && section->GetVolume())
            image_tomography::gOpener.onVolume(section->GetVolume());
        return;
    }
    // The part inside the selection, each side rounded half away from zero.
    const std::optional<QRect> region = CommandRegionOfImage();
    // No region means the whole image, an empty region means nothing is opened, and any other
    // region is cut out first.
    if (region) {
        if (region->isEmpty())
            return;
        const QRect r = *region;
        // The cut-out is destroyed at the end of this block, so onWave must not keep a reference
        // to it after returning.
        const auto part = std::make_unique<TImage>(*fImage, &r);
        if (part->HasPixels())
            image_tomography::gOpener.onWave(*part);
        return;
    }
    image_tomography::gOpener.onWave(*fImage);
}

bool TImageWindow::CanThresholdVolume() const
{
    if (!StackMenuHandlers().thresholdSurface || !fImage)
        return false;
    if (IsSectionImage()) {
        // A section shown anew (View As) may be a plain copy without its volume.
        auto* section = dynamic_cast<TSectionImage*>(fImage);
        return section && section->GetVolume() != nullptr;
    }
    // An empty stack has no surface to show, so at least one image is required.
    return IsStackImage() && fImage->GetOwningStack() && fImage->GetOwningStack()->GetCount() > 0;
}

void TImageWindow::doCommandThresholdVolume()
{
    if (!CanThresholdVolume())
        return;
    // Exactly one argument is set: the volume for a section image, the stack otherwise.
    if (IsSectionImage())
        StackMenuHandlers().thresholdSurface(dynamic_cast<TSectionImage*>(fImage)->GetVolume(), nullptr);  // checked above
    else
        StackMenuHandlers().thresholdSurface(nullptr, fImage->GetOwningStack());
}

void TImageWindow::ConnectTomographyCommands() { ConnectCommandRows(image_tomography::kTomographyRows); }

bool TImageWindow::TomographyCommandStatus(std::uint32_t code, bool* enabled)
{
    return CommandRowStatus(image_tomography::kTomographyRows, code, enabled);
}

void TImageWindow::RefreshTomographyMenuItems()
{
    // Asks each row's test again on this window, so the menu follows the image now shown.
    for (const TImageCommandRow& r : image_tomography::kTomographyRows)
        SetEnabled(r.action, (this->*(r.can))());
}

bool TImageWindow::RunTomographyCommand(int code) { return RunCommandRow(image_tomography::kTomographyRows, code); }
