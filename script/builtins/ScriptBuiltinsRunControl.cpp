// Run control and dialogs: the log window, delays and events, leaving the
// script, questions through the interpreter's dialog hooks (headless they
// take their second answer), and queries of the machine and memory.
#include "core/Alerts.h"
#include "core/StopFlag.h"
#include "core/numerics/ScriptError.h"
#include "core/platform/ProcessorCount.h"
#include "image/ArrayMemory.h"
#include "image/ImageCounters.h"
#include "script/builtins/ScriptBuiltinFamilies.h"
#include "script/builtins/ScriptBuiltinSupport.h"
#include "script/interpreter/ScriptDialogs.h"
#include "script/interpreter/ScriptErrors.h"
#include "script/interpreter/TScriptVariable.h"
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QThread>
#include <cmath>

namespace ScriptBuiltinsRunControlRows {

// A delay longer than this is refused rather than left to hang the program.
constexpr double kLongestDelaySixtieths = 60.0 * 60 * 10; // ten minutes

int OpenLogWindow(TScriptBuiltinCall& call)
{
    BuiltinArguments(call, 0, 0, "OpenLogWindow()");
    ShowLog();
    return BuiltinReturnNumber(1);
}

int Delay(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "Delay(number sixtiethOfSeconds)");
    // Fractions are cut off, so 0.9 waits not at all.
    const double n = std::trunc(double(BuiltinNumber(args, 0)));
    // Written as a negated range so that NaN, for which every comparison is false, is refused too.
    // The upper limit comes to 36000 sixtieths.
    if (!(n >= 0 && n <= kLongestDelaySixtieths))
        BuiltinError(QStringLiteral("Delay: the time must be between 0 and %1 sixtieths of a second").arg(kLongestDelaySixtieths));
    // Multiplying before dividing keeps the precision: 90 sixtieths give 90000 / 60 = 1500 ms,
    // whereas 1000 / 60 taken first would give 90 * 16 = 1440.
    const qint64 milliseconds = qint64(n) * 1000 / 60;
    // The wait is cut into sleeps of at most 10 ms, so the stop flag is looked at often even
    // during a long delay.
    QElapsedTimer timer;
    timer.start();
    // A stop request ends the wait; the run stops before its next statement.
    while (timer.elapsed() < milliseconds && !gStopCalculation)
        QThread::msleep(std::min<qint64>(10, milliseconds - timer.elapsed() + 1));
    return 0;
}

int DoEvents(TScriptBuiltinCall& call)
{
    BuiltinArguments(call, 0, 0, "DoEvents()");
    ProcessEvents();
    return 0;
}

int Exit(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    // A number is logged as an exit code without decimals, 2.6 as 3, and a string is logged as it
    // is. With any other argument, or none, the script ends without a message.
    if (args.Count() == 1 && IsScalarType(args[0].Type()))
        AppendToLog(QStringLiteral("\n ----- Script exited with exit code %1 -----\n")
                        .arg(QString::number(double(GetNumberArgument(args[0])), 'f', 0)));
    else if (args.Count() == 1 && args[0].Type() == kScriptString)
        AppendToLog(BuiltinString(args, 0, "Exit"));
    // Reached on every path. The function has no return statement, so it relies on AbortScript not
    // coming back.
    AbortScript();
}

QString DialogText(const TScriptArguments& args, const char* name)
{
    return BuiltinString(args, 0, name);
}

int OkDialog(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "OkDialog");
    ShowAlert(DialogText(args, "OkDialog"));
    return 0;
}

int ErrorDialog(TScriptBuiltinCall& call)
{
    TScriptArguments& args = call.Arguments(1);
    // Without an argument no dialog appears, and this is not an error.
    if (args.Count() == 0)
        return 0;
    const double n = std::trunc(double(BuiltinFiniteNumber(args, 0, "ErrorDialog", "the error code")));
    // Converting a double outside the 64-bit range is undefined, so values from 9.0e18 upwards in
    // size, just under the limit of about 9.22e18, are replaced by 0.
    const qint64 whole = std::fabs(n) < 9.0e18 ? qint64(n) : 0;
    // Only the low 16 bits are shown, read as a signed number: 65535 appears as -1, 40000 as
    // -25536 and 70000 as 4464.
    ShowAlert(QStringLiteral("Error: %1").arg(int(std::int16_t(std::uint16_t(whole & 0xFFFF)))));
    return 0;
}

int OkCancelDialog(TScriptBuiltinCall& call)
{
    TScriptArguments& args = BuiltinArguments(call, 1, 1, "OkCancelDialog");
    // The first button gives the script 1 and the second gives 0.
    return BuiltinReturnNumber(AskTwoButtons(DialogText(args, "OkCancelDialog"), QStringLiteral("OK"),
                                             QStringLiteral("Cancel"))
                                   ? 1
                                   : 0);
}

int ContinueCancelDialog(TScriptBuiltinCall& call)
{
    // Called without a text, this returns quietly and asks nothing, whereas OkCancelDialog insists
    // on its one argument.
    TScriptArguments& args = call.Arguments(1);
    if (args.Count() == 0)
        return 0;
    // Continue and the plain Cancel, not the Stop of the run's own questions.
    return BuiltinReturnNumber(AskContinueOrCancel(DialogText(args, "ContinueCancelDialog")) ? 1 : 0);
}

int NumberCores(TScriptBuiltinCall& call)
{
    BuiltinArguments(call, 0, 0, "NumberCores()");
    return BuiltinReturnNumber(UsableThreadCount());
}

int ArrayMemoryBuiltin(TScriptBuiltinCall& call)
{
    BuiltinArguments(call, 0, 0, "arrayMemory()");
    return BuiltinReturnNumber(double(ArrayMemory()));
}

int ImageMemoryBuiltin(TScriptBuiltinCall& call)
{
    BuiltinArguments(call, 0, 0, "imageMemory()");
    return BuiltinReturnNumber(double(ImageMemory()));
}

int DateStamp(TScriptBuiltinCall& call)
{
    BuiltinArguments(call, 0, 0, "DateStamp()");
    // The clock is read once and both parts come from that reading, so a call at midnight cannot
    // pair the old date with the new time.
    const QDateTime now = QDateTime::currentDateTime();
    // The C locale keeps day and month names in English whatever the user's language, so scripts
    // can rely on the format.
    const QLocale c = QLocale::c();
    return BuiltinReturnString(QStringLiteral("%1 , %2").arg(c.toString(now.date(), QStringLiteral("ddd MMM d yyyy")),
                                                             c.toString(now.time(), QStringLiteral("HH:mm:ss"))));
}

// Keys are the script-side names in lower case; a new handler becomes part of the family only
// through a row here.
const ScriptBuiltinHandlerRow kRows[] = {
    {"openlogwindow", OpenLogWindow},
    {"delay", Delay},
    {"doevents", DoEvents},
    {"exit", Exit},
    {"okdialog", OkDialog},
    {"errordialog", ErrorDialog},
    {"okcanceldialog", OkCancelDialog},
    {"continuecanceldialog", ContinueCancelDialog},
    {"numbercores", NumberCores},
    {"arraymemory", ArrayMemoryBuiltin},
    {"imagememory", ImageMemoryBuiltin},
    {"datestamp", DateStamp},
};

} // namespace ScriptBuiltinsRunControlRows

ScriptBuiltinFamily ScriptBuiltinsRunControl() { return ScriptBuiltinsRunControlRows::kRows; }
