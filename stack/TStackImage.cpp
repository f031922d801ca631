/*
 * Ties an ordinary image to the stack it belongs to through the owning-stack pointer, which may be
 * null. With a stack, the survey mode, palette and paging go through it, so a choice made on one
 * image reaches the others; without one, the image behaves as a plain image. The constructors
 * differ in where the pixels come from, and they set the kind and a name that shows a position
 * counted from 1.
 */
#include "stack/TStackImage.h"

#include <QKeyEvent>
#include <cstdio>

#include "core/Alerts.h"
#include "core/TObjectInfo.h"
#include "image/ImageSeams.h"
#include "image/TImageColorTable.h"
#include "stack/PagingKeys.h"
#include "stack/StackSeams.h"
#include "stack/TImageStack.h"

void TStackImage::SpreadPaletteToStack()
{
    TImageStack* stack = GetOwningStack();
    const TImageColorTable* table = GetColorTable();
    if (!stack || !table)
        return;
    // The images held; a stack kept in its file has only this one.
    for (int i = 0; TStackImage* image = stack->Get(i); ++i)
        if (image != this) {
            // Set on the other images directly; calling their SpreadPaletteToStack is not needed,
            // as this loop already visits the images held.
            image->SetColorTable(*table);
            image->SetPaletteKind(GetPaletteKind());
        }
}

// The position is the stack's current index, not a place looked up for this image: index 4 gives
// "ImageStack Position 5", and no stack gives position 1.
void TStackImage::NameForStack(TImageStack* stack)
{
    SetType(kStackImageKind);
    SetOwningStack(stack);
    char name[64];
    std::snprintf(name, sizeof name, "ImageStack Position %d", stack ? stack->GetCurrentIndex() + 1 : 1);
    CreateInfo(name);
}

TStackImage::TStackImage(int width, int height, const void* data, int dataType)
    : TImage(width, height, PixelDataType(dataType), data, 90.0f)
{
    fSurveyMode = kEntireImage;
    SetType(kStackImageKind);
    CreateInfo("StackImage");
}

TStackImage::TStackImage(int width, int height, int dataType) : TStackImage(width, height, nullptr, dataType) {}

TStackImage::TStackImage(TImageStack* stack, int width, int height, const void* data, int dataType)
    : TImage(width, height, PixelDataType(dataType), data, 90.0f)
{
    fSurveyMode = kEntireImage;
    NameForStack(stack);
}

TStackImage::TStackImage(TImageStack* stack, int width, int height, int dataType)
    : TStackImage(stack, width, height, nullptr, dataType)
{
}

TStackImage::TStackImage(const TArray* pixels, const QRect* region) : TImage(pixels, region)
{
    NameForStack(nullptr);
}

// The null region makes the base copy the whole source. Without a stack the info name is left
// empty, unlike the region constructor, which names its copy "ImageStack Position 1".
TStackImage::TStackImage(const TImage* source, TImageStack* stack) : TImage(*source, nullptr)
{
    SetType(kStackImageKind);
    SetOwningStack(stack);
    if (stack) {
        char name[64];
        std::snprintf(name, sizeof name, "ImageStack Position %d", stack->GetCurrentIndex() + 1);
        CreateInfo(name);
    } else {
        CreateInfo("");
    }
}

TStackImage::TStackImage(const TImage* source, const QRect* region) : TImage(*source, region)
{
    NameForStack(nullptr);
}

TStackImage& TStackImage::operator=(const TImage& source)
{
    if (this == &source)
        return *this;
    // Name and path are saved first, because the base assignment works on the whole image and may
    // replace them.
    const QString name = GetName();
    const QString path = GetFilePath();
    const bool hadFile = HasFile();
    TImage::operator=(source);
    SetType(kStackImageKind);
    const TObjectInfo* info = source.GetInfo();
    // The info record takes the source's info name, while the image's own name is put back below.
    CreateInfo(info ? info->GetName() : "Image");
    if (hadFile)
        fFilePath = path;
    fName = name;
    return *this;
}

void TStackImage::Display(TObjectHost* window, const TIntRect* rect)
{
    TImageStack* stack = GetOwningStack();
    if (!stack) {
        TImage::Display(window, rect);
        return;
    }
    // The stack's mode replaces the image's own before the base class displays it, so a mode
    // chosen on one frame holds when another is shown.
    fSurveyMode = stack->GetSurveyMode();
    TImage::Display(window, rect);
    // A stack that already has a window keeps it.
    if (!stack->GetWindow())
        stack->SetWindow(GetWindow());
    if (stack->IsFileBacked() && !stack->LargeFileWarningShown()) {
        ShowAlert("File is too large to hold in memory. Images will be loaded one by one from file. "
                  "Save individual Images if you make changes to any of them");
        // The flag lives in the stack, so paging to another image of it does not repeat the alert.
        stack->SetLargeFileWarningShown();
    }
}

void TStackImage::GetDescription(char* text)
{
    const QByteArray latin = GetName().toLatin1();
    if (TImageStack* stack = GetOwningStack())
        std::snprintf(text, 256, "ImageStack Position %d\n%s\nWidth=%d, Height=%d\nDepth=%d",
                      stack->GetCurrentIndex() + 1, latin.constData(), Width(), Height(), stack->GetCount());
    else
        std::snprintf(text, 256, "ImageStack Position 1\n%s\nWidth=%d, Height=%d\nDepth=1", latin.constData(),
                      Width(), Height());
}

void TStackImage::SetSurveyMode(int mode)
{
    // Display reads the mode back from the stack, so a mode set on the image alone would be lost
    // at the next display.
    TImage::SetSurveyMode(mode);
    if (TImageStack* stack = GetOwningStack())
        stack->SetSurveyMode(mode);
}

bool TStackImage::ContextMenu(QContextMenuEvent* event)
{
    if (fContextMenuCallback)
        return fContextMenuCallback(this, event);
    if (!fWindow)
        return false;
    const TStackMenuHandlers& h = StackMenuHandlers();
    return h.stackImageMenu && h.stackImageMenu(this, event);
}

bool TStackImage::KeyDown(QKeyEvent* event)
{
    // An installed callback takes the key completely: neither selection nor paging sees it,
    // whatever it returns.
    if (fKeyCallback)
        return fKeyCallback(this, event);
    if (HandleSelectionKey(*this, event))
        return true;
    const int step = PagingStep(event->key());
    TImageStack* stack = GetOwningStack();
    if (step == 0 || !stack || stack->GetCount() <= 0)
        return false;
    // Paging wraps: in a stack of 5, a step of 1 from index 4 leads to index 0. From here the
    // image on show may be another one than this, so the windows below are given the stack's
    // current image.
    stack->SetCurrentImage(PagedIndex(stack->GetCurrentIndex(), step, stack->GetCount()));
    // The control and information windows follow the image now shown.
    if (TImage* shown = stack->GetCurrentImage()) {
        if (StackMenuHandlers().showInfo)
            StackMenuHandlers().showInfo(shown);
        if (ImageWindowHooks().updateControlWindow)
            ImageWindowHooks().updateControlWindow(shown, true);
    }
    return true;
}
