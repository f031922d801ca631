#pragma once
// How the interpreter stops a script. Three kinds of failure leave a statement:
// - a syntax error (fixed message by number, or a text of its own), found while
//   the script is read before it runs, or by the few checks that can only be
//   made while it runs (nesting depth, local slots);
// - a run-time error, TScriptRuntimeError from core (ScriptRuntimeError), which
//   a script's try never catches;
// - a thrown text (TScriptException: break, continue, a built-in's message, a
//   number check), which try catches and the run entry otherwise shows as it is.
// All are C++ exceptions, so temporaries are released on the way out.
#include <QString>
#include <stdexcept>

// The fixed syntax messages, by number.
enum TScriptSyntaxErrorNumber {
    kSyntaxError = 0,
    kUnbalancedParentheses = 1,
    kNoExpressionPresent = 2,
    kEqualsSignExpected = 3,
    kNotAVariable = 4,
    kParameterError = 5,
    kSemicolonExpected = 6,
    kUnbalancedBraces = 7,
    kFunctionUndefined = 8,
    kTypeSpecifierExpected = 9,
    kTooManyNestedCalls = 10,
    kReturnWithoutCall = 11,
    kParenthesesExpected = 12,
    kCommaExpected = 13,
    kWhileExpected = 14,
    kClosingQuoteExpected = 15,
    kNotAString = 16,
    kTooManyLocalVariables = 17,
    kEndOfFileEncountered = 18,
    kSyntaxErrorCount = 19
};

// The message of a number; "syntax error" for a number outside the table.
const char* ScriptSyntaxErrorText(int number);

// A syntax error at a byte offset of the script text (-1: where the run is).
class TScriptSyntaxError : public std::runtime_error {
public:
    // The line is shown up to offset; the column is that of columnOffset
    // (the offending token's first character; the offset itself when -1).
    TScriptSyntaxError(int number, int offset = -1, int columnOffset = -1);
    TScriptSyntaxError(const QString& message, int offset = -1, int columnOffset = -1);
    const QString& Message() const { return fMessage; }
    int Offset() const { return fOffset; }
    int ColumnOffset() const { return fColumnOffset < 0 ? fOffset : fColumnOffset; }

private:
    QString fMessage;
    int fOffset;
    int fColumnOffset;
};

// Raises a syntax error at the statement that is running.
[[noreturn]] void ScriptSyntaxError(int number);
// Ends the run without a message (a built-in that has said why itself).
[[noreturn]] void AbortScript();

// The end statement, the stop request and an exhausted statement budget: the
// run ends without a message.
class TScriptRunEnded {
public:
    enum TReason { kEndStatement, kStopRequest, kBudget };
    explicit TScriptRunEnded(TReason reason) : fReason(reason) {}
    TReason Reason() const { return fReason; }

private:
    TReason fReason;
};
