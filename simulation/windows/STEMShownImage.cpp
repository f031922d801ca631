/*
 * Builds the picture of a scan result in a fixed order: calibrate, oversample, repeat, then, for
 * area scans, resample to a rectangular and evenly sampled grid, with each of the slower steps
 * announced through the optional callback.
 */
#include "simulation/windows/STEMShownImage.h"

#include <algorithm>

#include "image/TImage.h"
#include "simulation/stemcbed/TSTEMResult.h"

std::unique_ptr<TImage> MakeSTEMShownImage(const TSTEMResultImage& shown, QString& error,
                                           const std::function<void(const char* text)>& step)
{
    auto say = [&step](const char* text) {
        if (step)
            step(text);
    };
    auto image = std::make_unique<TImage>(shown.array, shown.cellAngle);
    if (shown.width > 0 && shown.height > 0) {
        // Physical size per pixel of the array as it arrives, hence before oversampling: a width
        // of 20 over 100 pixels gives 0.2.
        image->SetScale(float(shown.width / shown.array.Width()), float(shown.height / shown.array.Height()));
        image->SetCalibrationUnit(shown.unit);
        image->UpdateUnitStrings();
    }
    if (shown.oversample > 1)
        image->Oversample(shown.oversample);
    say("Repeating the Image ...");
    // Counts of zero or less are raised to 1, so one cell remains.
    image->Repeat(std::max(1, shown.repeatX), std::max(1, shown.repeatY));
    if (shown.areaScan) {
        bool resampled = true;
        if (shown.adjustAngle) {
            say("Adjusting Image Angle...");
            resampled = image->AdjustAngle();
            if (resampled)
                say("Adjusting Image Sampling...");
        }
        // A failed angle step skips the sampling step; both failures share this message.
        if (!resampled || !image->AdjustSampling()) {
            error = QStringLiteral("The STEM image could not be resampled onto a rectangular grid");
            return nullptr;
        }
    }
    if (!shown.name.isEmpty())
        image->SetName(shown.name);
    return image;
}
