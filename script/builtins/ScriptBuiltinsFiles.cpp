// File names and folders for scripts.
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/TScriptVariable.h"
#include <QDir>
#include <QFileInfo>

namespace ScriptBuiltinsFilesRows {

// The path without the suffix of its last part; a full stop inside a
// folder name is not a suffix ("/data/run.1/image" stays whole).
int PathExtractBaseName(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "PathExtractBaseName(String)");
    if (args[0].Type() != kScriptString)
        BuiltinError(QStringLiteral("Argument to PathExtractBaseName(String) is not a string"));
    const QString path = BuiltinString(args, 0, "PathExtractBaseName");
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return BuiltinReturnString(dot > slash ? path.left(dot) : path);
}

// The working folder, absolute: a script can use it to build paths.
int GetDirectory(TScriptBuiltinCall& call)
{
    BuiltinArguments(call, 0, 0, "GetDirectory()");
    return BuiltinReturnString(QDir::currentPath());
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"pathextractbasename", PathExtractBaseName},
    {"getdirectory", GetDirectory},
};

} // namespace ScriptBuiltinsFilesRows

ScriptBuiltinFamily ScriptBuiltinsFiles() { return ScriptBuiltinsFilesRows::kRows; }
