/*
 * Decides who frees what a reader has read: the reader until something is taken, the caller
 * afterwards. Both Keep forms record the image and its stack together, so the destructor can
 * delete the stack alone when there is one.
 */
#include "fileformats/open/TImageFileReaderObject.h"

#include "image/TImage.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

TImageFileReaderObject::~TImageFileReaderObject()
{
    if (fTaken)
        return;
    if (fStack)
        delete fStack;  // its images go with it
    else
        delete fImage;
}

TImage* TImageFileReaderObject::TakeImage()
{
    fTaken = true;
    return fImage;
}

TImageStack* TImageFileReaderObject::TakeStack()
{
    fTaken = true;
    return fStack;
}

void TImageFileReaderObject::Keep(TImage* image)
{
    fImage = image;
    fStack = image ? image->GetOwningStack() : nullptr;
}

void TImageFileReaderObject::Keep(TImageStack* stack)
{
    fStack = stack;
    fImage = nullptr;
    if (stack) {
        // Falls back on frame 0 when no image of the stack is current.
        fImage = stack->GetCurrentImage();
        if (!fImage)
            fImage = stack->GetImage(0);
    }
}
