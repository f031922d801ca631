#pragma once
// A script exception carrying a message: the "thrown text" of the script
// language. A script try/catch block catches it (unlike TScriptRuntimeError,
// which always ends the run); uncaught, the run entry shows the text and
// ends the run.
#include <QString>
#include <stdexcept>

class TScriptException : public std::runtime_error {
public:
    explicit TScriptException(const QString& message);
    const QString& Message() const { return fMessage; }

private:
    QString fMessage;
};

[[noreturn]] void ThrowScriptText(const QString& message);

// Where the running script is, for messages that quote the current line. The
// interpreter installs it for the length of a run; without one, line 0 and an
// empty text are reported.
using TScriptLineSource = void (*)(int* lineNumber, QString* lineText);
void SetScriptLineSource(TScriptLineSource source);
void CurrentScriptLine(int* lineNumber, QString* lineText);
