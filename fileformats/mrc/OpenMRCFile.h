#pragma once
// The MRC opener: one section becomes an image; several become a stack or a
// volume as the user chooses (files of half the physical memory or more
// always a stack).
#include <QString>

class TImage;
class TImageStack;

// The sections of an MRC file (one or more) as an image stack, without the
// stack-or-volume question: for callers that need the file's images as a
// series. Null, with the reason shown, for a file that does not read.
TImageStack* OpenMRCFileAsStack(const QString& path);

#include "stack/TMRCHeader.h" // GetMRCSectionCount

