#pragma once
// The way headless code abandons the running script statement. By default the
// error is thrown as TScriptRuntimeError; the interpreter catches it, shows
// "Error: ... in line ..." and carries on at its error point.
#include <QString>
#include <stdexcept>

class TScriptRuntimeError : public std::runtime_error {
public:
    explicit TScriptRuntimeError(const QString& message);
    const QString& Message() const { return fMessage; }

private:
    QString fMessage;
};

// An installed handler runs first (it may throw or unwind in its own way); if it
// returns, the default exception is thrown anyway, so callers never resume.
using TScriptErrorHandler = void (*)(const QString& message);
void SetScriptRuntimeErrorHandler(TScriptErrorHandler handler);

[[noreturn]] void ScriptRuntimeError(const char* message);
[[noreturn]] void ScriptRuntimeError(const QString& message);

// Operations on a matrix without elements; reported like any other run-time error.
[[noreturn]] void ThrowMatrixNotDefined();
