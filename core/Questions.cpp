/*
 * Passes an OK/Cancel question to the installed handler; with none installed, it logs the question
 * and returns the caller's withoutDisplay answer.
 */
#include "core/Questions.h"

#include "core/Alerts.h"

namespace {
TOkCancelHandler gOkCancelHandler = nullptr;
}

void SetOkCancelHandler(TOkCancelHandler handler) { gOkCancelHandler = handler; }

bool AskOkCancelQuestion(const QString& text, const QString& title, bool withoutDisplay, const QString& okName,
                         const QString& cancelName)
{
    // An empty label stands for the usual "OK" button.
    if (gOkCancelHandler)
        return gOkCancelHandler(text, title, okName == QLatin1String("OK") ? QString() : okName);
    AppendToLog(QStringLiteral("\n%1\n(No display to ask: answered %2)\n")
                    .arg(text, withoutDisplay ? okName : cancelName));
    return withoutDisplay;
}
