#pragma once
// The window-backed handlers behind the stack seams (stack/StackSeams.h): the
// question before an existing output file is replaced, and one progress
// window with a Stop button for per-image stack work. Called once at start.
#include <QString>

class TProgressDialog;

void InstallStackWindowSeams();

// The handlers themselves (tests answer the question through the modal hook).
bool AskOverwriteStackOutput(const QString& path);
void ShowStackProgress(const QString& title, int done, int total);
// The open progress window, or null.
TProgressDialog* StackProgressWindow();
