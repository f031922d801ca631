#pragma once
// Reads a whole script into a tree before anything runs, so a syntax error is
// reported with its line and column and no statement of the script has run.
#include "script/interpreter/ScriptSyntaxTree.h"
#include <QByteArray>

// Most user functions a script may define.
constexpr int kMaxScriptFunctions = 1000;
// Deepest nesting of expressions and statements the parser accepts.
constexpr int kMaxScriptNesting = 200;

// Throws TScriptSyntaxError (offset into program.text) on the first error.
void ParseScript(const QByteArray& text, TScriptProgram& program);
