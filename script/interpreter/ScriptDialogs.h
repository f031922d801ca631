#pragma once
// Small services of the script language: the folder bare file names resolve
// in, the questions and file dialogs a script may ask, and the selection a
// script sets on an image. Dialogs are reached through hooks the window layer
// installs; without them (headless) a question is answered with "stop" / the
// second button and a file dialog counts as cancelled.
#include <QString>
#include <cstdint>

#include "core/ValueTypes.h"

class TImage;
class TSelection;

struct TScriptDialogHooks {
    // "Open Image File" / "Open File" dialogs; true with a chosen path.
    bool (*openImageFileName)(QString* path) = nullptr;
    // A text file, asked under the title, over the filter.
    bool (*openTextFileName)(QString* path, const QString& title, const QString& filter) = nullptr;
    // "Open Structure File" over the structure files, in the folder structures were last opened from.
    bool (*openStructureFileName)(QString* path) = nullptr;
    // Continue question, its cancel button under the label (the plain
    // Cancel when empty); true for Continue.
    bool (*continueOrStop)(const QString& question, const QString& cancelLabel) = nullptr;
    // Two labelled buttons; true for the first.
    bool (*twoButtons)(const QString& question, const QString& first, const QString& second) = nullptr;
    // The program's save dialog with the prompt, offering the name; the file
    // type (a four-character code such as 'TEXT') applies when the name's
    // suffix says nothing.
    bool (*saveFileName)(const QString& prompt, const QString& defaultName, QString* path,
                         std::uint32_t type) = nullptr;
    // An existing folder, folders only, opening at start; true with a chosen folder.
    bool (*chooseFolder)(const QString& title, const QString& start, QString* folder) = nullptr;
};
void SetScriptDialogHooks(const TScriptDialogHooks& hooks);

// Reads "scripting/opendirectory" (default: the home folder) into the script folder.
void LoadScriptFolder();

// The path is changed only when a file was chosen.
bool GetOpenImageFileName(QString* path);
bool GetOpenTextFileName(QString* path, const QString& title = QStringLiteral("Open File"),
                         const QString& filter = QStringLiteral("Text Files (*)"));
bool GetOpenStructureFileName(QString* path);
bool AskContinueOrStop(const QString& question); // cancel reads "Stop"
bool AskContinueOrCancel(const QString& question);
bool AskTwoButtons(const QString& question, const QString& first, const QString& second);
// True with a chosen path; headless (no hook) it counts as cancelled.
bool AskScriptSaveFileName(const QString& prompt, const QString& defaultName, QString* path, std::uint32_t type);

// True with a chosen folder; headless (no hook) it counts as cancelled.
bool AskScriptFolder(const QString& title, const QString& start, QString* folder);

// The selection of the window showing the image becomes the rectangle
// limited to the image (a new rectangle selection when it has none); headless
// the image keeps it.
void SetWindowSelection(TImage* image, TIntRect rect);
// That selection (rectangle, oval or polygon); null without a window or one.
TSelection* ShownSelection(const TImage* image);
