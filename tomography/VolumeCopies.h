#pragma once
// Volumes that a view or an analysis keeps for itself: copies made without
// throwing, null when memory does not allow them.
class TImage3D;
class TImageStack;

// A copy of the whole volume (its data and calibration), or null.
TImage3D* CopyVolume(const TImage3D& source);
// The stack's images as the sections of a new volume, or null (also for no stack).
TImage3D* VolumeFromStack(TImageStack* stack);
