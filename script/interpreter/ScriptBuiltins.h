#pragma once
// The table of built-in functions and how a call reaches a row. A call in a
// script is looked up here (letter case ignored) before the user functions,
// so a user function never hides a built-in. The handler reads its own
// arguments through the call object, leaves its value in ScriptResult() and
// returns 1, or returns 0 when it yields nothing. Failures: ScriptRuntimeError
// or a thrown script text, as every other part of the interpreter.
#include "script/interpreter/ScriptMembers.h"
#include <QByteArray>
#include <memory>
#include <string>
#include <vector>

class TScriptInterpreterState;
class TScriptVariable;
struct TScriptNode;

class TScriptBuiltinCall {
public:
    TScriptBuiltinCall(TScriptInterpreterState& state, const TScriptNode& call);
    ~TScriptBuiltinCall();

    // The function's name as written.
    const std::string& Name() const;
    // Number of arguments written in the call.
    int Count() const;
    // Evaluates every argument, in order, into records of its own; more than
    // maxCount arguments is the syntax error "parentheses expected". An argument
    // written as a variable (or an expression starting with one) also names it.
    TScriptArguments& Arguments(int maxCount);
    // Evaluates one argument on its own, for built-ins that set the assignment
    // target's size before an image expression is evaluated.
    void EvaluateArgument(int i, TScriptVariable& into);
    TScriptInterpreterState& State() { return fState; }

private:
    TScriptInterpreterState& fState;
    const TScriptNode& fCall;
    std::vector<std::unique_ptr<TScriptVariable>> fRecords;
    TScriptArguments fArguments;
};

using TScriptBuiltinHandler = int (*)(TScriptBuiltinCall& call);

// One row: lower-case name, handler, help (signature, then a description).
struct ScriptBuiltinEntry {
    const char* name;
    TScriptBuiltinHandler handler;
    const char* help;
};

// The rows, ended by a row whose name is empty.
extern const ScriptBuiltinEntry ScriptBuiltinTable[];

// The first row whose name equals the lower-case name, or -1.
int FindScriptBuiltin(const std::string& lowerName);

// The help statement's listing: no pattern, "name", "prefix*" or "*".
void ListBuiltinNames(const QByteArray& pattern);
