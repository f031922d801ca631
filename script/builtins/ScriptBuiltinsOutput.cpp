#include "core/Alerts.h"
#include "core/numerics/Matrix.h"
#include "core/numerics/ScriptError.h"
#include "core/numerics/TString.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "core/Rounding.h"
#include "script/interpreter/TScriptVariable.h"
#include <QElapsedTimer>
#include <cmath>
#include <optional>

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

// The script timer: one for the whole program, absent until the first
// startTimer and again after stopTimer.
std::optional<QElapsedTimer>& ScriptTimer()
{
    static std::optional<QElapsedTimer> timer;
    return timer;
}

int StartTimer(TScriptBuiltinCall& call)
{
    call.Arguments(1);
    ScriptTimer().emplace();
    ScriptTimer()->start();
    return 0;
}

// Milliseconds since startTimer; the timer is gone afterwards.
int StopTimer(TScriptBuiltinCall& call)
{
    call.Arguments(1);
    if (!ScriptTimer())
        BuiltinError(QStringLiteral("stopTimer: no timer is running (call startTimer() first)"));
    const qint64 elapsed = ScriptTimer()->elapsed();
    ScriptTimer().reset();
    return BuiltinReturnInt(int(std::min<qint64>(elapsed, 2147483647)));
}

// Stops the script with the text, or "Code: n" for a number; not caught by
// a try block. An empty text stops without a message; a value of any other
// kind (an image, say) does nothing and gives no value.
int Throw(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() != 1)
        BuiltinError(QStringLiteral("Error"));
    const TScriptVariable& v = args[0];
    if (v.Type() == kScriptString)
        BuiltinError(BuiltinString(args, 0, "Throw").left(255));
    if (IsScalarType(v.Type()))
        BuiltinError(QStringLiteral("Code: %1").arg(RoundFloatToInt(GetNumberArgument(v))));
    return 0;
}

int CreateVector(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "Vector(int length)");
    if (!IsScalarType(args[0].Type()))
        BuiltinError(QStringLiteral("The dimensions must be a number"));
    const float n = std::trunc(GetNumberArgument(args[0]));
    if (!(n >= 0.0f))
        BuiltinError(QStringLiteral("createVector: the number of entries must not be negative"));
    BuiltinCheckImageSize(call, std::max(1.0f, n), 1, "createVector");
    ScriptResult().AdoptVector(new TDataVector(int(n)));
    return 1;
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"print", Print},           {"result", Result}, {"starttimer", StartTimer},
    {"stoptimer", StopTimer},   {"throw", Throw},   {"createvector", CreateVector},
};

} // namespace ScriptBuiltinsOutputRows

ScriptBuiltinFamily ScriptBuiltinsOutput() { return ScriptBuiltinsOutputRows::kRows; }
