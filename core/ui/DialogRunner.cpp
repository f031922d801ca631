#include "core/ui/DialogRunner.h"
#include <QDialog>

namespace {
TModalDialogHook& Hook()
{
    static TModalDialogHook hook;
    return hook;
}
}

int RunModalDialog(QDialog* dialog)
{
    if (!dialog)
        return QDialog::Rejected;
    if (Hook())
        return Hook()(dialog);
    return dialog->exec();
}

void SetModalDialogHook(TModalDialogHook hook) { Hook() = std::move(hook); }
bool HasModalDialogHook() { return bool(Hook()); }
