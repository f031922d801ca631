// Annular and Gaussian filters of the image window: a dialog asks the mask
// radius (sigma) in pixels or in 1/Angstrom, the filter runs on a copy of
// the image (or of a stack held in memory) and the result opens in a new
// window.
#include "imagewindow/TImageWindow.h"
#include "imagewindow/ImageCommandRows.h"
#include "imagewindow/ImageCommandFrame.h"

#include "core/ui/DialogRunner.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "imagewindow/dialogs/FourierMaskDialogs.h"
#include "stack/TImageStack.h"

#include <QAction>
#include <cstdint>

namespace image_mask_filters {

const TImageCommandRow kMaskFilterRows[] = {
    {'AHPF', "actionAnnular_High_Pass_Filter", &TImageWindow::doAnnularHighPassFilter, &TImageWindow::CanMaskFilter},
    {'ALPF', "actionAnnular_Low_Pass_Filter", &TImageWindow::doAnnularLowPassFilter, &TImageWindow::CanMaskFilter},
    {'GHPF', "actionGaussian_High_Pass_Filter", &TImageWindow::doGaussianHighPassFilter, &TImageWindow::CanMaskFilter},
    {'GLPF', "actionGaussian_Low_Pass_Filter", &TImageWindow::doGaussianLowPassFilter, &TImageWindow::CanMaskFilter},
};

// Reciprocal pixel size q of the image's calibration.
double Sampling(const TImage& image)
{
    const double xs = image.XScale();
    if (!image.IsRealSpace())
        return xs;
    const double length = double(image.Width()) * xs;
    return length > 0.0 ? 1.0 / length : 0.0;
}

// The mask's starting radius: an eighth of the width in pixels, or a
// quarter of the Nyquist frequency in 1/Angstrom.
float DefaultRadius(const TImage& image)
{
    const int w = image.Width();
    const double q = Sampling(image);
    switch (image.GetCalibrationUnit()) {
    case kUnitAngstrom: return float(w * 0.5 * q * 0.25);
    case kUnitNanometre: return float(w * 0.5 * q * 0.025);
    default: return float(w / 8);
    }
}

// Fills the dialog, runs it and gives the radius as the filter takes it.
bool AskMask(TImageWindow* window, TFourierMaskDialog* dialog, const char* title, float* radius)
{
    TImage* image = window->Image();
    dialog->setWindowTitle(QLatin1String(title));
    dialog->SetRadius(DefaultRadius(*image));
    const std::optional<QRect> region = CommandRegion(window->CurrentSelection(), *image);
    // The region's right() and bottom() are its exclusive edges.
    const int w = region ? region->right() - region->left() : image->Width();
    const int h = region ? region->bottom() - region->top() : image->Height();
    dialog->SetWidth(w / 2);
    dialog->SetHeight(h / 2);
    const int unit = image->GetCalibrationUnit();
    if (unit == kUnitPixels)
        dialog->SetUnitLabel("Pixels");
    else if (unit == kUnitAngstrom || unit == kUnitNanometre)
        dialog->SetUnitLabel("1/Angstrom");
    if (RunModalDialog(dialog) != QDialog::Accepted)
        return false;
    *radius = dialog->GetRadius();
    // The filters step pixel-calibrated frequencies by 10 / (width x scale)
    // (a radius of 10 reaches the frequency index of the width), so r
    // frequency pixels are 10 r q, not r q, which cut at r / 10.
    if (unit == kUnitPixels)
        *radius = float(*radius * 10.0 * Sampling(*image));
    return true;
}

void RunMaskFilter(TImageWindow* window, const QString& prefix, std::function<void(TImage&)> onImage,
                   std::function<void(TImageStack&)> onStack)
{
    TImageCommand command;
    command.prefix = prefix;
    command.onImage = std::move(onImage);
    command.onStack = std::move(onStack);
    RunImageCommand(window->Image(), window->CurrentSelection(), window, command);
}

void Annular(TImageWindow* window, bool high)
{
    TAnnularMaskDialog dialog(window);
    float r = 0.0f;
    if (!AskMask(window, &dialog, high ? "Annular High Pass Filter" : "Annular Low Pass Filter", &r))
        return;
    const auto edge = std::int16_t(dialog.UseSoftEdge() ? int(dialog.GetEdgeWidth()) : 0);
    if (high)
        RunMaskFilter(window, QStringLiteral("Annular High Pass Filtered "),
                      [r, edge](TImage& i) { i.AnnularHighPassFilter(r, edge, false); },
                      [r, edge](TImageStack& s) { s.AnnularHighPassFilter(r, edge, false); });
    else
        RunMaskFilter(window, QStringLiteral("Annular Low Pass Filtered "),
                      [r, edge](TImage& i) { i.AnnularLowPassFilter(r, edge); },
                      [r, edge](TImageStack& s) { s.AnnularLowPassFilter(r, edge); });
}

void Gaussian(TImageWindow* window, bool high)
{
    TGaussianMaskDialog dialog(window);
    float sigma = 0.0f;
    if (!AskMask(window, &dialog, high ? "Gaussian High Pass Filter" : "Gaussian Low Pass Filter", &sigma))
        return;
    if (high)
        RunMaskFilter(window, QStringLiteral("Gaussian High Pass Filtered "),
                      [sigma](TImage& i) { i.GaussianHighPassFilter(sigma, false); },
                      [sigma](TImageStack& s) { s.GaussianHighPassFilter(sigma, false); });
    else
        RunMaskFilter(window, QStringLiteral("Gaussian Low Pass Filtered "),
                      [sigma](TImage& i) { i.GaussianLowPassFilter(sigma); },
                      [sigma](TImageStack& s) { s.GaussianLowPassFilter(sigma); });
}

} // namespace image_mask_filters

bool TImageWindow::CanMaskFilter() const
{
    return fImage && fImage->HasPixels() && !IsSectionImage() && fImage->IsRealSpace() && HasSquareRegion();
}

void TImageWindow::ConnectMaskFilterCommands()
{
    ConnectCommandRows(image_mask_filters::kMaskFilterRows);
}

bool TImageWindow::MaskFilterCommandStatus(std::uint32_t code, bool* enabled)
{
    return CommandRowStatus(image_mask_filters::kMaskFilterRows, code, enabled);
}

void TImageWindow::RefreshMaskFilterMenuItems()
{
    for (const TImageCommandRow& r : image_mask_filters::kMaskFilterRows)
        MaskFilterCommandStatus(r.code, nullptr);
}

bool TImageWindow::RunMaskFilterCommand(int code)
{
    return RunCommandRow(image_mask_filters::kMaskFilterRows, code);
}

void TImageWindow::doAnnularHighPassFilter() { if (CanMaskFilter()) image_mask_filters::Annular(this, true); }
void TImageWindow::doAnnularLowPassFilter() { if (CanMaskFilter()) image_mask_filters::Annular(this, false); }
void TImageWindow::doGaussianHighPassFilter() { if (CanMaskFilter()) image_mask_filters::Gaussian(this, true); }
void TImageWindow::doGaussianLowPassFilter() { if (CanMaskFilter()) image_mask_filters::Gaussian(this, false); }
