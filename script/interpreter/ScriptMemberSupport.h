#pragma once
// Helpers the member dispatchers share: finding a row, reading numbers and
// output arguments, storing results.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "script/interpreter/ScriptMembers.h"

class TScriptVariable;

// The row whose name equals the lower-cased member name, or null.
const ScriptMemberEntry* FindScriptMemberRow(const ScriptMemberEntry* rows, const QByteArray& lowerName);

// A number argument; an argument the call did not give reads as an untyped
// record named "arg" (the number reader's type message).
float ScriptNumberArgument(const TScriptArguments& args, int i);
// Truncated towards zero / rounded half away from zero; values outside the
// int range are refused.
int ScriptTruncatedArgument(const TScriptArguments& args, int i);
int ScriptRoundedArgument(const TScriptArguments& args, int i);
// The text of a string argument; run-time error with the message otherwise.
QString ScriptTextArgument(const TScriptArguments& args, int i, const char* message);

// A number into a variable: a number takes it, an int takes it truncated,
// any other variable is cleared and becomes a number.
void SetVariableNumber(TScriptVariable& variable, float value);
// A number into a variable that is cleared first, so it becomes a number
// whatever it held (its name and kind of variable stay).
void ClearVariableToNumber(TScriptVariable& variable, float value);
// The variable an output argument names; an argument that is not a plain
// variable name is a run-time error naming the member.
TScriptVariable& ScriptOutputArgument(const TScriptArguments& args, int i, const char* member);
