/*
 * Resolves a built-in's argument to the record, image or window it should act on, and stops the
 * script when there is none. IsComputedArgument decides between the named variable and the
 * evaluated value; ShownArgument turns that decision into a record, and ShownImageOf turns the
 * record into the image on display. ExistingShownImage chains these for argument 0 and adds the
 * error messages. The alerted variants show a message box before stopping, where the others only
 * raise the script error.
 */
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/ScriptWindowServices.h"
#include "core/Alerts.h"
#include "core/numerics/NumericHelpers.h"
#include "core/numerics/ScriptError.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "image/TImage.h"
#include "overlays/selections/TSelection.h"
#include "peaks/PeakDisplayHooks.h"
#include "script/interpreter/ScriptDialogs.h"
#include "script/interpreter/ScriptMembers.h"
#include "script/interpreter/TScriptVariable.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"
#include <algorithm>
#include <cmath>

TScriptVariable& ShownArgument(const TScriptArguments& args, int i)
{
    // Dereferencing the variable needs no null check here, because IsComputedArgument answers true
    // when there is no variable.
    return IsComputedArgument(args, i) ? args[i] : *args.Variable(i);
}

bool IsComputedArgument(const TScriptArguments& args, int i)
{
    const TScriptVariable* named = args.Variable(i);
    // A differing name means evaluation produced something other than the variable itself; a
    // record named "arg" counts as computed even when a variable is found.
    return !named || args[i].NameText() != named->NameText() || named->NameText() == QLatin1String("arg");
}

QString ShownArgumentName(const TScriptArguments& args, int i) { return ShownArgument(args, i).NameText(); }

bool IsShownImageType(int type, bool volumesAndStacks)
{
    return IsImageType(type) || (volumesAndStacks && (IsVolumeType(type) || type == kScriptImageStack));
}

TImage* ShownImageOf(const TScriptVariable& record, bool volumesAndStacks)
{
    const int type = record.Type();
    if (!IsShownImageType(type, volumesAndStacks) || !record.HoldsValue())
        return nullptr;
    if (IsImageType(type))
        return record.Image();
    // A volume without an Image3D, and below a stack record without a stack, give null, so callers
    // must test the result.
    if (IsVolumeType(type))
        return record.Image3D() ? record.Image3D()->GetSectionImage() : nullptr;
    TImageStack* stack = record.ImageStack();
    return stack ? stack->GetCurrentImage() : nullptr;
}

TImage* ExistingShownImage(const TScriptArguments& args, const char* function, bool volumesAndStacks)
{
    TScriptVariable& record = ShownArgument(args, 0);
    if (!IsShownImageType(record.Type(), volumesAndStacks))
        BuiltinError(QStringLiteral("Argument %1 to %2 is not an image").arg(record.NameText(), QLatin1String(function)));
    TImage* image = ShownImageOf(record, volumesAndStacks);
    if (!image || !image->HasPixels())
        BuiltinError(QStringLiteral("The Image %1 does not exist").arg(record.NameText()));
    return image;
}

unsigned ShownWindowKind(const TImage* image)
{
    return image && image->GetWindow() ? PeakWindowKind(image->GetWindow()) : 0;
}

void AlertAndStop(const QString& text)
{
    ShowAlert(text);
    ScriptRuntimeError("Script Execution Error");
}

bool InsideShownSelection(const TImage* image, double x, double y)
{
    const TSelection* selection = ShownSelection(image);
    // Flooring puts -0.5 in pixel -1, where a plain cast would move it into pixel 0.
    return !selection || selection->ContainsPixel(SaturatingInt(std::floor(x)), SaturatingInt(std::floor(y)));
}

TImage* AlertedExistingImage(const TScriptArguments& args, int i, const char* missing)
{
    const TScriptVariable* named = args.Variable(i);
    TImage* image = IsImageType(args[i].Type()) ? args[i].Image() : nullptr;
    if (!image || !image->HasPixels())
        AlertAndStop(QString::fromLatin1(missing).arg(named ? named->NameText() : args[i].NameText()));
    return image;
}

TImage* BuiltinAlertedImage(const TScriptArguments& args, int i, const char* function)
{
    // The type comes from BuiltinArgumentType because the value of an empty image variable has no
    // type; such a variable must still reach the alert.
    if (IsImageType(BuiltinArgumentType(args, i)))
        return AlertedExistingImage(args, i);
    return BuiltinImage(args, i, function);
}
