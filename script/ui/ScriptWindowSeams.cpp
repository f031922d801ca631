// What the window layer gives the interpreter: script files opened from the
// application, the close guard of running scripts, image windows reached by
// their tags ("A3"), and the dialogs of the script's questions.
#include "app/window/DocumentOpeners.h"
#include "imagewindow/TImageWindow.h"
#include "script/interpreter/ScriptWindowTags.h"
#include "script/interpreter/TScriptVariable.h"
#include "script/ui/ScriptDialogHooks.h"
#include "script/ui/ScriptRun.h"
#include "script/ui/ScriptWindowServicesInstall.h"
#include "script/ui/TScriptWindow.h"

namespace {
// The window keeps owning its image; the variable only refers to it.
bool BindImageWindowTag(const QByteArray& tag, TScriptVariable& variable)
{
    for (TImageWindow* w : ImageWindowList())
        if (w->Image() && qstricmp(w->ShortName(), tag.constData()) == 0) {
            variable.ReferenceImage(w->Image());
            return true;
        }
    return false;
}
} // namespace

void InstallScriptWindows()
{
    RegisterScriptFileOpener(&OpenScriptWindow);
    SetWindowCloseGuard(&PutOffCloseDuringRun);
    SetScriptWindowTagBinder(&BindImageWindowTag);
    InstallScriptDialogHooks();
    InstallScriptWindowServices();
}
