#pragma once
// The dialogs behind the script language's small questions and file dialogs
// (installed with the script windows); each runs through RunModalDialog.
#include <QString>
#include <cstdint>

class QWidget;

bool ScriptOpenImageFileDialog(QString* path);
bool ScriptOpenTextFileDialog(QString* path, const QString& title, const QString& filter);
bool ScriptOpenStructureFileDialog(QString* path);
// "Continue" and Cancel, the cancel button relabelled when a label is given.
bool ScriptContinueOrStopDialog(const QString& question, const QString& cancelLabel);
bool ScriptTwoButtonsDialog(const QString& question, const QString& first, const QString& second);
bool ScriptSaveFileDialog(const QString& prompt, const QString& defaultName, QString* path, std::uint32_t type);
bool ScriptChooseFolderDialog(const QString& title, const QString& start, QString* folder); // folders only

void InstallScriptDialogHooks();
