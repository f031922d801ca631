#include "microscope/FocusTransformBuffer.h"

#include <new>

#include "image/ArrayMemory.h"

TFocusTransformBuffer::~TFocusTransformBuffer()
{
    Release();
}

bool TFocusTransformBuffer::Allocate(std::size_t floats)
{
    // The old block goes back first, so its contents are lost even when the new allocation fails.
    Release();
    if (floats == 0)
        return false;
    try {
        fData = AllocateFloats(floats);
    } catch (const std::bad_alloc&) {
        fData = nullptr;
    }
    fSize = fData ? floats : 0;
    return fData != nullptr;
}

void TFocusTransformBuffer::Release()
{
    // Freeing needs the size of the allocation, so fSize is cleared only afterwards.
    if (fData)
        FreeFloats(fData, fSize);
    fData = nullptr;
    fSize = 0;
}
