#pragma once
// The MRC opener: one section becomes an image; several become a stack or a
// volume as the user chooses (files of half the physical memory or more
// always a stack).
#include <QString>

class TImage;

#include "stack/TMRCHeader.h" // GetMRCSectionCount

