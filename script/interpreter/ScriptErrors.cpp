/*
 * Turns syntax error numbers into messages and throws the exceptions that stop a script. Both
 * constructors end in the one taking a message, which keeps the text for what() and for Message().
 */
#include "script/interpreter/ScriptErrors.h"
#include "core/numerics/ScriptError.h"

namespace {
// The position in this list is the error number, so its order must match TScriptSyntaxErrorNumber.
const char* const kScriptSyntaxErrorTable[kSyntaxErrorCount] = {
    "syntax error",
    "unbalanced parentheses",
    "no expression present",
    "equals sign expected",
    "not a variable",
    "parameter error",
    "semicolon expected",
    "unbalanced braces",
    "function undefined",
    "type specifier expected",
    "too many nested function calls",
    "return without call",
    "parentheses expected",
    "comma expected",
    "while expected",
    "closing quote expected",
    "not a string",
    "too many local variables",
    "end of file encountered",
};
} // namespace

const char* ScriptSyntaxErrorText(int number)
{
    // Checked before indexing: 19 or -1 would read outside the table, so both become 0.
    if (number < 0 || number >= kSyntaxErrorCount)
        number = kSyntaxError;
    return kScriptSyntaxErrorTable[number];
}

TScriptSyntaxError::TScriptSyntaxError(int number, int offset, int columnOffset)
    : TScriptSyntaxError(QString::fromLatin1(ScriptSyntaxErrorText(number)), offset, columnOffset)
{
}

TScriptSyntaxError::TScriptSyntaxError(const QString& message, int offset, int columnOffset)
    : std::runtime_error(message.toStdString()), fMessage(message), fOffset(offset), fColumnOffset(columnOffset)
{
}

void ScriptSyntaxError(int number) { throw TScriptSyntaxError(number); }

void AbortScript() { throw TScriptRuntimeError(QString()); }
