#include "core/Alerts.h"
#include "core/numerics/Matrix.h"
#include "core/numerics/ScriptError.h"
#include "core/numerics/TString.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/interpreter/TScriptVariable.h"

namespace ScriptBuiltinsOutputRows {

// Text of a value as print writes it (numbers by the script's number format).
QString PrintText(const TScriptVariable& value)
{
    TScriptVariable text(kScriptString);
    text = value;
    const TString* s = text.String();
    return s ? s->ToQString() : QString();
}

int PrintValue(TScriptBuiltinCall& call, bool newline, const char* usage)
{
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() != 1)
        ScriptRuntimeError(usage);
    const TScriptVariable& v = args[0];
    if (newline && v.Vector()) {
        v.Vector()->Print();
        return 0;
    }
    if (newline && v.Matrix()) {
        v.Matrix()->Print();
        return 0;
    }
    // One line of at most 255 characters; a backslash-n is a line break.
    QString text = PrintText(v).left(255);
    if (newline && text.size() < 255)
        text += QLatin1Char('\n');
    AppendToLog(text);
    return 0;
}

int Print(TScriptBuiltinCall& call) { return PrintValue(call, true, "Wrong number of arguments to Print(string)"); }

int Result(TScriptBuiltinCall& call) { return PrintValue(call, false, "Wrong number of arguments to Result(string)"); }

const ScriptBuiltinHandlerRow kRows[] = {{"print", Print}, {"result", Result}};

} // namespace ScriptBuiltinsOutputRows

ScriptBuiltinFamily ScriptBuiltinsOutput() { return ScriptBuiltinsOutputRows::kRows; }
