/*
 * Runs file and question dialogs by direct call, sets the default folder of scripts from the
 * settings and puts a rectangular selection on an image window. The two file dialogs share
 * RunScriptOpenDialog, and every dialog is reduced to accepted or not. The question dialogs take a
 * parent widget, while the file dialogs open without one.
 */
#include "script/ui/ScriptDialogs.h"
#include "app/services/RecentFiles.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/selections/TSelection.h"
#include "script/interpreter/TScriptFile.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <algorithm>
#include <memory>

namespace {
// The unnamed namespace keeps this helper and the next one local to this source, so the same names
// elsewhere do not clash at link time.
QString ScriptDialogSetting(const char* key)
{
    std::unique_ptr<QSettings> s(NewSettings());
    return s->value(QLatin1String(key)).toString();
}

// The path is written only when the result is true; acceptance with nothing selected counts as a
// cancel.
bool RunScriptOpenDialog(const QString& title, const QString& folder, const QString& filter, QString* path)
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, title, folder, filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (RunModalDialog(dialog.get()) != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return false;
    *path = dialog->selectedFiles().first();
    return true;
}
} // namespace

void LoadScriptFolder()
{
    // With no folder stored, scripts get the home folder and not an empty name.
    const QString folder = ScriptDialogSetting("scripting/opendirectory");
    SetScriptDefaultFolder(folder.isEmpty() ? QDir::homePath() : folder);
}

bool GetOpenImageFileName(QString* path)
{
    return RunScriptOpenDialog(QStringLiteral("Open Image File"), ScriptDialogSetting("images/opendirectory"),
                               QStringLiteral("Image Files (*.dat *.ebn *.tif *.tiff *.mrc *.dm3 *.dm4 *.raw *.ser "
                                              "*.wav *.emd *.hdf *.h5 *.bin)"),
                               path);
}

bool GetOpenTextFileName(QString* path)
{
    // A name already in path decides the start folder; only an empty one falls back to the stored
    // image folder.
    const QString folder = path->isEmpty() ? ScriptDialogSetting("images/opendirectory") : QFileInfo(*path).absolutePath();
    return RunScriptOpenDialog(QStringLiteral("Open File"), folder, QStringLiteral("Text Files (*)"), path);
}

bool AskContinueOrStop(const QString& question, QWidget* parent)
{
    // Must outlive the dialog, which is given a bare pointer to these bytes.
    const QByteArray text = question.toUtf8();
    TContinueCancelDialog dialog(text.constData(), parent);
    // Either look-up may give null, and then the button keeps its own label.
    if (auto* box = dialog.findChild<QDialogButtonBox*>())
        if (QPushButton* cancel = box->button(QDialogButtonBox::Cancel))
            cancel->setText(QStringLiteral("Stop"));
    return RunModalDialog(&dialog) == QDialog::Accepted;
}

bool AskTwoButtons(const QString& question, const QString& first, const QString& second, QWidget* parent)
{
    const QByteArray text = question.toUtf8(), a = first.toUtf8(), b = second.toUtf8();
    TTwoButtonDialog dialog(text.constData(), a.constData(), b.constData(), parent);
    return RunModalDialog(&dialog) == QDialog::Accepted;
}

void SetWindowSelection(TImageWindow* window, int left, int top, int right, int bottom)
{
    if (!window || !window->Image())
        return;
    const int width = window->Image()->Width(), height = window->Image()->Height();
    TDoubleRect r;
    // Clips to the image: on 100 by 80 pixels, (-5, 10, 200, 50) becomes (0, 10, 100, 50).
    r.left = std::max(0, left);
    r.top = std::max(0, top);
    r.right = std::min(right, width);
    r.bottom = std::min(bottom, height);
    // A current TSelection gets the new rectangle in place and is not replaced by a new object.
    // With no selection, or one of another kind, the cast gives null and a new one is made below.
    if (auto* current = dynamic_cast<TSelection*>(window->CurrentSelection())) {
        current->SetObjectRect(r);
        window->update();
        return;
    }
    auto* selection = new TSelection(r);
    // The selection is tied to its window and set up before it becomes the current one. Nothing
    // here deletes it; the window receives the raw pointer.
    selection->SetWindow(window);
    selection->SetCellAngle(90.0f);
    window->SetCurrentSelection(selection);
    window->update();
}
