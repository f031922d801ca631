#pragma once
// The table of built-in functions and how a call reaches a row. A call in a
// script is looked up here (letter case ignored) before the user functions,
// so a user function never hides a built-in. The handler reads its own
// arguments through the call object, leaves its value in ScriptResult() and
// returns 1, or returns 0 when it yields nothing. Failures: ScriptRuntimeError
// or a thrown script text, as every other part of the interpreter.
#include "script/interpreter/ScriptMembers.h"
#include <QByteArray>
#include <QString>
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
    // An argument that is just an image or volume variable is not copied: its
    // record refers to the variable's object, so handlers never change
    // argument records (they work on copies).
    TScriptArguments& Arguments(int maxCount);
    // Evaluates one argument on its own, for built-ins that set the assignment
    // target's size before an image expression is evaluated.
    void EvaluateArgument(int i, TScriptVariable& into);
    TScriptInterpreterState& State() { return fState; }
    // The variable argument i is written as, when it is just a variable's
    // name (not an expression); null otherwise. Lets a row refuse a variable
    // of a type its value no longer shows (an int reads as a number).
    const TScriptVariable* BareVariable(int i) const;
    // The name argument i is written as when it is a bare name that names
    // neither a variable nor a window's tag; empty otherwise. Asked before
    // Arguments() (which stops the run at such a name) by rows that word it.
    QString UndeclaredName(int i);

private:
    bool BindImageVariable(const TScriptNode& node, TScriptVariable& record);

    TScriptInterpreterState& fState;
    const TScriptNode& fCall;
    std::vector<std::unique_ptr<TScriptVariable>> fRecords;
    TScriptArguments fArguments;
};

using TScriptBuiltinHandler = int (*)(TScriptBuiltinCall& call);

// One row: name (lower case but for one), the name its handler is registered
// under (its own, or the row it is an alias or further overload of), help
// (signature, then a description).
struct ScriptBuiltinEntry {
    const char* name;
    const char* handler;
    const char* help;
};

// The rows, ended by a row whose name is empty (script/builtins).
extern const ScriptBuiltinEntry ScriptBuiltinTable[];

// The first row whose name equals the name, letter case ignored, or -1.
int FindScriptBuiltin(const std::string& lowerName);

// The handler serving a row; for a row whose family has not registered one,
// a handler that stops the script with "'<name>' is not available yet".
TScriptBuiltinHandler ScriptBuiltinHandlerOf(int row);
// False for rows served by that stand-in.
bool IsScriptBuiltinAvailable(int row);

// The help statement's listing: no pattern, "name", "prefix*" or "*". The
// help built-in (`functionForm`) leaves a blank line under the "*" heading
// and knows the complex members by "complex" as well as by "cmplx".
void ListBuiltinNames(const QByteArray& pattern, bool functionForm = false);
