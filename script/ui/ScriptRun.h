#pragma once
// How a script window hands its text to the interpreter, and what the window
// layer does around a run: the script folder is loaded first, and windows the
// user closes while the script runs (it may still use them) close after it.
#include <QString>

class TWindow;

// Loads the script folder when none is set yet.
void EnsureScriptFolder();
// Runs the text to its end, an error or Stop; messages are the interpreter's.
bool RunScriptOfWindow(const QString& text);
// Whether a close of the window waits for the running script (and is noted).
bool PutOffCloseDuringRun(TWindow* window);
// Closes the windows whose close waited for the run.
void CloseWindowsPutOffDuringRun();
