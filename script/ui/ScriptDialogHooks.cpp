/*
 * Shows the dialogs that scripts ask for and reports each answer as a bool.
 * InstallScriptDialogHooks puts the functions into a table of pointers and passes it to
 * SetScriptDialogHooks, which is how the interpreter gets them. The three open functions differ in
 * title, filter and start folder and share RunScriptOpenDialog. Open and folder dialogs write to
 * the caller's string only on acceptance, so a cancelled one leaves it as it was.
 */
#include "script/ui/ScriptDialogHooks.h"
#include "app/services/RecentFiles.h"
#include "core/DefaultFolder.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"
#include "core/ui/SaveFileDialog.h"
#include "script/interpreter/ScriptDialogs.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <memory>

namespace {
// The unique_ptr deletes the settings object after the one look-up. A key that was never stored
// gives an empty string.
QString ScriptDialogSetting(const char* key)
{
    std::unique_ptr<QSettings> s(NewSettings());
    return s->value(QLatin1String(key)).toString();
}

bool RunScriptOpenDialog(const QString& title, const QString& folder, const QString& filter, QString* path)
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, title, folder, filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // An accepted dialog without a selected file counts as cancelled, which also keeps first()
    // from being called on an empty list.
    if (RunModalDialog(dialog.get()) != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    *path = dialog->selectedFiles().first();
    return true;
}
} // namespace

bool ScriptOpenImageFileDialog(QString* path)
{
    return RunScriptOpenDialog(QStringLiteral("Open Image File"), ScriptDialogSetting("images/opendirectory"),
                               QStringLiteral("Image Files (*.dat *.ebn *.tif *.tiff *.mrc *.dm3 *.dm4 *.raw *.ser "
                                              "*.wav *.emd *.hdf *.h5 *.bin)"),
                               path);
}

bool ScriptOpenTextFileDialog(QString* path, const QString& title, const QString& filter)
{
    const QString folder = path->isEmpty() ? ScriptDialogSetting("images/opendirectory") : QFileInfo(*path).absolutePath();
    return RunScriptOpenDialog(title, folder, filter, path);
}

bool ScriptOpenStructureFileDialog(QString* path)
{
    QString folder = ScriptDialogSetting("simulation/opendirectory");
    if (folder.isEmpty())
        folder = QDir::homePath();
    // A script without a folder of its own reads bare file names from there.
    if (gDefaultImageFolder.isEmpty())
        gDefaultImageFolder = folder;
    // The default folder was set above, before the dialog runs, so it stays set even if the user
    // cancels.
    return RunScriptOpenDialog(QStringLiteral("Open Structure File"), folder,
                               QStringLiteral("Structure Files (*.at *.cif *.xyz *.lay *.ems)"), path);
}

bool ScriptContinueOrStopDialog(const QString& question, const QString& cancelLabel)
{
    const QByteArray text = question.toUtf8();
    TContinueCancelDialog dialog(text.constData(), nullptr);
    // The label changes only if the dialog has a button box with a Cancel button; otherwise the
    // dialog runs with the label it came with.
    if (!cancelLabel.isEmpty())
        if (auto* box = dialog.findChild<QDialogButtonBox*>())
            if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel))
                cancel->setText(cancelLabel);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}

bool ScriptTwoButtonsDialog(const QString& question, const QString& first, const QString& second)
{
    // The named arrays keep the UTF-8 bytes alive as long as the dialog, which gets bare char
    // pointers; with temporaries those pointers would dangle after this statement.
    const QByteArray text = question.toUtf8(), a = first.toUtf8(), b = second.toUtf8();
    TTwoButtonDialog dialog(text.constData(), a.constData(), b.constData(), nullptr);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}

// Asking and filling in the path are left to AskSaveFileName; the type is passed on unchanged.
bool ScriptSaveFileDialog(const QString& prompt, const QString& defaultName, QString* path, std::uint32_t type)
{
    const QByteArray caption = prompt.toUtf8(), name = defaultName.toUtf8();
    return AskSaveFileName(caption.constData(), name.constData(), path, type);
}

bool ScriptChooseFolderDialog(const QString& title, const QString& start, QString* folder)
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, title, start);
    // Directory mode makes the dialog return a folder, and ShowDirsOnly keeps files out of the
    // list.
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    if (RunModalDialog(dialog.get()) != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    *folder = dialog->selectedFiles().first();
    return true;
}

void InstallScriptDialogHooks()
{
    // Plain function addresses are stored, so a changed signature above needs the same change in
    // its field of TScriptDialogHooks.
    TScriptDialogHooks hooks;
    hooks.openImageFileName = &ScriptOpenImageFileDialog;
    hooks.openTextFileName = &ScriptOpenTextFileDialog;
    hooks.openStructureFileName = &ScriptOpenStructureFileDialog;
    hooks.continueOrStop = &ScriptContinueOrStopDialog;
    hooks.twoButtons = &ScriptTwoButtonsDialog;
    hooks.saveFileName = &ScriptSaveFileDialog;
    hooks.chooseFolder = &ScriptChooseFolderDialog;
    SetScriptDialogHooks(hooks);
}
