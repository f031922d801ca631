/*
 * Builds volumes from a volume or a stack and turns a failure into null: exceptions are caught,
 * and a volume built without voxels is deleted, so a non-null result has data and belongs to the
 * caller.
 */
#include "tomography/VolumeCopies.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"

namespace {

// The volume unless it came without voxels.
TImage3D* WithVoxels(TImage3D* volume)
{
    if (volume && (!volume->GetData() || !volume->GetData()->Data())) {
        delete volume;
        return nullptr;
    }
    return volume;
}

} // namespace

TImage3D* CopyVolume(const TImage3D& source)
{
    try {
        return WithVoxels(new TImage3D(source, static_cast<TIntBox*>(nullptr)));
    } catch (...) {
        return nullptr;
    }
}

TImage3D* VolumeFromStack(TImageStack* stack)
{
    if (!stack)
        return nullptr;
    try {
        return WithVoxels(new TImage3D(stack));
    } catch (...) {
        return nullptr;
    }
}
