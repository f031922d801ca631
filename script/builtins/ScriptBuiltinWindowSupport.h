#pragma once
// Which image a display, graph or annotation built-in acts on. A plain
// variable argument names the variable's own image (changes and windows
// stay with it); anything computed is the value itself, named "arg".
#include "core/ValueTypes.h"
#include "script/interpreter/ScriptImageSupport.h"
#include <QString>

class TImage;
class TObjectHost;
class TScriptArguments;
class TScriptVariable;

// The record argument i stands for.
TScriptVariable& ShownArgument(const TScriptArguments& args, int i);
QString ShownArgumentName(const TScriptArguments& args, int i);
// True when argument i is a computed value rather than a variable.
bool IsComputedArgument(const TScriptArguments& args, int i);

// The image a record shows: its own (6, 7), a volume's section image (8, 9)
// when volumes are allowed, a stack's current image (17) when stacks are
// allowed; null for other types or an empty record.
TImage* ShownImageOf(const TScriptVariable& record, bool volumesAndStacks);
// Whether the record's type is one ShownImageOf accepts.
bool IsShownImageType(int type, bool volumesAndStacks);
// Argument 0's shown image, which must exist; otherwise the script stops
// naming the argument and `function`.
TImage* ExistingShownImage(const TScriptArguments& args, const char* function, bool volumesAndStacks);

// The window kind code of an image's window ('iwnd', 'igrf', ...); 0 without.
unsigned ShownWindowKind(const TImage* image);

// Shows the text as an alert, then stops the script with "Script Execution Error".
[[noreturn]] void AlertAndStop(const QString& text);

// Whether the point (image pixels) lies in the region of the window's
// selection, oval and polygon included; true without a selection.
bool InsideShownSelection(const TImage* image, double x, double y);

// The image an image argument (type 6 or 7, checked by the caller) holds;
// when it holds none, `missing` (%1: the argument's name) is shown as an
// alert before the script stops with "Script Execution Error".
TImage* AlertedExistingImage(const TScriptArguments& args, int i,
                             const char* missing = "The Image %1 does not exist");
// Argument i as an image: one that holds none stops as AlertedExistingImage
// does, any other type as BuiltinImage does.
TImage* BuiltinAlertedImage(const TScriptArguments& args, int i, const char* function);
