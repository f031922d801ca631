#include "core/Questions.h"

namespace {
TOkCancelHandler gOkCancelHandler = nullptr;
}

void SetOkCancelHandler(TOkCancelHandler handler) { gOkCancelHandler = handler; }

bool AskOkCancelQuestion(const QString& text, const QString& title, bool withoutDisplay)
{
    return gOkCancelHandler ? gOkCancelHandler(text, title) : withoutDisplay;
}
