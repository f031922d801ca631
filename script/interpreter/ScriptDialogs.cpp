/*
 * Puts a thin layer between running scripts and the window layer. Questions and file dialogs go
 * through one shared set of hooks that SetScriptDialogHooks replaces as a whole, so the hooks must
 * be installed before a script asks something. A missing hook and a refusal both come back as
 * false. The selection functions choose between the window's own selection and the one stored on
 * the image, depending on whether a window and its service are present.
 */
#include "script/interpreter/ScriptDialogs.h"
#include "script/interpreter/ScriptWindowServices.h"

#include <QDir>
#include <QSettings>
#include <algorithm>

#include "image/TImage.h"
#include "overlays/selections/TSelection.h"
#include "script/interpreter/TScriptFile.h"

namespace {
TScriptDialogHooks gScriptDialogHooks;
}

void SetScriptDialogHooks(const TScriptDialogHooks& hooks)
{
    gScriptDialogHooks = hooks;
}

void LoadScriptFolder()
{
    // The default covers a missing setting; a setting stored as empty text gets the home folder
    // from the check on the next line.
    const QString folder = QSettings().value(QStringLiteral("scripting/opendirectory"), QDir::homePath()).toString();
    SetScriptDefaultFolder(folder.isEmpty() ? QDir::homePath() : folder);
}

bool GetOpenImageFileName(QString* path)
{
    // The hook works on a copy, so text it writes before a cancel does not reach the caller's
    // path.
    QString chosen = *path;
    if (!gScriptDialogHooks.openImageFileName || !gScriptDialogHooks.openImageFileName(&chosen))
        return false;
    *path = chosen;
    return true;
}

bool GetOpenTextFileName(QString* path, const QString& title, const QString& filter)
{
    QString chosen = *path;
    if (!gScriptDialogHooks.openTextFileName || !gScriptDialogHooks.openTextFileName(&chosen, title, filter))
        return false;
    *path = chosen;
    return true;
}

bool GetOpenStructureFileName(QString* path)
{
    QString chosen = *path;
    if (!gScriptDialogHooks.openStructureFileName || !gScriptDialogHooks.openStructureFileName(&chosen))
        return false;
    *path = chosen;
    return true;
}

bool AskContinueOrStop(const QString& question)
{
    return gScriptDialogHooks.continueOrStop && gScriptDialogHooks.continueOrStop(question, QStringLiteral("Stop"));
}

bool AskContinueOrCancel(const QString& question)
{
    return gScriptDialogHooks.continueOrStop && gScriptDialogHooks.continueOrStop(question, QString());
}

bool AskTwoButtons(const QString& question, const QString& first, const QString& second)
{
    return gScriptDialogHooks.twoButtons && gScriptDialogHooks.twoButtons(question, first, second);
}

bool AskScriptSaveFileName(const QString& prompt, const QString& defaultName, QString* path, std::uint32_t type)
{
    // Starts empty, so a hook that reports success without filling in a path still counts as
    // cancelled.
    QString chosen;
    if (!gScriptDialogHooks.saveFileName || !gScriptDialogHooks.saveFileName(prompt, defaultName, &chosen, type)
        || chosen.isEmpty())
        return false;
    *path = chosen;
    return true;
}

bool AskScriptFolder(const QString& title, const QString& start, QString* folder)
{
    QString chosen;
    if (!gScriptDialogHooks.chooseFolder || !gScriptDialogHooks.chooseFolder(title, start, &chosen) || chosen.isEmpty())
        return false;
    *folder = chosen;
    return true;
}

void SetWindowSelection(TImage* image, TIntRect rect)
{
    if (!image)
        return;
    // On an image 256 wide, left -10 and right 300 become 0 and 256.
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    // An edge past the image is clipped to it: set to 0 it would empty the selection.
    rect.right = std::min(rect.right, image->Width());
    rect.bottom = std::min(rect.bottom, image->Height());
    // TDoubleRect is filled in the order top, left, bottom, right; swapping them would transpose
    // the selection.
    const TDoubleRect r{double(rect.top), double(rect.left), double(rect.bottom), double(rect.right)};
    // A window keeps its own selection: the one the user draws.
    const TScriptWindowServices& services = ScriptWindowServices();
    if (image->GetWindow() && services.setWindowSelection) {
        services.setWindowSelection(image->GetWindow(), r);
        return;
    }
    // An existing TSelection is moved in place and keeps its other settings; a null or an object
    // of another class fails the cast and is replaced below.
    if (auto* selection = dynamic_cast<TSelection*>(image->GetSelection())) {
        selection->SetObjectRect(r);
        selection->Redraw();
        return;
    }
    auto* selection = new TSelection(r);
    selection->SetCellAngle(90.0f);
    image->SetSelection(selection);
}

TSelection* ShownSelection(const TImage* image)
{
    if (!image || !image->GetWindow())
        return nullptr;
    const TScriptWindowServices& services = ScriptWindowServices();
    // Once the service exists its answer is final: a null from it is not replaced by the image's
    // own selection.
    if (services.windowSelection)
        return dynamic_cast<TSelection*>(services.windowSelection(image->GetWindow()));
    return dynamic_cast<TSelection*>(image->GetSelection());
}
