// A running script and the person at the keyboard: the progress window, the
// keys held down, a number typed in, the log, the machine's address.
#include "core/Alerts.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/builtins/ScriptBuiltinWindowSupport.h"
#include "script/interpreter/ScriptWindowServices.h"
#include "script/interpreter/TScriptVariable.h"
#include <QGuiApplication>
#include <QNetworkInterface>

namespace ScriptBuiltinsInteractionRows {

// Answers script calls that involve the user or the machine. A handler checks its arguments, then
// calls a hook from ScriptWindowServices(), asks Qt for the modifier keys, or writes to the log. A
// hook may be unset, so it is tested before use; without it the call does nothing or answers 0.
// Handlers with an answer pass it through BuiltinReturnNumber, the others return 0. kRows ties the
// lower-case script names to the handlers.
int OpenAndSetProgressWindow(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() != 3)
        BuiltinError(QStringLiteral("Wrong number of arguments to OpenAndSetProgressWindow(string,string,string)"));
    const QString title = BuiltinString(args, 0, "OpenAndSetProgressWindow");
    // These two texts are read and their values dropped; the hook receives the title alone.
    BuiltinString(args, 1, "OpenAndSetProgressWindow");
    BuiltinString(args, 2, "OpenAndSetProgressWindow");
    // A title of 300 characters loses its last 45 here.
    if (ScriptWindowServices().openProgress)
        ScriptWindowServices().openProgress(title.left(255));
    return 0;
}

int CloseProgressWindow(TScriptBuiltinCall& call)
{
    call.Arguments(0);
    if (ScriptWindowServices().closeProgress)
        ScriptWindowServices().closeProgress();
    return 0;
}

// Modifier keys as the window system reports them now; without an
// interface nothing is held down.
bool ModifierDown(Qt::KeyboardModifier modifier)
{
    // The cast gives null when there is no application object or it has no GUI, and the && then
    // skips the query. queryKeyboardModifiers asks for the present state; keyboardModifiers would
    // give the state at the last event handled, which can lag while a script runs.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
           && (QGuiApplication::queryKeyboardModifiers() & modifier);
}

// The command key is Control here (Meta on the desktops that map it so).
int CommandDown(TScriptBuiltinCall& call)
{
    call.Arguments(0);
    return BuiltinReturnNumber(ModifierDown(Qt::ControlModifier) ? 1 : 0);
}

int OptionDown(TScriptBuiltinCall& call)
{
    call.Arguments(0);
    return BuiltinReturnNumber(ModifierDown(Qt::AltModifier) ? 1 : 0);
}

int ShiftDown(TScriptBuiltinCall& call)
{
    call.Arguments(0);
    return BuiltinReturnNumber(ModifierDown(Qt::ShiftModifier) ? 1 : 0);
}

int SpaceDown(TScriptBuiltinCall& call)
{
    call.Arguments(0);
    const auto& services = ScriptWindowServices();
    // Space is not a Qt keyboard modifier, so ModifierDown cannot report it and a hook does.
    return BuiltinReturnNumber(services.spaceDown && services.spaceDown() ? 1 : 0);
}

int GetNumber(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(3);
    if (args.Count() != 2 && args.Count() != 3)
        BuiltinError(QStringLiteral("Wrong number of arguments to GetNumber"));
    const QString prompt = BuiltinString(args, 0, "GetNumber");
    const int last = args.Count() - 1;
    // A computed argument has no variable to write the answer to, so it is refused like a missing
    // one.
    TScriptVariable* variable = IsComputedArgument(args, last) ? nullptr : args.Variable(last);
    if (!variable)
        BuiltinError(QStringLiteral("The last argument to GetNumber must be a variable"));
    // With three arguments the middle one is offered as the start value. With two, the variable's
    // own number is: x holding 7 offers 7, and a non-scalar variable offers 0.
    const double initial = args.Count() == 3 ? double(BuiltinNumber(args, 1))
                           : IsScalarType(variable->Type()) ? double(BuiltinNumber(args, last))
                                                            : 0.0;
    double value = 0.0;
    const auto& services = ScriptWindowServices();
    // Returning before SetNumber leaves the variable as it was when no number was given.
    if (!services.askNumber || !services.askNumber(prompt, initial, &value))
        return BuiltinReturnNumber(0);
    // The double is narrowed to float, so 16777217 is stored as 16777216.
    variable->SetNumber(float(value));
    return BuiltinReturnNumber(1);
}

// One log line per network interface: its name and hardware address.
int GetMacAddress(TScriptBuiltinCall& call)
{
    call.Arguments(0);
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
        AppendToLog(QStringLiteral("Network Interface name: %1  MAC address: %2\n").arg(i.name(), i.hardwareAddress()));
    return 0;
}

int ClearLogWindow(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    // The count is tested first, so a call without arguments means false and argument 0 is not
    // read.
    const bool save = args.Count() == 1 && BuiltinFiniteNumber(args, 0, "ClearLogWindow", "the flag") != 0.0f;
    if (ScriptWindowServices().clearLog)
        ScriptWindowServices().clearLog(save);
    return 0;
}

const ScriptBuiltinHandlerRow kRows[] = {
    {"openandsetprogresswindow", OpenAndSetProgressWindow},
    {"closeprogresswindow", CloseProgressWindow},
    {"commanddown", CommandDown},
    {"optiondown", OptionDown},
    {"shiftdown", ShiftDown},
    {"spacedown", SpaceDown},
    {"getnumber", GetNumber},
    {"getmacaddress", GetMacAddress},
    {"clearlogwindow", ClearLogWindow},
};

} // namespace ScriptBuiltinsInteractionRows

ScriptBuiltinFamily ScriptBuiltinsInteraction() { return ScriptBuiltinsInteractionRows::kRows; }
