#include "core/Questions.h"

namespace {
TOkCancelHandler gOkCancelHandler = nullptr;
}

void SetOkCancelHandler(TOkCancelHandler handler) { gOkCancelHandler = handler; }

bool AskOkCancelQuestion(const QString& text, const QString& title, bool withoutDisplay, const QString& okLabel)
{
    return gOkCancelHandler ? gOkCancelHandler(text, title, okLabel) : withoutDisplay;
}
