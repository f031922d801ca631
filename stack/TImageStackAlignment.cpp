// Aligning the images of a stack to each other.
#include "stack/TImageStack.h"

#include "core/Alerts.h"
#include "image/TImage.h"
#include "stack/StackSeams.h"

bool TImageStack::AlignImages(int method, float cutoff, float focusStep)
{
    // A file-backed stack hands out one reusable image: nothing could be
    // aligned to anything, and nothing would be kept.
    if (fFileBacked) {
        ShowAlert(QStringLiteral("A stack that is kept in its file cannot be aligned"));
        return false;
    }
    std::vector<TImage*> images;
    for (int i = 0; i < GetCount(); ++i)
        if (TImage* image = GetImage(i))
            images.push_back(image);
    if (images.empty())
        return false;
    AlignStackImages(images, method, cutoff, focusStep, 0.0f);
    return true;
}

void TImageStack::AlignStack(int method, float cutoff, float focusStep, float voltage)
{
    Q_UNUSED(voltage);
    if (!AlignImages(method, cutoff, focusStep))
        return;
    AppendLineToLog("Idle");
    for (int i = 0; i < GetCount(); ++i)
        if (TImage* image = GetImage(i))
            image->RebuildDisplay(true);
}
