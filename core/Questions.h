#pragma once
// Yes/no questions asked by headless code (continue with a byte-swap that
// looks wrong, scale the data before writing ...). The window layer installs
// the dialog (core/ui/CoreWindowSeams.h); without a display the question is
// answered with the caller's answer for batch work.
#include <QString>

// okLabel, when not empty, names the OK button.
using TOkCancelHandler = bool (*)(const QString& text, const QString& title, const QString& okLabel);
void SetOkCancelHandler(TOkCancelHandler handler);

// True for OK. Without a display: withoutDisplay, and the log gets the
// question with the answer taken, named okName or cancelName. An okName
// other than "OK" also names the dialog's OK button.
bool AskOkCancelQuestion(const QString& text, const QString& title, bool withoutDisplay,
                         const QString& okName = QStringLiteral("OK"),
                         const QString& cancelName = QStringLiteral("Cancel"));
