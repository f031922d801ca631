/*
 * Raises script text as a C++ exception and asks an installed callback for the running line when a
 * message needs it.
 */
#include "script/interpreter/ScriptException.h"

namespace {
TScriptLineSource gScriptLineSource = nullptr;
}

// The text is held twice: as UTF-8 for what(), unchanged for Message().
TScriptException::TScriptException(const QString& message)
    : std::runtime_error(message.toStdString()), fMessage(message)
{
}

void ThrowScriptText(const QString& message)
{
    throw TScriptException(message);
}

void SetScriptLineSource(TScriptLineSource source)
{
    gScriptLineSource = source;
}

void CurrentScriptLine(int* lineNumber, QString* lineText)
{
    *lineNumber = 0;
    lineText->clear();
    if (gScriptLineSource)
        gScriptLineSource(lineNumber, lineText);
}
