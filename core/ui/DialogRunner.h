#pragma once
// Every modal dialog of the program runs through RunModalDialog, so tests can
// answer dialogs (set fields, accept or reject) without a person.
#include <functional>

class QDialog;

// Runs the dialog modally; returns its result code (QDialog::Accepted or Rejected,
// or a QMessageBox button for message boxes).
int RunModalDialog(QDialog* dialog);

// Installs a hook that answers dialogs instead of exec(); an empty function
// restores exec(). The hook receives the dialog fully built.
using TModalDialogHook = std::function<int(QDialog*)>;
void SetModalDialogHook(TModalDialogHook hook);
bool HasModalDialogHook();
