/*
 * Fits a dialog to its layout, then lets the installed hook answer it, or exec() when no hook is
 * set.
 */
#include "core/ui/DialogRunner.h"
#include "core/ui/DialogLayout.h"
#include <QDialog>

namespace {
TModalDialogHook& ModalHook()
{
    // One hook for the whole process, built at first use, so it can be set at any point of
    // start-up.
    static TModalDialogHook hook;
    return hook;
}
}

int RunModalDialog(QDialog* dialog)
{
    if (!dialog)
        return QDialog::Rejected;
    // Every form shows whole with the fonts it meets.
    GrowToOwnLayout(dialog);
    if (ModalHook())
        return ModalHook()(dialog);
    return dialog->exec();
}

void SetModalDialogHook(TModalDialogHook hook) { ModalHook() = std::move(hook); }
bool HasModalDialogHook() { return bool(ModalHook()); }
