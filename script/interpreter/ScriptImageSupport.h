#pragma once
// What the image, volume and stack members share: guards, the level reset,
// the refresh of a shown image, sizes checked before anything is allocated.
#include <QString>
#include <cstdint>

#include "script/interpreter/ScriptMembers.h"

class TArray;
class TImage;
class TScriptVariable;

// Throws the script text "Operation not allowed on 1-D Images" for a one-row image.
void RequireNot1D(const TImage* image);
// Statistics unknown, contrast 1, brightness 0.5.
void ResetImageLevels(TImage* image);
// A shown image's display rebuilt and its window redrawn; a graph window
// plots it again, its shown ranges fitted to the data when resetGraphRanges
// is set. Nothing without a window.
void RedrawShownImage(TImage* image, bool resetGraphRanges = true);
// The image marked modified, then redrawn as above.
void RefreshScriptImage(TImage* image, bool resetGraphRanges = true);
// The display rebuilt from the pixel data and the window redrawn from its
// image (a surface view takes the image's colour table again); an image in
// no window only gets its display rebuilt.
void RefreshShownImage(TImage* image);
// After a change of size: refreshed as above, and its window fits itself to
// the new size.
void RefreshResizedScriptImage(TImage* image);
// The image's window gives way to one of the display type showing an
// unmodified copy under the same tag number ("A3" gives 3). The image stays
// with the record, shown nowhere: a record that referred to the window's
// image (a tag) now keeps it.
void ReshowInDisplayType(TImage* image, int type, TScriptVariable& record);
// Bilinear value at (x, y) within the array (display order for spectra).
float ReadInterpolatedReal(const TArray& array, float x, float y);
// Shows a new image in a window of its own; without windows it is deleted.
void ShowOrDelete(TImage* image);
std::int16_t ClampToShort(int value);
// Run-time error for a size that is not positive or too large to allocate.
void RequireScriptImageSize(std::int64_t width, std::int64_t height);
void RequireScriptVolumeSize(std::int64_t nx, std::int64_t ny, std::int64_t nz);
// img.save([name [, type]]): asks before replacing a file (no display: refuses).
void SaveScriptImage(TImage* image, const TScriptArguments& args);
// Peak-list and lattice members of an image: hPkL, hLat, gPkL, gLat, adPk.
void CallImagePeakMember(std::uint32_t code, TImage* image, const TScriptArguments& args, TScriptVariable& result);
// True when the path does not exist yet or the user agrees to replace it
// (no display: false, with an alert naming the file).
bool ScriptMayReplaceFile(const QString& path);

// The palette a text names: 1 black body ("lava", "blackbody"), 2 rainbow,
// else 0 grey scale ("gray" or no name); letter case ignored.
int ScriptPaletteOfText(const QString& text);
// Palette 0 grey scale, 1 black body, 2 rainbow; any other number changes nothing.
void ApplyScriptPalette(TImage* image, int palette);
// The display type a text names: the first of "Raster", "Surface", "RGB",
// "Line", "Table", "Argand", "Complex" it contains (1 to 7), else 1.
int ScriptDisplayTypeOfText(const QString& text);
