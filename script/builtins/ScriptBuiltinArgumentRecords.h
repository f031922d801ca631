#pragma once
// Shared argument and result handling of the built-in families. Which record
// an argument stands for: built-ins that change their argument
// in place, or name it in a message, use the script variable it names, and
// the value itself when it was computed.
#include "image/TImage.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/ScriptMembers.h"
#include "script/interpreter/TScriptVariable.h"
#include <QString>

inline TScriptVariable& BuiltinArgumentRecord(const TScriptArguments& args, int i)
{
    return args.Variable(i) ? *args.Variable(i) : args[i];
}

inline QString BuiltinArgumentName(const TScriptArguments& args, int i)
{
    return BuiltinArgumentRecord(args, i).NameText();
}

// A new image as the result, its caches and display levels fresh; a result
// that could not be made stops the script naming the function.
inline int BuiltinReturnNewImage(TImage* image, const char* function)
{
    if (!image)
        BuiltinError(QStringLiteral("%1: the result could not be made").arg(QLatin1String(function)));
    BuiltinImageChanged(*image);
    return BuiltinReturnImage(image);
}
