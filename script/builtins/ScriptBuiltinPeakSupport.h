#pragma once
// What the peak, lattice and fit built-ins share about the window showing an
// image: its kind, its selection as pixels, its peak list and lattice.
#include <cstdint>

#include "core/ValueTypes.h"
#include <QString>

class TImage;
class TLattice;
class TObjectHost;
class TPeakList;

inline constexpr std::uint32_t kScriptImageWindowKind = 'iwnd';
inline constexpr std::uint32_t kScriptGraphWindowKind = 'igrf';

// The window's current selection rectangle and its pixels (sides rounded
// half away from zero); false without a window or a selection.
bool WindowSelection(TObjectHost* window, TDoubleRect* selection, TIntRect* pixels);
// The first peak list / lattice of the window showing the image, or null.
TPeakList* WindowPeakList(const TImage* image);
TLattice* WindowLattice(const TImage* image);
// The list becomes the window's peak list: the window's first list is
// removed and destroyed, the window adopts the new one, and the image is
// redrawn. Takes ownership of list.
void PutPeakListInWindow(TImage* image, TPeakList* list);

class TScriptArguments;
// The image of argument i as the script's variable holds it, so that its
// window is found: a plain variable's own image, a computed value's copy
// (named "arg"). Null when the argument holds no image.
TImage* ArgumentImageInPlace(const TScriptArguments& args, int i);
// The name of argument i as messages give it: the variable's, or "arg".
QString ScriptArgumentName(const TScriptArguments& args, int i);
