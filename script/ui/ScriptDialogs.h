#pragma once
// The window side of small services scripts use: the script folder, file
// dialogs, two questions, and the selection a script puts on an image window.
#include <QString>

class QWidget;
class TImageWindow;

// Reads "scripting/opendirectory" (the home folder when unset) as the folder
// bare file names of scripts resolve in.
void LoadScriptFolder();
// Open dialogs; true with the path when a file was chosen, the path unchanged otherwise.
bool GetOpenImageFileName(QString* path);
bool GetOpenTextFileName(QString* path);
// Continue or Stop; true for Continue.
bool AskContinueOrStop(const QString& question, QWidget* parent);
// True when answered with the first button.
bool AskTwoButtons(const QString& question, const QString& first, const QString& second, QWidget* parent);
// The window's selection becomes the rectangle, limited to its image.
void SetWindowSelection(TImageWindow* window, int left, int top, int right, int bottom);
