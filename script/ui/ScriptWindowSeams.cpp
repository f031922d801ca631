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
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

namespace {
// The window keeps owning what it shows; the variable only refers to it: the
// volume of a section window, the stack of a stack image, else the image.
bool BindImageWindowTag(const QByteArray& tag, TScriptVariable& variable)
{
    for (TImageWindow* w : ImageWindowList()) {
        TImage* image = w->Image();
        if (!image || qstricmp(w->ShortName(), tag.constData()) != 0)
            continue;
        if (auto* section = dynamic_cast<TSectionImage*>(image); section && section->GetVolume())
            variable.ReferenceImage3D(section->GetVolume());
        else if (image->GetType() == TStackImage::kStackImageKind && image->GetOwningStack())
            variable.ReferenceImageStack(image->GetOwningStack());
        else
            variable.ReferenceImage(image);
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
