#pragma once
// The run entry of the script language. The whole text is read first: a syntax
// error is shown with its line and column and nothing runs. Then the globals
// are declared and main runs. Errors are shown through ShowAlert:
//   "<message> in line N, column C " + line break + the line up to the error (syntax)
//   "Error: <message> in line N " + line break + the line up to the error (run time)
// A text thrown out of the script (an uncaught break, a built-in's message) is
// shown as it is. Line 1 is the first line of the text, with or without main().
//
// The stop flag (gStopCalculation) is read before every statement; pending
// events are processed at most every 20 ms through core's ProcessEvents seam.
// One run at a time: a run started while one is running is refused.
#include <QString>
#include <cstdint>
#include <functional>

class TScriptInterpreterState;

struct TScriptRunOptions {
    // Statements the run may execute before it is ended (-1: no limit).
    std::int64_t statementBudget = -1;
    // Largest image, volume, vector or array a declaration may make (elements).
    std::int64_t maxObjectElements = std::int64_t(1) << 28;
    // Called when main's body has ended normally, while its variables exist.
    std::function<void(TScriptInterpreterState&)> onMainEnd;
};

// True when main ended, the end statement ended the run, or a thrown text did;
// false on a syntax or run-time error, a stop request or an exhausted budget.
bool RunScript(const QString& text, const TScriptRunOptions& options = {});
bool IsScriptRunning();
// Asks the running script to stop before its next statement.
void RequestScriptStop();
